// Sound throughput through the pull backend: the mixer's cost for eight resampled voices, and MIDI
// rendering on the synthesizer, each per second of audio (a small fraction of real time is the goal).
// Run with SDL_AUDIODRIVER=dummy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/dsound.h"
#include "platform/audio/music.h"

namespace {

// Sets up eight looping voices outside the timed loop, so the measured time is that of
// AudioPullRender alone.
void EightVoices(benchmark::State& state) {
  AudioUsePullBackend(true);
  IDirectSound* sound = nullptr;
  DirectSoundCreate(nullptr, &sound, nullptr);
  sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
  std::vector<IDirectSoundBuffer*> voices;
  for (int v = 0; v < 8; ++v) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = 36;
    d.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    // One second of 16-bit mono at 22050 Hz, 44100 bytes, which gives the fill loop 22050 samples.
    d.dwBufferBytes = 22050 * 2;
    d.lpwfxFormat = &format;
    IDirectSoundBuffer* b = nullptr;
    sound->CreateSoundBuffer(&d, &b, nullptr);
    void* p = nullptr;
    DWORD n = 0;
    b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    int16_t* samples = static_cast<int16_t*>(p);
    // The phase step grows with the voice, from about 175 Hz for voice 0 to 1404 Hz for voice 7.
    // Eight peaks of 3000 add up to 24000 at most, within the 16-bit range.
    for (DWORD i = 0; i < n / 2; ++i) samples[i] = (int16_t)(3000 * std::sin(i * 0.05 * (v + 1)));
    b->Unlock(p, n, nullptr, 0);
    // Pans run from -8000 to 6000 and volumes from 0 to -2100, in hundredths of a decibel, so
    // every voice has its own left and right gains.
    b->SetPan(-8000 + 2000 * v);
    b->SetVolume(-300 * v);
    // Looping keeps the one-second buffers sounding however many iterations run.
    b->Play(0, 0, DSBPLAY_LOOPING);
    voices.push_back(b);
  }
  // Two floats per frame, left and right, for kMixRate frames: one second per call.
  std::vector<float> out(2 * kMixRate);
  for (auto _ : state) {
    AudioPullRender(out.data(), kMixRate);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());  // items are seconds of audio
  for (IDirectSoundBuffer* b : voices) b->Release();
  sound->Release();
}
BENCHMARK(EightVoices)->Unit(benchmark::kMillisecond);

void MidiRender(benchmark::State& state) {
  AudioUsePullBackend(true);
  // One track at 120 beats a minute: a four-note chord for four beats, played for ever.
  const uint8_t track[] = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100, 0x00, 0x90, 67, 100,
                           0x00, 0x90, 72, 100, 0x8F, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  // The division 0x01E0 is 480 ticks a beat, so the delta 0x8F 0x00 (15 * 128 = 1920 ticks) is
  // four beats, or two seconds. Only the low byte of the track length is filled in, so the track
  // must stay below 256 bytes; it has 28.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                               (uint8_t)sizeof track};
  file.insert(file.end(), track, track + sizeof track);
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char folder[] = "/tmp/qz-bench-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  std::string path = std::string(folder) + "/bench.mid";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  CMusicManager manager;
  manager.Initialize(nullptr);
  CMusicSegment* segment = nullptr;
  // The path is passed in Windows form: /tmp/a/bench.mid becomes \tmp\a\bench.mid.
  std::string windows = "\\" + path.substr(1);
  for (char& c : windows) if (c == '/') c = '\\';
  // A failed load skips the benchmark but still falls through to the removal of the file and
  // folder.
  if (FAILED(manager.CreateSegmentFromFile(&segment, windows.c_str(), TRUE, TRUE))) {
    state.SkipWithError("no General MIDI SoundFont");
  } else {
    // Without repeats the two-second track would run out after a few iterations.
    segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
    segment->Play(0);
    std::vector<float> out(2 * kMixRate);
    for (auto _ : state) {
      AudioPullRender(out.data(), kMixRate);
      benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    delete segment;
  }
  // The file goes first, since rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(MidiRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
