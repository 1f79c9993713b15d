// A WAVE sound as the engine loads and plays one (LoadWaveSound, then a one-shot and the looping slot
// at a lowered volume and a pan), mixed on the pull backend, which mixes only when asked and starts
// no audio thread.
#include "platform/audio/audio_output.h"
#include "sound/wave_sound.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
constexpr int kMixFrames = 1024;
float g_mix[2 * kMixFrames];
}  // namespace

void FuzzSetUp() {
  AudioUsePullBackend(true);
  SoundInit();
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("sound.wav", data, size)) return;
  const int32_t index = LoadWaveSound("sound.wav");
  if (index < 0) return;
  SetSoundVolume(60);
  SetSoundPan(-30);
  PlayWaveSound(index, false);
  PlayWaveSound(index, true);
  AudioPullRender(g_mix, kMixFrames);
  StopAllSounds();
  FreeWaveSound(index);
  g_soundDevices.nextSlot = 1;  // the one-shots' turn, so that every input plays on the same slots
}
