// The music performance: one clock in mixed frames, one synthesizer for MIDI segments and a list of
// segments. Starting and stopping are scheduled on the clock (at once, or at the next beat of the
// playing music) and carried out by the mixer at the exact frame.
#include "platform/audio/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"
#include "platform/win/files.h"

constexpr int kMidiStep = 256;

struct MusicSegmentState {
  MusicPerformanceState* performance = nullptr;
  bool midiFlag = false;
  bool midi = false;            // the content is MIDI
  std::vector<uint8_t> smf;
  std::vector<float> pcm;       // stereo at the mix rate
  DWORD repeats = 0;
  // Guarded by the audio lock.
  bool scheduled = false, playing = false, stopScheduled = false;
  uint64_t startAt = 0, startedAt = 0, stopAt = 0;
  size_t pcmAt = 0;             // frames into the PCM
  int64_t playsLeft = 0;        // -1: for ever
};

struct MusicPerformanceState final : MixSource {
  MidiSynth synth;
  bool synthReady = false;   // guarded by the audio lock
  bool synthOpened = false;  // main thread only
  uint64_t clock = 0;
  std::vector<MusicSegmentState*> segments;
  MusicSegmentState* midiOwner = nullptr;  // the segment on the synthesizer

  double BeatFrames() const {
    double bpm = midiOwner ? synth.BeatsPerMinute() : 120.0;
    return 60.0 / bpm * kMixRate;
  }

  // The first beat at or after the clock on the grid that starts at `origin`.
  uint64_t NextBeat(uint64_t origin) const {
    double beat = BeatFrames();
    double beats = std::ceil((double)(clock - origin) / beat - 1e-9);
    return origin + (uint64_t)std::llround(beats * beat);
  }

  void EndNow(MusicSegmentState* s) {
    s->playing = s->scheduled = s->stopScheduled = false;
    if (midiOwner == s) {
      synth.Stop();
      midiOwner = nullptr;
    }
  }

  void StartNow(MusicSegmentState* s) {
    for (MusicSegmentState* other : segments)
      if (other != s && other->playing) EndNow(other);  // one piece of music at a time
    s->scheduled = false;
    s->startedAt = clock;
    s->playsLeft = s->repeats == DMUS_SEG_REPEAT_INFINITE ? -1 : (int64_t)s->repeats + 1;
    if (s->midi) {
      if (!synthReady || !synth.Start(s->smf, (int)std::min<int64_t>(s->playsLeft, 1 << 30))) return;
      midiOwner = s;
    }
    s->pcmAt = 0;
    s->playing = true;
  }

  void MixPcm(MusicSegmentState* s, float* stereo, int frames) {
    size_t length = s->pcm.size() / 2;
    for (int i = 0; i < frames && s->playing; ++i) {
      if (s->pcmAt >= length) {
        if (s->playsLeft > 0) --s->playsLeft;
        if (s->playsLeft == 0 || length == 0) {
          s->playing = false;
          break;
        }
        s->pcmAt = 0;
      }
      stereo[2 * i] += s->pcm[2 * s->pcmAt];
      stereo[2 * i + 1] += s->pcm[2 * s->pcmAt + 1];
      ++s->pcmAt;
    }
  }

  void Mix(float* stereo, int frames) override {
    int done = 0;
    while (done < frames) {
      for (MusicSegmentState* s : segments) {
        if (s->stopScheduled && s->stopAt <= clock) EndNow(s);
        if (s->scheduled && s->startAt <= clock) StartNow(s);
      }
      uint64_t until = clock + (uint64_t)(frames - done);
      for (MusicSegmentState* s : segments) {
        if (s->scheduled) until = std::min(until, std::max(s->startAt, clock + 1));
        if (s->stopScheduled) until = std::min(until, std::max(s->stopAt, clock + 1));
      }
      // Short steps while MIDI plays, so its end is found within a few milliseconds.
      int n = (int)(until - clock);
      if (midiOwner) n = std::min(n, kMidiStep);
      if (midiOwner) {
        synth.RenderAdd(stereo + 2 * done, n, 1.0f);
        if (!synth.Playing()) {
          midiOwner->playing = false;
          midiOwner = nullptr;
        }
      }
      for (MusicSegmentState* s : segments)
        if (s->playing && !s->midi) MixPcm(s, stereo + 2 * done, n);
      clock += (uint64_t)n;
      done += n;
    }
  }
};

HRESULT IDirectMusicPerformance8::AddNotificationType(REFGUID type) {
  return state && type == GUID_NOTIFICATION_SEGMENT ? S_OK : E_FAIL;
}

