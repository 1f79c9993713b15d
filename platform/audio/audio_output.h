// Where the mix of every sound goes: the SDL2 audio device (a silent null device that keeps real
// time when there is none), or, for tests and benchmarks, a pull backend that mixes only when asked.
#pragma once
#include <cstdint>

constexpr int kMixRate = 44100;  // frames per second of the mix; every mix is stereo float

// Chooses the backend for outputs opened from now on (the output opens with its first user: a
// DirectSound object, a music manager or a media window). Tests call it before creating any.
void AudioUsePullBackend(bool pull);
bool AudioIsPullBackend();
// Pull backend: mixes `frames` stereo frames into `stereo` (2 x frames floats) now, on this thread.
// With the device backend it only fills silence.
void AudioPullRender(float* stereo, int frames);
uint64_t AudioFramesMixed();  // frames mixed since the program started, by either backend
