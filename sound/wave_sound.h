// WAVE sound effects: PCM files read into the sound list and played on eight DirectSound buffers
// (slot 0 for the looping sound, slots 1 to 7 in turn for one-shot sounds).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/dsound.h"

struct WaveSound {
  WAVEFORMATEX format{};        // format tag 1 (PCM), extra size 0
  uint32_t dataSize = 0;        // bytes
  uint8_t* data = nullptr;      // owned; null until a file was read
};

constexpr int kSoundSlots = 8;

struct SoundSystem {
  int32_t ready = 0;            // 1 once DirectSound and the primary buffer exist
  HWND window = nullptr;
};

// The DirectSound side of the sound system, as globals beside it.
struct SoundDevices {
  IDirectSound* directSound = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  IDirectSoundBuffer* slots[kSoundSlots] = {};
  int32_t nextSlot = 1;
  int32_t pan = 0;              // hundredths of a decibel
  int32_t volume = 0;
};

extern SoundSystem* g_soundSystem;
extern SoundDevices g_soundDevices;
extern std::vector<WaveSound*> g_waveSoundList;  // freed entries are null and reused

bool SoundInit();                                // on the main window; false when DirectSound is missing
void SoundShutdown();
int32_t LoadWaveSound(const char* path);         // the list index, or -1
void FreeWaveSound(int32_t index);
bool PlayWaveSound(int32_t index, bool loop);    // true when the sound was handed to a buffer
void SetSoundVolume(int32_t volume);             // 0..100 for the next plays
void SetSoundPan(int32_t pan);                   // -100..100 for the next plays
void StopAllSounds();
void ClearWaveSoundList();                       // at exit: every entry and the list
void FreeAllWaveSounds();                        // the same, under the teardown's name

// The RIFF WAVE reader behind LoadWaveSound, on an image of the whole file.
enum class WaveParse { Ok, NotWave, Malformed };
WaveParse ParseRiffWave(const uint8_t* image, size_t size, WAVEFORMATEX* format, const uint8_t** data,
                        uint32_t* dataSize);
