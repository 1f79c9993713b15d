// MIDI on FluidSynth: a synth with a General MIDI SoundFont and a file player driven by the synth's
// own sample clock, so the music keeps time with however the mix is pulled.
#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <dirent.h>
#include <strings.h>

#include "platform/audio/audio_output.h"
#include "platform/win/log_echo.h"

namespace {

void QuietLog(int, const char*, void*) {}

// FluidSynth's warnings and errors go to the log's stderr copy, one line each; its chatter does not.
void FluidLogLine(int, const char* message, void*) { EchoLibraryLine("FluidSynth", message); }

void RouteFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) fluid_set_log_function(level, FluidLogLine, nullptr);
    for (int level : {FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, QuietLog, nullptr);
  });
}

bool EndsWithSoundFont(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && (strcasecmp(name + n - 4, ".sf2") == 0 || strcasecmp(name + n - 4, ".sf3") == 0);
}

}  // namespace

std::string FindGmSoundFont() {
  const char* folders[] = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"};
  std::string best;
  off_t bestSize = 0;
  for (const char* folder : folders) {
    DIR* dir = opendir(folder);
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      if (!EndsWithSoundFont(entry->d_name)) continue;
      std::string path = std::string(folder) + "/" + entry->d_name;
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (st.st_size > bestSize || (st.st_size == bestSize && path < best)) {
        best = path;
        bestSize = st.st_size;
      }
    }
    closedir(dir);
  }
  return best;
}

bool ExtractStandardMidi(const std::vector<uint8_t>& file, std::vector<uint8_t>* smf) {
  auto at = [&](size_t offset, const char* tag) {
    return offset + 4 <= file.size() && std::memcmp(file.data() + offset, tag, 4) == 0;
  };
  auto u32 = [&](size_t offset) {
    return (uint32_t)file[offset] | (uint32_t)file[offset + 1] << 8 | (uint32_t)file[offset + 2] << 16 |
           (uint32_t)file[offset + 3] << 24;
  };
  if (at(0, "MThd")) {
    *smf = file;
    return true;
  }
  if (!at(0, "RIFF") || !at(8, "RMID")) return false;
  for (size_t offset = 12; offset + 8 <= file.size();) {
    uint32_t size = u32(offset + 4);
    if (size > file.size() - offset - 8) return false;
    if (at(offset, "data")) {
      smf->assign(file.begin() + (long)offset + 8, file.begin() + (long)(offset + 8 + size));
      return smf->size() >= 4 && std::memcmp(smf->data(), "MThd", 4) == 0;
    }
    offset += 8 + size + (size & 1);
  }
  return false;
}

// Once the last play has reached its last tick, the notes still held are let go and the synthesizer
// renders on until no voice sounds, at most this long (a SoundFont's release may be very long).
constexpr double kMaxRingOutSeconds = 10.0;

struct MidiSynthState {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::vector<float> left, right;
  int plays = 1;          // < 0: for ever
  int playsDone = 0;      // counted when the tick runs back to the start
  int lastTick = 0;
  double ticksPerQuarter = 480;  // from the file's header; with SMPTE timing, ticks a second
  bool smpte = false;
  bool ended = true;      // the last play reached its last tick
  int64_t ringFrames = 0; // rendered since then

  bool LastPlay() const { return plays > 0 && playsDone >= plays - 1; }

  void MarkEnded() {
    ended = true;
    ringFrames = 0;
    // Held notes end as a file's last note-off would end them: each voice in its own release.
    for (int channel = 0; channel < fluid_synth_count_midi_channels(synth); ++channel) {
      fluid_synth_cc(synth, channel, 64, 0);  // sustain pedal up
      fluid_synth_cc(synth, channel, 66, 0);  // sostenuto up
      fluid_synth_all_notes_off(synth, channel);
    }
  }
};

MidiSynth::MidiSynth() : state_(new MidiSynthState) {}

MidiSynth::~MidiSynth() {
  if (state_->player) delete_fluid_player(state_->player);
  if (state_->synth) delete_fluid_synth(state_->synth);
  if (state_->settings) delete_fluid_settings(state_->settings);
  delete state_;
}

bool MidiSynth::Open() {
  if (state_->synth) return true;
  RouteFluidLog();
  std::string font = FindGmSoundFont();
  if (font.empty()) return false;
  state_->settings = new_fluid_settings();
  if (!state_->settings) return false;
  fluid_settings_setnum(state_->settings, "synth.sample-rate", kMixRate);
  fluid_settings_setnum(state_->settings, "synth.gain", 0.5);
  fluid_settings_setint(state_->settings, "synth.cpu-cores", 1);
  // No effect tails: a stop at the beat is silent at once, as the segment's stop asks.
  fluid_settings_setint(state_->settings, "synth.reverb.active", 0);
  fluid_settings_setint(state_->settings, "synth.chorus.active", 0);
  fluid_settings_setstr(state_->settings, "player.timing-source", "sample");
  state_->synth = new_fluid_synth(state_->settings);
  if (!state_->synth || fluid_synth_sfload(state_->synth, font.c_str(), 1) == FLUID_FAILED) {
    if (state_->synth) delete_fluid_synth(state_->synth);
    state_->synth = nullptr;
    return false;
  }
  return true;
}

