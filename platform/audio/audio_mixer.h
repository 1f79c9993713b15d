// Inside the platform layer only: the one mixer that every sound source adds into.
#pragma once
#include <mutex>

// A source adds `frames` stereo frames into `stereo`. It is called with the audio lock held, on the
// output's thread (or the test's, with the pull backend); it must not take the lock itself.
struct MixSource {
  virtual ~MixSource() = default;
  virtual void Mix(float* stereo, int frames) = 0;
};

// Guards every source's playing state against the mixing thread. Control calls take it briefly.
std::mutex& AudioLock();

// The output opens with its first user and closes with its last.
void AudioAttach();
void AudioDetach();
// Called with the audio lock held.
void AudioAddSource(MixSource* source);
void AudioRemoveSource(MixSource* source);
