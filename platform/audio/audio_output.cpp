// The mixer and its outputs: SDL2's audio device, a null device that mixes in real time into nothing,
// or the pull backend that mixes on request.
#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/audio_mixer.h"

namespace {

// The mixer's state is never destroyed: sources that a program leaves open at exit may still be
// mixed by the device thread until the exit handler below has closed the output.
std::mutex& gAudioLock = *new std::mutex;
std::vector<MixSource*>& gSources = *new std::vector<MixSource*>;  // guarded by gAudioLock
std::atomic<uint64_t> gFramesMixed{0};
std::atomic<bool> gPullWanted{false};

// The open output.
std::mutex& gOutputLock = *new std::mutex;
int gUsers = 0;
bool gPullOpen = false;
SDL_AudioDeviceID gDevice = 0;
std::thread& gNullThread = *new std::thread;
std::atomic<bool> gNullRunning{false};
bool gExitHandlerSet = false;

// Mixes with the audio lock held; the result is clipped to [-1, 1] as a device would.
void MixLocked(float* stereo, int frames) {
  std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
  for (MixSource* source : std::vector<MixSource*>(gSources)) source->Mix(stereo, frames);
  for (int i = 0; i < 2 * frames; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
  gFramesMixed.fetch_add((uint64_t)frames);
}

void SDLCALL DeviceCallback(void*, Uint8* stream, int bytes) {
  std::lock_guard<std::mutex> lock(gAudioLock);
  MixLocked(reinterpret_cast<float*>(stream), bytes / (int)(2 * sizeof(float)));
}

// No audio device: the sounds still advance in real time, so media ends and music beats keep time.
void NullDeviceLoop() {
  constexpr int kChunk = kMixRate / 100;
  std::vector<float> scratch(2 * kChunk);
  auto next = std::chrono::steady_clock::now();
  while (gNullRunning.load()) {
    {
      std::lock_guard<std::mutex> lock(gAudioLock);
      MixLocked(scratch.data(), kChunk);
    }
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
}

bool OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device takes
  if (gDevice == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void CloseOutputLocked() {
  if (gDevice != 0) {
    SDL_CloseAudioDevice(gDevice);  // waits for a running callback
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (gNullThread.joinable()) {
    gNullRunning = false;
    gNullThread.join();
  }
  gPullOpen = false;
}

// At exit the output stops before any other global is torn down, whoever is still attached.
void CloseOutputAtExit() {
  std::lock_guard<std::mutex> lock(gOutputLock);
  CloseOutputLocked();
  gUsers = 0;
}

}  // namespace

std::mutex& AudioLock() { return gAudioLock; }

void AudioAddSource(MixSource* source) { gSources.push_back(source); }

void AudioRemoveSource(MixSource* source) {
  gSources.erase(std::remove(gSources.begin(), gSources.end(), source), gSources.end());
}

void AudioAttach() {
  std::lock_guard<std::mutex> lock(gOutputLock);
  if (gUsers++ > 0) return;
  if (!gExitHandlerSet) {
    gExitHandlerSet = true;
    std::atexit(CloseOutputAtExit);
  }
  gPullOpen = gPullWanted.load();
  if (gPullOpen || OpenDevice()) return;
  gNullRunning = true;
  gNullThread = std::thread(NullDeviceLoop);
}

void AudioDetach() {
  std::lock_guard<std::mutex> lock(gOutputLock);
  if (gUsers == 0 || --gUsers > 0) return;
  CloseOutputLocked();
}

void AudioUsePullBackend(bool pull) { gPullWanted = pull; }
bool AudioIsPullBackend() { return gPullWanted.load(); }

void AudioPullRender(float* stereo, int frames) {
  if (frames <= 0) return;
  bool pulling;
  {
    std::lock_guard<std::mutex> lock(gOutputLock);
    pulling = gPullOpen || (gUsers == 0 && gPullWanted.load());
  }
  if (!pulling) {
    std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
    return;
  }
  std::lock_guard<std::mutex> lock(gAudioLock);
  MixLocked(stereo, frames);
}

uint64_t AudioFramesMixed() { return gFramesMixed.load(); }
