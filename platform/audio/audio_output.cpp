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
std::mutex& g_audioLock = *new std::mutex;
std::vector<MixSource*>& g_sources = *new std::vector<MixSource*>;  // guarded by g_audioLock
std::atomic<uint64_t> g_framesMixed{0};
std::atomic<bool> g_pullWanted{false};

// The open output.
std::mutex& g_outputLock = *new std::mutex;
int g_users = 0;
bool g_pullOpen = false;
SDL_AudioDeviceID g_device = 0;
std::thread& g_nullThread = *new std::thread;
std::atomic<bool> g_nullRunning{false};
bool g_exitHandlerSet = false;

// Mixes with the audio lock held; the result is clipped to [-1, 1] as a device would.
void MixLocked(float* stereo, int frames) {
  std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
  for (MixSource* source : std::vector<MixSource*>(g_sources)) source->Mix(stereo, frames);
  for (int i = 0; i < 2 * frames; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
  g_framesMixed.fetch_add((uint64_t)frames);
}

void SDLCALL DeviceCallback(void*, Uint8* stream, int bytes) {
  std::lock_guard<std::mutex> lock(g_audioLock);
  MixLocked(reinterpret_cast<float*>(stream), bytes / (int)(2 * sizeof(float)));
}

// No audio device: the sounds still advance in real time, so media ends and music beats keep time.
void NullDeviceLoop() {
  constexpr int kChunk = kMixRate / 100;
  std::vector<float> scratch(2 * kChunk);
  auto next = std::chrono::steady_clock::now();
  while (g_nullRunning.load()) {
    {
      std::lock_guard<std::mutex> lock(g_audioLock);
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
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device takes
  if (g_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseOutputLocked() {
  if (g_device != 0) {
    SDL_CloseAudioDevice(g_device);  // waits for a running callback
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (g_nullThread.joinable()) {
    g_nullRunning = false;
    g_nullThread.join();
  }
  g_pullOpen = false;
}

// At exit the output stops before any other global is torn down, whoever is still attached.
void CloseOutputAtExit() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  CloseOutputLocked();
  g_users = 0;
}

}  // namespace

std::mutex& AudioLock() { return g_audioLock; }

void AudioAddSource(MixSource* source) { g_sources.push_back(source); }

void AudioRemoveSource(MixSource* source) {
  g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
}

void AudioAttach() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  if (g_users++ > 0) return;
  if (!g_exitHandlerSet) {
    g_exitHandlerSet = true;
    std::atexit(CloseOutputAtExit);
  }
  g_pullOpen = g_pullWanted.load();
  if (g_pullOpen || OpenDevice()) return;
  g_nullRunning = true;
  g_nullThread = std::thread(NullDeviceLoop);
}

void AudioDetach() {
  std::lock_guard<std::mutex> lock(g_outputLock);
  if (g_users == 0 || --g_users > 0) return;
  CloseOutputLocked();
}

void AudioUsePullBackend(bool pull) { g_pullWanted = pull; }
bool AudioIsPullBackend() { return g_pullWanted.load(); }

void AudioPullRender(float* stereo, int frames) {
  if (frames <= 0) return;
  bool pulling;
  {
    std::lock_guard<std::mutex> lock(g_outputLock);
    pulling = g_pullOpen || (g_users == 0 && g_pullWanted.load());
  }
  if (!pulling) {
    std::memset(stereo, 0, sizeof(float) * 2 * (size_t)frames);
    return;
  }
  std::lock_guard<std::mutex> lock(g_audioLock);
  MixLocked(stereo, frames);
}

uint64_t AudioFramesMixed() { return g_framesMixed.load(); }
