// Music segments in the shape of the DirectMusic sample classes: a manager that makes segments from
// Standard MIDI, RMID and WAVE files, and segments that repeat, start at the next beat and stop.
// MIDI plays on FluidSynth with a General MIDI SoundFont; every segment plays into the mixer.
#pragma once
#include "platform/audio/audio_guid.h"
#include "platform/win/win_types.h"

typedef int64_t REFERENCE_TIME;

#define DMUS_APATH_SHARED_STEREOPLUSREVERB 1
#define DMUS_APATH_DYNAMIC_3D 6
#define DMUS_APATH_DYNAMIC_MONO 7
#define DMUS_APATH_DYNAMIC_STEREO 8

#define DMUS_SEGF_REFTIME 0x40u
#define DMUS_SEGF_SECONDARY 0x80u
#define DMUS_SEGF_QUEUE 0x100u
#define DMUS_SEGF_GRID 0x800u
#define DMUS_SEGF_BEAT 0x1000u
#define DMUS_SEGF_MEASURE 0x200u
#define DMUS_SEGF_DEFAULT 0x4000u

#define DMUS_SEG_REPEAT_INFINITE 0xFFFFFFFFu

#define DMUS_E_NOT_INIT ((HRESULT)0x88781195L)
#define DMUS_E_UNSUPPORTED_STREAM ((HRESULT)0x88781201L)
#define DMUS_E_LOADER_FAILEDOPEN ((HRESULT)0x88781208L)

// Segment notifications: segment start, end, loop and abort.
inline constexpr GUID GUID_NOTIFICATION_SEGMENT = {0xd2ac2899, 0xb39b, 0x11d1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xb1, 0xbd}};

struct IDirectMusicAudioPath8;
struct MusicPerformanceState;
struct MusicSegmentState;

// The performance: the clock of the music and the synthesizer that plays it.
struct IDirectMusicPerformance8 {
  HRESULT AddNotificationType(REFGUID type);
  HRESULT SetNotificationHandle(HANDLE event, REFERENCE_TIME keep);  // no notification is ever queued
  REFERENCE_TIME MusicTimeFrames() const;  // frames played since the manager was initialised
  MusicPerformanceState* state = nullptr;
};

class CMusicManager;

class CMusicSegment {
 public:
  ~CMusicSegment();                              // stops it at once
  HRESULT SetRepeats(DWORD repeats);             // plays repeats + 1 times; DMUS_SEG_REPEAT_INFINITE for ever
  HRESULT Play(DWORD flags = DMUS_SEGF_SECONDARY, IDirectMusicAudioPath8* path = nullptr);
  HRESULT Stop(DWORD flags = 0);                 // DMUS_SEGF_BEAT: at the next beat, else at once
  BOOL IsPlaying();
  BOOL IsMidi() const;                           // made with the MIDI flag

 private:
  friend class CMusicManager;
  CMusicSegment() = default;
  MusicSegmentState* state_ = nullptr;
};

class CMusicManager {
 public:
  CMusicManager();
  ~CMusicManager();
  CMusicManager(const CMusicManager&) = delete;
  CMusicManager& operator=(const CMusicManager&) = delete;

  HRESULT Initialize(HWND window, DWORD performanceChannels = 128, DWORD audioPathType = DMUS_APATH_DYNAMIC_STEREO);
  // file: CP932 path. The file's content decides how it plays; isMidiFile is kept with the segment.
  HRESULT CreateSegmentFromFile(CMusicSegment** segment, LPCSTR file, BOOL downloadNow = TRUE, BOOL isMidiFile = FALSE);
  void CollectGarbage();                         // frees what ended segments left behind
  IDirectMusicPerformance8* GetPerformance();    // null before Initialize succeeded

 private:
  IDirectMusicPerformance8 performance_;
};
