#include "sound/wave_sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/engine_records.h"
#include "core/log.h"
#include "platform/win/files.h"

SoundSystem* g_soundSystem = nullptr;
SoundDevices g_soundDevices;
std::vector<WaveSound*> g_waveSoundList;

namespace {

constexpr DWORD kDescriptionSize = 36;  // the buffer description's size on the original 32-bit system
constexpr DWORD kPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS;
constexpr DWORD kSecondaryFlags =
    DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

// Little-endian reads inside a known size: every offset is checked before it is read.
struct ByteSpan {
  const uint8_t* bytes;
  size_t size;
  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  uint16_t U16(size_t at) const { return (uint16_t)(bytes[at] | bytes[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
  }
  bool Tag(size_t at, const char* tag, size_t n) const { return Has(at, n) && std::memcmp(bytes + at, tag, n) == 0; }
};

// What the playing buffers accept: PCM, mono or stereo, 8 or 16 bits, a block of whole samples.
bool PlayableFormat(const WAVEFORMATEX& f) {
  return (f.nChannels == 1 || f.nChannels == 2) && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

void ReleaseSlot(int slot) {
  IDirectSoundBuffer*& buffer = g_soundDevices.slots[slot];
  if (!buffer) return;
  buffer->Stop();
  buffer->Release();
  buffer = nullptr;
}

void PlayOnBuffer(const WaveSound& sound, int32_t pan, int32_t volume, bool loop) {
  int slot = 0;
  if (!loop) {
    slot = g_soundDevices.nextSlot + 1;
    if (slot == kSoundSlots) slot = 1;
    g_soundDevices.nextSlot = slot;
  }
  ReleaseSlot(slot);
  WAVEFORMATEX format = sound.format;
  DSBUFFERDESC description{};
  description.dwSize = kDescriptionSize;
  description.dwFlags = kSecondaryFlags;
  description.dwBufferBytes = sound.dataSize;
  description.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(g_soundDevices.directSound->CreateSoundBuffer(&description, &buffer, nullptr)) || !buffer) return;
  g_soundDevices.slots[slot] = buffer;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  if (SUCCEEDED(buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
    std::memcpy(part1, sound.data, bytes1);
    if (part2) std::memcpy(part2, sound.data + bytes1, bytes2);
    buffer->Unlock(part1, bytes1, part2, bytes2);
  }
  buffer->SetPan(pan);
  buffer->SetVolume(volume);
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

// Reads the whole file; false (after the log line) when it cannot be read or its WAVE chunks lie.
bool ReadWaveFile(const char* path, WaveSound* sound) {
  FILE* file = FileOpen(path, "rb");
  long size = -1;
  if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (!file || size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    if (file) std::fclose(file);
    Log("*** ERROR *** %s Loadできませんでした。", path);
    return false;
  }
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size > 0 ? (size_t)size : 1));
  size_t read = image ? std::fread(image, 1, (size_t)size, file) : 0;
  std::fclose(file);
  if (!image || read != (size_t)size) {
    std::free(image);
    Log("*** ERROR *** %s Loadできませんでした。", path);
    return false;
  }
  WAVEFORMATEX format{};
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  WaveParse result = ParseRiffWave(image, read, &format, &data, &dataSize);
  if (result == WaveParse::Ok) {
    sound->data = static_cast<uint8_t*>(std::malloc(dataSize));
    if (sound->data) {
      std::memcpy(sound->data, data, dataSize);
      sound->format = format;
      sound->dataSize = dataSize;
    }
  } else if (result == WaveParse::Malformed) {
    Log("*** ERROR *** %s Loadできませんでした。", path);
  }
  std::free(image);
  return sound->data != nullptr;
}

}  // namespace

// Chunks follow from byte 12. A chunk with an odd size is followed by a zero pad byte in files that
// keep the RIFF rule; writers that leave it out start the next chunk at once, and a chunk id never
// begins with a zero byte, so the pad is skipped only when it is zero.
// The format tag decides what the samples are: PCM (1), or the extensible header (0xFFFE, a fmt
// chunk of 40 bytes) whose sub-format is PCM, as editors write 16-bit files. ADPCM, float and mu-law
// would play as noise and are refused. A data chunk that claims more than the file holds keeps the
// whole blocks that are there, as a recording cut short plays.
WaveParse ParseRiffWave(const uint8_t* image, size_t size, WAVEFORMATEX* format, const uint8_t** data,
                        uint32_t* dataSize) {
  static const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  ByteSpan span{image, size};
  if (!span.Tag(0, "RIFF", 4) || !span.Tag(8, "WAVE", 4)) return WaveParse::NotWave;
  bool haveFormat = false;
  size_t at = 12;
  while (span.Has(at, 8)) {
    uint32_t chunkSize = span.U32(at + 4);
    size_t body = at + 8;
    if (span.Tag(at, "data", 4)) {
      if (!haveFormat) return WaveParse::Malformed;  // samples of no known format
      const uint32_t present = span.Has(body, chunkSize) ? chunkSize : (uint32_t)(size - body);
      uint32_t whole = present - present % format->nBlockAlign;
      if (whole == 0) return WaveParse::Malformed;
      *data = image + body;
      *dataSize = whole;
      return WaveParse::Ok;
    }
    if (!span.Has(body, chunkSize)) return WaveParse::Malformed;  // the chunk claims more than the file holds
    if (span.Tag(at, "fmt", 3)) {
      if (chunkSize < 16) return WaveParse::Malformed;
      *format = WAVEFORMATEX{};
      format->wFormatTag = WAVE_FORMAT_PCM;
      format->nChannels = span.U16(body + 2);
      format->nSamplesPerSec = span.U32(body + 4);
      format->nAvgBytesPerSec = span.U32(body + 8);
      format->nBlockAlign = span.U16(body + 12);
      format->wBitsPerSample = span.U16(body + 14);
      format->cbSize = 0;
      const uint16_t tag = span.U16(body);
      const bool pcm = tag == WAVE_FORMAT_PCM ||
                       (tag == WAVE_FORMAT_EXTENSIBLE && chunkSize >= 40 && std::memcmp(image + body + 24, kPcmSubFormat, 16) == 0);
      if (!pcm || !PlayableFormat(*format)) return WaveParse::Malformed;
      haveFormat = true;
    }
    at = body + chunkSize;
    if ((chunkSize & 1) && span.Has(at, 1) && image[at] == 0) ++at;
  }
  return WaveParse::NotWave;
}

bool SoundInit() {
  if (g_soundSystem) return g_soundSystem->ready == 1;
  g_soundSystem = new SoundSystem;
  g_soundSystem->window = g_engineMain.mainWindow;
  if (FAILED(DirectSoundCreate(nullptr, &g_soundDevices.directSound, nullptr))) {
    g_soundDevices.directSound = nullptr;
    return false;
  }
  g_soundDevices.directSound->SetCooperativeLevel(g_soundSystem->window, DSSCL_NORMAL);
  DSBUFFERDESC description{};
  description.dwSize = kDescriptionSize;
  description.dwFlags = kPrimaryFlags;
  if (SUCCEEDED(g_soundDevices.directSound->CreateSoundBuffer(&description, &g_soundDevices.primary, nullptr)))
    g_soundSystem->ready = 1;
  return g_soundSystem->ready == 1;
}

void SoundShutdown() {
  if (!g_soundSystem) return;
  for (int slot = 0; slot < kSoundSlots; ++slot) ReleaseSlot(slot);
  if (g_soundDevices.primary) g_soundDevices.primary->Release();
  if (g_soundDevices.directSound) g_soundDevices.directSound->Release();
  g_soundDevices = SoundDevices{};
  g_soundSystem->ready = 0;
  delete g_soundSystem;
  g_soundSystem = nullptr;
}

int32_t LoadWaveSound(const char* path) {
  if (!g_soundDevices.directSound) return -1;
  auto* sound = new WaveSound;
  if (!path || !ReadWaveFile(path, sound)) {
    delete sound;
    return -1;
  }
  for (size_t i = 0; i < g_waveSoundList.size(); ++i) {
    if (!g_waveSoundList[i]) {
      g_waveSoundList[i] = sound;
      return (int32_t)i;
    }
  }
  g_waveSoundList.push_back(sound);
  return (int32_t)g_waveSoundList.size() - 1;
}

void FreeWaveSound(int32_t index) {
  if (index < 0 || (size_t)index >= g_waveSoundList.size() || !g_waveSoundList[(size_t)index]) return;
  WaveSound*& sound = g_waveSoundList[(size_t)index];
  std::free(sound->data);
  delete sound;
  sound = nullptr;
}

bool PlayWaveSound(int32_t index, bool loop) {
  if (index < 0 || (size_t)index >= g_waveSoundList.size() || !g_waveSoundList[(size_t)index]) return false;
  if (!g_soundDevices.directSound) return false;
  PlayOnBuffer(*g_waveSoundList[(size_t)index], g_soundDevices.pan, g_soundDevices.volume, loop);
  return true;
}

void SetSoundVolume(int32_t volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  g_soundDevices.volume = volume == 0 ? DSBVOLUME_MIN : (volume - 100) * 40;
}

void SetSoundPan(int32_t pan) {
  if (pan < -100) pan = -100;
  if (pan > 100) pan = 100;
  g_soundDevices.pan = pan * 100;
}

void StopAllSounds() {
  for (IDirectSoundBuffer* buffer : g_soundDevices.slots)
    if (buffer) buffer->Stop();
}

void ClearWaveSoundList() {
  for (size_t i = 0; i < g_waveSoundList.size(); ++i) FreeWaveSound((int32_t)i);
  g_waveSoundList.clear();
  g_waveSoundList.shrink_to_fit();
}

void FreeAllWaveSounds() { ClearWaveSoundList(); }
