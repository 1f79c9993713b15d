// The audio codecs module: the media stream, the synthesizer and the whole-file decoder behind the
// table of audio_codecs.h, and the layer's functions they call, forwarded to the host's table.
#include "platform/audio/audio_codecs.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"
#include "platform/win/log_echo.h"
#include "platform/win/messages.h"

namespace {

// Set by QzAudioCodecsOpen before the host receives the table, so it is valid by the time a table
// function runs. The forwarders below use it without a null check, so code that runs while the
// module is still being loaded, such as a static initializer, must not call them.
const AudioCodecsHost* g_host = nullptr;

// A handle must come from the matching "new" entry of the table: the cast back from void* is
// unchecked, so a synthesizer passed here would compile and then be used as a stream.
MediaStream* Media(void* p) { return static_cast<MediaStream*>(p); }
const MediaStream* Media(const void* p) { return static_cast<const MediaStream*>(p); }
MidiSynth* Synth(void* p) { return static_cast<MidiSynth*>(p); }
const MidiSynth* Synth(const void* p) { return static_cast<const MidiSynth*>(p); }

// The initializers are matched to the fields of AudioCodecsTable by position alone. Neighbours
// such as play, stop and play-to-end share one signature, so swapping two of them compiles and
// calls the wrong method; change the struct and this list together.
const AudioCodecsTable kTable = {
    [] { return static_cast<void*>(new MediaStream); },
    [](void* s) { delete Media(s); },
    [](void* s, const std::string& path) { return Media(s)->Open(path); },
    [](const void* s) { return Media(s)->HasVideo(); },
    [](const void* s, int* width, int* height) { Media(s)->VideoSize(width, height); },
    [](void* s, HWND window, UINT end, UINT frame, WPARAM cookie) { Media(s)->SetListener(window, end, frame, cookie); },
    [](void* s) { Media(s)->Play(); },
    [](void* s) { Media(s)->Stop(); },
    [](void* s) { Media(s)->PlayToEnd(); },
    [](const void* s) { return Media(s)->InTail(); },
    [](const void* s) { return Media(s)->Playing(); },
    [](void* s, float gain) { Media(s)->SetGain(gain); },
    [](void* s, VideoFrame* frame) { return Media(s)->TakeDueFrame(frame); },
    [](const void* s) { return Media(s)->LengthSeconds(); },

    [] { return static_cast<void*>(new MidiSynth); },
    [](void* s) { delete Synth(s); },
    [](void* s) { return Synth(s)->Open(); },
    [](void* s, const std::vector<uint8_t>& smf, int plays) { return Synth(s)->Start(smf, plays); },
    [](void* s, const std::vector<uint8_t>& smf, int plays) { return Synth(s)->PlayAgain(smf, plays); },
    [](void* s) { Synth(s)->Stop(); },
    [](const void* s) { return Synth(s)->Ended(); },
    [](const void* s) { return Synth(s)->Playing(); },
    [](const void* s) { return Synth(s)->SecondsToEnd(); },
    [](const void* s) { return Synth(s)->BeatsPerMinute(); },
    [](void* s, float* stereo, int frames, float gain) { Synth(s)->RenderAdd(stereo, frames, gain); },

    DecodeWholeAudioFile,
    FindGmSoundFont,
    ExtractStandardMidi,
};

}  // namespace

// The C linkage keeps the name unmangled, so that dlsym finds it under QZ_AUDIO_CODECS_ENTRY.
extern "C" __attribute__((visibility("default"))) const AudioCodecsTable* QzAudioCodecsOpen(const AudioCodecsHost* host) {
  g_host = host;
  return &kTable;
}

// The layer's functions that the codec code calls, answered by the host.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return g_host->postMessage(window, message, wParam, lParam);
}
void EchoLibraryLine(const char* library, const char* utf8Message) { g_host->echoLibraryLine(library, utf8Message); }
bool ResolveUtf8Path(const std::string& utf8Path, PathTarget target, std::string& host, bool* exists) {
  // References to standard library objects cross the module boundary here, so both sides must be
  // built with the same library layout.
  return g_host->resolveUtf8Path(utf8Path, target, host, exists);
}
std::string HostParent(const std::string& hostPath) { return g_host->hostParent(hostPath); }
// This is the host's own mutex, not a copy: a lock local to the module would not hold off the
// host's mixing thread.
std::mutex& AudioLock() { return g_host->audioLock(); }
void AudioAttach() { g_host->audioAttach(); }
void AudioDetach() { g_host->audioDetach(); }
// The host keeps this pointer and calls its Mix from the output's thread, so the source must be
// removed before it is destroyed.
void AudioAddSource(MixSource* source) { g_host->audioAddSource(source); }
void AudioRemoveSource(MixSource* source) { g_host->audioRemoveSource(source); }
bool AudioIsPullBackend() { return g_host->audioIsPullBackend(); }