bool MidiSynth::Start(const std::vector<uint8_t>& smf, int plays) {
  if (!state_->synth) return false;
  Stop();
  return PlayAgain(smf, plays);
}

bool MidiSynth::PlayAgain(const std::vector<uint8_t>& smf, int plays) {
  MidiSynthState* s = state_;
  if (!s->synth) return false;
  if (s->player) {
    delete_fluid_player(s->player);
    s->player = nullptr;
  }
  s->ended = true;
  s->player = new_fluid_player(s->synth);
  if (!s->player) return false;
  if (fluid_player_add_mem(s->player, smf.data(), smf.size()) != FLUID_OK) {
    delete_fluid_player(s->player);
    s->player = nullptr;
    return false;
  }
  // The header's division: ticks a quarter note, or with its top bit set, SMPTE frames a second
  // (negated) times ticks a frame.
  if (smf.size() >= 14) {
    int division = smf[12] << 8 | smf[13];
    s->smpte = (division & 0x8000) != 0;
    s->ticksPerQuarter = s->smpte ? (double)(-(int8_t)smf[12]) * smf[13] : (double)division;
  }
  if (s->ticksPerQuarter <= 0) s->ticksPerQuarter = 480;
  // The player repeats the file by itself, so repeats are seamless. Its loop value is the number of
  // plays in all (1 plays the file once), -1 for ever.
  fluid_player_set_loop(s->player, plays < 0 ? -1 : std::max(1, plays));
  s->plays = plays;
  s->playsDone = 0;
  s->lastTick = 0;
  s->ended = false;
  return fluid_player_play(s->player) == FLUID_OK;
}

void MidiSynth::Stop() {
  if (state_->player) {
    fluid_player_stop(state_->player);
    delete_fluid_player(state_->player);
    state_->player = nullptr;
  }
  state_->ended = true;
  state_->ringFrames = (int64_t)(kMaxRingOutSeconds * kMixRate);
  if (state_->synth) {
    fluid_synth_all_sounds_off(state_->synth, -1);
    fluid_synth_system_reset(state_->synth);
  }
}

bool MidiSynth::Ended() const { return state_->ended; }

// The file player itself stays busy until its notes have died away; the file ends at its last tick,
// and the play lasts until the synthesizer has no voice left.
bool MidiSynth::Playing() const {
  if (!state_->synth) return false;
  if (!state_->ended) return state_->player != nullptr;
  return state_->ringFrames < (int64_t)(kMaxRingOutSeconds * kMixRate) &&
         fluid_synth_get_active_voice_count(state_->synth) > 0;
}

double MidiSynth::SecondsToEnd() const {
  const MidiSynthState* s = state_;
  if (s->ended || !s->player) return 0;
  if (!s->LastPlay()) return 1e30;
  double ticksLeft = std::max(0, fluid_player_get_total_ticks(s->player) - fluid_player_get_current_tick(s->player));
  if (s->smpte) return ticksLeft / s->ticksPerQuarter;
  int tempo = fluid_player_get_midi_tempo(s->player);  // microseconds a quarter note
  if (tempo <= 0) tempo = 500000;
  return ticksLeft / s->ticksPerQuarter * tempo / 1e6;
}

double MidiSynth::BeatsPerMinute() const {
  if (!state_->player) return 120.0;
  int bpm = fluid_player_get_bpm(state_->player);
  return bpm > 0 ? bpm : 120.0;
}

void MidiSynth::RenderAdd(float* stereo, int frames, float gain) {
  MidiSynthState* s = state_;
  if (!s->synth || frames <= 0) return;
  s->left.assign((size_t)frames, 0.0f);
  s->right.assign((size_t)frames, 0.0f);
  fluid_synth_write_float(s->synth, frames, s->left.data(), 0, 1, s->right.data(), 0, 1);
  if (s->ended) {
    s->ringFrames += frames;
    if (s->ringFrames >= (int64_t)(kMaxRingOutSeconds * kMixRate)) fluid_synth_all_sounds_off(s->synth, -1);
  } else if (fluid_player_t* player = s->player) {
    int tick = fluid_player_get_current_tick(player);
    if (tick < s->lastTick) ++s->playsDone;
    s->lastTick = tick;
    // The last play ends at its last tick. A player that is done has played them all, also when a
    // play went by uncounted between two renders (a file shorter than a render).
    bool done = fluid_player_get_status(player) == FLUID_PLAYER_DONE;
    if (done || (s->LastPlay() && tick >= fluid_player_get_total_ticks(player))) s->MarkEnded();
  }
  for (int i = 0; i < frames; ++i) {
    stereo[2 * i] += s->left[(size_t)i] * gain;
    stereo[2 * i + 1] += s->right[(size_t)i] * gain;
  }
}
