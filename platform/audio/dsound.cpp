// DirectSound objects on our mixer: each secondary buffer is a voice that resamples its PCM to the mix
// rate (linear interpolation), scales it by its volume and pan and stops at its end unless it loops.
#include "platform/audio/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"

namespace {

// CreateSoundBuffer accepts a descriptor that declares one of these two sizes or
// sizeof(DSBUFFERDESC). The size is only compared; the fields are read from the same struct
// whichever it is.
constexpr DWORD kDescriptionSizeOld = 20;
constexpr DWORD kDescriptionSize32 = 36;

// Gain of a level in hundredths of a decibel; the minimum is silence.
float GainOf(LONG hundredths) {
  if (hundredths <= DSBVOLUME_MIN) return 0.0f;
  // Dividing by 2000 turns hundredths of a decibel into a power of ten for amplitude: -2000 is -20
  // dB and gives 0.1, -600 gives about 0.5, and 0 gives 1.
  return (float)std::pow(10.0, (double)hundredths / 2000.0);
}

bool FormatIsPlayable(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  // Stereo at 16 bits must declare 2 * 16 / 8 = 4 bytes a frame. The earlier checks make the
  // product at least 1, so an accepted format can be used as a divisor, and Frame can rely on the
  // sample layout.
  return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// A stand-alone object that is not a mixer source: it answers the calls a program makes on the
// primary buffer, but holds no samples and changes nothing in the mix.
class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is taken from the decrement itself; reading refs_ again could let two threads both
    // see zero, or touch an object already deleted.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;  // the primary buffer always runs
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (format && size >= sizeof(WAVEFORMATEX)) *format = format_;
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!format || !FormatIsPlayable(*format)) return DSERR_BADFORMAT;
    format_ = *format;  // the mix runs at its own rate whatever the primary format says
    return DS_OK;
  }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  // Only looping play is accepted, in keeping with a status that reports the buffer as looping.
  HRESULT Play(DWORD, DWORD, DWORD flags) override { return (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM; }
  HRESULT Stop() override { return DS_OK; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetVolume(LONG* v) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }

 private:
  std::atomic<ULONG> refs_{1};
  WAVEFORMATEX format_{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
};

// One voice of the mixer. Control calls change its state under the audio lock, and the mixing
// thread reads and advances the same state in Mix with that lock already held. The object
// registers itself on construction and leaves the mixer on destruction.
class SecondaryBuffer final : public IDirectSoundBuffer, public MixSource {
 public:
  SecondaryBuffer(DWORD flags, const WAVEFORMATEX& format, DWORD bytes)
      : flags_(flags), format_(format), bytes_(bytes, format.wBitsPerSample == 8 ? 0x80 : 0) {
    // Bytes after the last whole frame are not played: 10 bytes of 4-byte frames make 2 frames.
    // The fill chosen above is silence, since 8-bit samples are unsigned around 0x80.
    frames_ = bytes / format.nBlockAlign;
    AudioAttach();
    std::lock_guard<std::mutex> lock(AudioLock());
    // This comes last because the mixing thread may call Mix as soon as the lock is released, so
    // every member must be ready by then.
    AudioAddSource(this);
  }
  ~SecondaryBuffer() override {
    {
      // Once removed under the lock, the buffer cannot be in the middle of a Mix, and later rounds
      // do not see it.
      std::lock_guard<std::mutex> lock(AudioLock());
      AudioRemoveSource(this);
    }
    // Must run without the audio lock: the last detach closes the output and waits for a running
    // callback, which may itself be waiting for that lock.
    AudioDetach();
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    *status = playing_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    std::lock_guard<std::mutex> lock(AudioLock());
    // The fraction is dropped before scaling, so the result falls on a frame boundary: position
    // 10.7 with 4-byte frames gives byte 40. Both cursors report this one place.
    DWORD at = (DWORD)position_ * format_.nBlockAlign;
    if (play) *play = at;
    if (write) *write = at;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (format && size >= sizeof(WAVEFORMATEX)) *format = format_;
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

  // The buffer is one block, so a locked span never wraps past its end into a second part unless the
  // caller asks for more than lies after the offset.
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    DWORD size = (DWORD)bytes_.size();
    if (flags & DSBLOCK_ENTIREBUFFER) {
      offset = 0;
      bytes = size;
    }
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      // This guard ends with its block because the mutex is not recursive and is taken again
      // below. With DSBLOCK_ENTIREBUFFER also set, the span is the whole buffer starting at the
      // cursor.
      std::lock_guard<std::mutex> lock(AudioLock());
      offset = (DWORD)position_ * format_.nBlockAlign;
    }
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    if (locked_) return DSERR_INVALIDCALL;
    // The flag outlives this call while the mutex does not. Until Unlock, Mix skips the voice, so
    // the caller can write the samples without racing the mixing thread; the voice is silent
    // meanwhile and its position stands still.
    locked_ = true;
    // In a buffer of 1000 bytes, 300 bytes from offset 900 give a first part of 100 and a second
    // part of 200 at the start of the buffer.
    DWORD first = std::min(bytes, size - offset);
    *part1 = bytes_.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? bytes_.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
  }
  // The arguments are ignored because the caller wrote straight into bytes_, leaving nothing to
  // copy back.
  HRESULT Unlock(void*, DWORD, void*, DWORD) override {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (!locked_) return DSERR_INVALIDCALL;
    locked_ = false;
    return DS_OK;
  }

  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard<std::mutex> lock(AudioLock());
    // The position is left alone, so Play resumes where Stop left off. On a voice that is already
    // playing it only updates the loop flag.
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(AudioLock());
    playing_ = false;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= bytes_.size()) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    position_ = (double)(position / format_.nBlockAlign);
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    volume_ = volume;
    UpdateGains();
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    *volume = volume_;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    pan_ = pan;
    UpdateGains();
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    *pan = pan_;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is 0, below the minimum, so it has to be let through before the range
    // test.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    frequency_ = frequency == DSBFREQUENCY_ORIGINAL ? format_.nSamplesPerSec : frequency;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(AudioLock());
    *frequency = frequency_;
    return DS_OK;
  }

  // Runs with the audio lock held by the mixer, so it must not take the lock. It adds to what
  // other sources have put in the block and does not overwrite it.
  void Mix(float* stereo, int frames) override {
    if (!playing_ || locked_ || frames_ == 0) return;
    // Source frames advanced per output frame: 22050 Hz gives 0.5, so position 10.5 blends frames
    // 10 and 11 equally.
    const double step = (double)frequency_ / kMixRate;
    for (int i = 0; i < frames; ++i) {
      size_t at = (size_t)position_;
      double fraction = position_ - (double)at;
      size_t next = at + 1;
      // A voice that does not loop blends its last frame with itself, which avoids reading past
      // the end.
      if (next >= frames_) next = looping_ ? 0 : at;  // a loop reads across its seam
      float left0, right0, left1, right1;
      Frame(at, &left0, &right0);
      Frame(next, &left1, &right1);
      float f = (float)fraction;
      stereo[2 * i] += (left0 + (left1 - left0) * f) * leftGain_;
      stereo[2 * i + 1] += (right0 + (right1 - right0) * f) * rightGain_;
      position_ += step;
      if (position_ >= (double)frames_) {
        if (looping_) {
          // The remainder keeps the overshoot, so the loop stays in time, and it also copes with a
          // step longer than the whole buffer, where one subtraction would not be enough.
          position_ = std::fmod(position_, (double)frames_);
        } else {
          playing_ = false;
          // Rewinds so that the next Play starts from the beginning. The rest of the block is left
          // as the other sources made it.
          position_ = 0;
          return;
        }
      }
    }
  }

 private:
  // One frame as floats in [-1, 1); a mono frame goes to both sides.
  void Frame(size_t index, float* left, float* right) const {
    // 16-bit samples are put together low byte first and the cast restores the sign: bytes 00 80
    // become -32768, or -1.0. In 8 bits, 0x80 becomes 0 and 255 becomes about 0.99.
    const uint8_t* p = bytes_.data() + index * format_.nBlockAlign;
    if (format_.wBitsPerSample == 8) {
      *left = ((int)p[0] - 128) / 128.0f;
      *right = format_.nChannels == 2 ? ((int)p[1] - 128) / 128.0f : *left;
    } else {
      *left = (int16_t)(p[0] | (p[1] << 8)) / 32768.0f;
      *right = format_.nChannels == 2 ? (int16_t)(p[2] | (p[3] << 8)) / 32768.0f : *left;
    }
  }

  // The side away from the pan is attenuated by the pan's level; the near side keeps full gain.
  void UpdateGains() {
    float volume = GainOf(volume_);
    // A pan of 600 leaves the right side at full volume and scales the left by GainOf(-600), about
    // 0.5; at DSBPAN_RIGHT the left side is silent.
    leftGain_ = volume * (pan_ > 0 ? GainOf(-pan_) : 1.0f);
    rightGain_ = volume * (pan_ < 0 ? GainOf(pan_) : 1.0f);
  }

  std::atomic<ULONG> refs_{1};
  DWORD flags_;
  WAVEFORMATEX format_;
  std::vector<uint8_t> bytes_;
  size_t frames_ = 0;
  // Guarded by the audio lock.
  bool playing_ = false, looping_ = false, locked_ = false;
  // Kept as a fraction between calls, so resampling continues smoothly from one block to the next.
  double position_ = 0;  // frames into the buffer
  LONG volume_ = 0, pan_ = 0;
  float leftGain_ = 1.0f, rightGain_ = 1.0f;
  // Reads format_, so it must stay declared after it: members are initialized in declaration
  // order.
  DWORD frequency_ = format_.nSamplesPerSec;
};