HRESULT IDirectMusicPerformance8::SetNotificationHandle(HANDLE, REFERENCE_TIME) { return state ? S_OK : E_FAIL; }

REFERENCE_TIME IDirectMusicPerformance8::MusicTimeFrames() const {
  if (!state) return 0;
  std::lock_guard<std::mutex> lock(AudioLock());
  return (REFERENCE_TIME)state->clock;
}

CMusicSegment::~CMusicSegment() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (MusicPerformanceState* p = state_->performance) {
      p->EndNow(state_);
      p->segments.erase(std::remove(p->segments.begin(), p->segments.end(), state_), p->segments.end());
    }
  }
  delete state_;
}

HRESULT CMusicSegment::SetRepeats(DWORD repeats) {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->repeats = repeats;
  return S_OK;
}

HRESULT CMusicSegment::Play(DWORD flags, IDirectMusicAudioPath8*) {
  std::lock_guard<std::mutex> lock(AudioLock());
  MusicPerformanceState* p = state_->performance;
  if (!p) return DMUS_E_NOT_INIT;
  p->EndNow(state_);
  state_->scheduled = true;
  state_->startAt = p->clock;
  if (flags & DMUS_SEGF_BEAT) {
    // On the beat grid of the music that plays now; with none, the next beat is now.
    for (MusicSegmentState* other : p->segments)
      if (other->playing) state_->startAt = p->NextBeat(other->startedAt);
  }
  return S_OK;
}

HRESULT CMusicSegment::Stop(DWORD flags) {
  std::lock_guard<std::mutex> lock(AudioLock());
  MusicPerformanceState* p = state_->performance;
  if (!p) return DMUS_E_NOT_INIT;
  if (state_->playing && (flags & DMUS_SEGF_BEAT)) {
    state_->stopScheduled = true;
    state_->stopAt = p->NextBeat(state_->startedAt);
  } else {
    p->EndNow(state_);
  }
  return S_OK;
}

BOOL CMusicSegment::IsPlaying() {
  std::lock_guard<std::mutex> lock(AudioLock());
  return state_->playing || state_->scheduled;
}

BOOL CMusicSegment::IsMidi() const { return state_->midiFlag; }

CMusicManager::CMusicManager() = default;

CMusicManager::~CMusicManager() {
  MusicPerformanceState* p = performance_.state;
  if (!p) return;
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    AudioRemoveSource(p);
    for (MusicSegmentState* s : p->segments) s->performance = nullptr;  // segments left alive play nothing
  }
  AudioDetach();
  delete p;
}

HRESULT CMusicManager::Initialize(HWND, DWORD performanceChannels, DWORD audioPathType) {
  if (performance_.state) return S_OK;
  if (performanceChannels == 0 || audioPathType == 0) return E_FAIL;
  auto* p = new (std::nothrow) MusicPerformanceState;
  if (!p) return E_FAIL;
  AudioAttach();
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    AudioAddSource(p);
  }
  performance_.state = p;
  return S_OK;
}

HRESULT CMusicManager::CreateSegmentFromFile(CMusicSegment** segment, LPCSTR file, BOOL, BOOL isMidiFile) {
  if (!segment) return E_FAIL;
  *segment = nullptr;
  MusicPerformanceState* p = performance_.state;
  if (!p) return DMUS_E_NOT_INIT;
  std::string host;
  if (!file || !ResolveHostPath(file, host)) return DMUS_E_LOADER_FAILEDOPEN;
  auto* s = new MusicSegmentState;
  s->performance = p;
  s->midiFlag = isMidiFile != FALSE;
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) {
    delete s;
    return DMUS_E_LOADER_FAILEDOPEN;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (64u << 20)) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (ExtractStandardMidi(bytes, &s->smf)) {
    s->midi = true;
    // The SoundFont loads with the first MIDI segment (a large one takes a while); without one,
    // WAVE segments still play.
    if (!p->synthOpened) {
      p->synthOpened = true;
      bool ready = p->synth.Open();  // the mixer leaves the synthesizer alone until it is ready
      std::lock_guard<std::mutex> lock(AudioLock());
      p->synthReady = ready;
    }
    if (!p->synthReady) {
      delete s;
      return DMUS_E_UNSUPPORTED_STREAM;
    }
  } else if (!DecodeWholeAudioFile(host, &s->pcm)) {
    delete s;
    return DMUS_E_UNSUPPORTED_STREAM;
  }
  auto* made = new CMusicSegment;
  made->state_ = s;
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    p->segments.push_back(s);
  }
  *segment = made;
  return S_OK;
}

void CMusicManager::CollectGarbage() {}

IDirectMusicPerformance8* CMusicManager::GetPerformance() { return performance_.state ? &performance_ : nullptr; }
