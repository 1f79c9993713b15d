// Inside the platform layer only: FFmpeg and FluidSynth are loaded when a work first plays media or
// MIDI, not at start. The code that calls them (media_stream.cpp, midi_synth.cpp, video_scale.cpp)
// is built into a module of its own, libqz_audio_codecs.so, opened on first use; the player looks
// for it beside its real file, then in the build folder. The module reaches the rest of the layer
// only through the host table it is given, and the layer reaches the module only through its table.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/path_resolve.h"
#include "platform/win/win_types.h"

struct MixSource;
struct VideoFrame;

// What the module calls back: the mixer, the message queue, the log's copy, the path resolution.
struct AudioCodecsHost {
  BOOL (*postMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void (*echoLibraryLine)(const char* library, const char* utf8Message);
  bool (*resolveUtf8Path)(const std::string& utf8Path, PathTarget target, std::string& host, bool* exists);
  std::string (*hostParent)(const std::string& hostPath);
  std::mutex& (*audioLock)();
  void (*audioAttach)();
  void (*audioDetach)();
  void (*audioAddSource)(MixSource* source);
  void (*audioRemoveSource)(MixSource* source);
  bool (*audioIsPullBackend)();
};

// The module's functions: a media stream and a synthesizer as opaque objects, and the free functions.
struct AudioCodecsTable {
  void* (*mediaNew)();
  void (*mediaDelete)(void* stream);
  bool (*mediaOpen)(void* stream, const std::string& hostPath);
  bool (*mediaHasVideo)(const void* stream);
  void (*mediaVideoSize)(const void* stream, int* width, int* height);
  void (*mediaSetListener)(void* stream, HWND window, UINT endMessage, UINT frameMessage, WPARAM cookie);
  void (*mediaPlay)(void* stream);
  void (*mediaStop)(void* stream);
  void (*mediaPlayToEnd)(void* stream);
  bool (*mediaInTail)(const void* stream);
  bool (*mediaPlaying)(const void* stream);
  void (*mediaSetGain)(void* stream, float gain);
  bool (*mediaTakeDueFrame)(void* stream, VideoFrame* frame);
  double (*mediaLengthSeconds)(const void* stream);

  void* (*synthNew)();
  void (*synthDelete)(void* synth);
  bool (*synthOpen)(void* synth);
  bool (*synthStart)(void* synth, const std::vector<uint8_t>& smf, int plays);
  bool (*synthPlayAgain)(void* synth, const std::vector<uint8_t>& smf, int plays);
  void (*synthStop)(void* synth);
  bool (*synthEnded)(const void* synth);
  bool (*synthPlaying)(const void* synth);
  double (*synthSecondsToEnd)(const void* synth);
  double (*synthBeatsPerMinute)(const void* synth);
  void (*synthRenderAdd)(void* synth, float* stereo, int frames, float gain);

  bool (*decodeWholeAudioFile)(const std::string& hostPath, std::vector<float>* stereo);
  std::string (*findGmSoundFont)();
  bool (*extractStandardMidi)(const std::vector<uint8_t>& file, std::vector<uint8_t>* smf);
};

// The module's one exported function: takes the host's table (kept for the process's life) and
// returns its own.
#define QZ_AUDIO_CODECS_ENTRY "QzAudioCodecsOpen"
using AudioCodecsEntry = const AudioCodecsTable* (*)(const AudioCodecsHost* host);

// The module's table, the module opened on the first call; null (said once on stderr) when it
// cannot be opened, and media and MIDI then do not play.
const AudioCodecsTable* AudioCodecs();