// Holds its own use of the output, which keeps it open while no buffer exists. Each secondary
// buffer attaches separately and does not refer back to this object, so it can outlive it.
class SoundDevice final : public IDirectSound {
 public:
  SoundDevice() { AudioAttach(); }
  ~SoundDevice() override { AudioDetach(); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }
  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, IDirectSoundBuffer** buffer, void* outer) override {
    if (!d || !buffer || outer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (d->dwSize != kDescriptionSizeOld && d->dwSize != kDescriptionSize32 && d->dwSize != sizeof(DSBUFFERDESC))
      return DSERR_INVALIDPARAM;
    if (level_ == 0) return DSERR_UNINITIALIZED;  // no cooperative level set yet
    if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (d->dwBufferBytes != 0 || d->lpwfxFormat) return DSERR_INVALIDPARAM;
      *buffer = new (std::nothrow) PrimaryBuffer;
      return *buffer ? DS_OK : DSERR_OUTOFMEMORY;
    }
    // The format is checked before its block size is used below, and that size test guarantees a
    // secondary buffer at least one whole frame.
    if (!d->lpwfxFormat || !FormatIsPlayable(*d->lpwfxFormat)) return DSERR_BADFORMAT;
    if (d->dwBufferBytes < DSBSIZE_MIN || d->dwBufferBytes > DSBSIZE_MAX ||
        d->dwBufferBytes < d->lpwfxFormat->nBlockAlign)
      return DSERR_INVALIDPARAM;
    *buffer = new (std::nothrow) SecondaryBuffer(d->dwFlags, *d->lpwfxFormat, d->dwBufferBytes);
    return *buffer ? DS_OK : DSERR_OUTOFMEMORY;
  }

 private:
  std::atomic<ULONG> refs_{1};
  // Zero means that no level has been set, and buffer creation is refused until then.
  // SetCooperativeLevel cannot store zero, since it rejects values below DSSCL_NORMAL.
  DWORD level_ = 0;
};

}  // namespace

HRESULT DirectSoundCreate(LPCGUID device, IDirectSound** sound, void* outer) {
  if (!sound || outer) return DSERR_INVALIDPARAM;
  *sound = nullptr;
  // The result is cleared before this test, so a caller that names a device gets null along with
  // the error.
  if (device) return DSERR_INVALIDPARAM;  // only the default device exists
  *sound = new (std::nothrow) SoundDevice;
  return *sound ? DS_OK : DSERR_OUTOFMEMORY;
}
