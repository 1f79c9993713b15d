// The layer's side of the audio codecs module: opens it on first use and forwards the media stream,
// the synthesizer and the free functions to its table.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>

#include "platform/audio/audio_codecs.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"
#include "platform/win/log_echo.h"
#include "platform/win/messages.h"

namespace {

const AudioCodecsHost kHost = {
    PostMessageA, EchoLibraryLine, ResolveUtf8Path, HostParent, AudioLock,
    AudioAttach,  AudioDetach,     AudioAddSource,  AudioRemoveSource, AudioIsPullBackend,
};

// Beside the executable's real file (a link to it finds the module where the file is), else where
// the build put it.
void* OpenModule(std::string* tried) {
  char exe[PATH_MAX];
  if (realpath("/proc/self/exe", exe)) {
    std::string path = HostParent(exe) + "/libqz_audio_codecs.so";
    *tried = path;
    // RTLD_NOW: a missing symbol fails here, not in the middle of a play. The module stays loaded.
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
#ifdef QZ_AUDIO_CODECS_BUILD_PATH
  *tried += std::string(" or ") + QZ_AUDIO_CODECS_BUILD_PATH;
  if (void* module = dlopen(QZ_AUDIO_CODECS_BUILD_PATH, RTLD_NOW | RTLD_LOCAL)) return module;
#endif
  return nullptr;
}

const AudioCodecsTable* LoadCodecs() {
  std::string tried;
  void* module = OpenModule(&tried);
  const char* error = module ? nullptr : dlerror();
  auto entry = module ? reinterpret_cast<AudioCodecsEntry>(dlsym(module, QZ_AUDIO_CODECS_ENTRY)) : nullptr;
  const AudioCodecsTable* table = entry ? entry(&kHost) : nullptr;
  if (!table)
    std::fprintf(stderr, "audio: media and MIDI do not play: the codecs module (looked for %s) did not load: %s\n",
                 tried.c_str(), error ? error : "no table");
  return table;
}

}  // namespace

const AudioCodecsTable* AudioCodecs() {
  static const AudioCodecsTable* table = LoadCodecs();
  return table;
}

// ---- the media stream ------------------------------------------------------------------------------
// state_ holds the module's stream; null when the module did not load, and the stream plays nothing.

MediaStream::MediaStream() : state_(AudioCodecs() ? static_cast<MediaStreamState*>(AudioCodecs()->mediaNew()) : nullptr) {}
MediaStream::~MediaStream() {
  if (state_) AudioCodecs()->mediaDelete(state_);
}
bool MediaStream::Open(const std::string& hostPath) { return state_ && AudioCodecs()->mediaOpen(state_, hostPath); }
bool MediaStream::HasVideo() const { return state_ && AudioCodecs()->mediaHasVideo(state_); }
void MediaStream::VideoSize(int* width, int* height) const {
  *width = *height = 0;
  if (state_) AudioCodecs()->mediaVideoSize(state_, width, height);
}
void MediaStream::SetListener(HWND window, UINT endMessage, UINT frameMessage, WPARAM cookie) {
  if (state_) AudioCodecs()->mediaSetListener(state_, window, endMessage, frameMessage, cookie);
}
void MediaStream::Play() {
  if (state_) AudioCodecs()->mediaPlay(state_);
}
void MediaStream::Stop() {
  if (state_) AudioCodecs()->mediaStop(state_);
}
void MediaStream::PlayToEnd() {
  if (state_) AudioCodecs()->mediaPlayToEnd(state_);
}
bool MediaStream::InTail() const { return state_ && AudioCodecs()->mediaInTail(state_); }
bool MediaStream::Playing() const { return state_ && AudioCodecs()->mediaPlaying(state_); }
void MediaStream::SetGain(float gain) {
  if (state_) AudioCodecs()->mediaSetGain(state_, gain);
}
bool MediaStream::TakeDueFrame(VideoFrame* frame) { return state_ && AudioCodecs()->mediaTakeDueFrame(state_, frame); }
double MediaStream::LengthSeconds() const { return state_ ? AudioCodecs()->mediaLengthSeconds(state_) : 0.0; }

bool DecodeWholeAudioFile(const std::string& hostPath, std::vector<float>* stereo) {
  return AudioCodecs() && AudioCodecs()->decodeWholeAudioFile(hostPath, stereo);
}

// ---- the synthesizer -------------------------------------------------------------------------------
// state_ holds the module's synthesizer from the first Open on (a music performance holds one from
// the start, and a work may never play MIDI); until then it has nothing to play.

MidiSynth::MidiSynth() : state_(nullptr) {}
MidiSynth::~MidiSynth() {
  if (state_) AudioCodecs()->synthDelete(state_);
}
bool MidiSynth::Open() {
  if (!state_ && AudioCodecs()) state_ = static_cast<MidiSynthState*>(AudioCodecs()->synthNew());
  return state_ && AudioCodecs()->synthOpen(state_);
}
bool MidiSynth::Start(const std::vector<uint8_t>& smf, int plays) { return state_ && AudioCodecs()->synthStart(state_, smf, plays); }
bool MidiSynth::PlayAgain(const std::vector<uint8_t>& smf, int plays) {
  return state_ && AudioCodecs()->synthPlayAgain(state_, smf, plays);
}
void MidiSynth::Stop() {
  if (state_) AudioCodecs()->synthStop(state_);
}
bool MidiSynth::Ended() const { return !state_ || AudioCodecs()->synthEnded(state_); }
bool MidiSynth::Playing() const { return state_ && AudioCodecs()->synthPlaying(state_); }
double MidiSynth::SecondsToEnd() const { return state_ ? AudioCodecs()->synthSecondsToEnd(state_) : 0.0; }
double MidiSynth::BeatsPerMinute() const { return state_ ? AudioCodecs()->synthBeatsPerMinute(state_) : 120.0; }
void MidiSynth::RenderAdd(float* stereo, int frames, float gain) {
  if (state_) AudioCodecs()->synthRenderAdd(state_, stereo, frames, gain);
}

std::string FindGmSoundFont() { return AudioCodecs() ? AudioCodecs()->findGmSoundFont() : std::string(); }
bool ExtractStandardMidi(const std::vector<uint8_t>& file, std::vector<uint8_t>* smf) {
  return AudioCodecs() && AudioCodecs()->extractStandardMidi(file, smf);
}
