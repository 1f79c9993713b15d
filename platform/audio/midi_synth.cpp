// MIDI on FluidSynth: a synth with a General MIDI SoundFont and a file player driven by the synth's
// own sample clock, so the music keeps time with however the mix is pulled.
#include "platform/audio/midi_synth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <cstring>
#include <dirent.h>
#include <strings.h>

#include "platform/audio/audio_output.h"

namespace {

void QuietLog(int, const char*, void*) {}

void SilenceFluidLog() {
  static bool done = false;
  if (done) return;
  done = true;
  fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
  fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
  fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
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

struct MidiSynthState {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::vector<float> left, right;
  int plays = 1;          // < 0: for ever
  int playsDone = 0;      // counted when the tick runs back to the start
  int lastTick = 0;
  bool over = false;      // the last play reached its last tick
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
  SilenceFluidLog();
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
  state_->player = new_fluid_player(state_->synth);
  if (!state_->player) return false;
  if (fluid_player_add_mem(state_->player, smf.data(), smf.size()) != FLUID_OK) {
    delete_fluid_player(state_->player);
    state_->player = nullptr;
    return false;
  }
  fluid_player_set_loop(state_->player, plays < 0 ? -1 : plays);
  state_->plays = plays;
  state_->playsDone = 0;
  state_->lastTick = 0;
  state_->over = false;
  return fluid_player_play(state_->player) == FLUID_OK;
}

void MidiSynth::Stop() {
  if (state_->player) {
    fluid_player_stop(state_->player);
    delete_fluid_player(state_->player);
    state_->player = nullptr;
  }
  if (state_->synth) {
    fluid_synth_all_sounds_off(state_->synth, -1);
    fluid_synth_system_reset(state_->synth);
  }
}

// The player itself stays busy until the last note has died away; the file ends at its last tick.
bool MidiSynth::Playing() const {
  return state_->player && !state_->over && fluid_player_get_status(state_->player) == FLUID_PLAYER_PLAYING;
}

double MidiSynth::BeatsPerMinute() const {
  if (!state_->player) return 120.0;
  int bpm = fluid_player_get_bpm(state_->player);
  return bpm > 0 ? bpm : 120.0;
}

void MidiSynth::RenderAdd(float* stereo, int frames, float gain) {
  if (!state_->synth || frames <= 0) return;
  state_->left.assign((size_t)frames, 0.0f);
  state_->right.assign((size_t)frames, 0.0f);
  fluid_synth_write_float(state_->synth, frames, state_->left.data(), 0, 1, state_->right.data(), 0, 1);
  if (fluid_player_t* player = state_->player) {
    int tick = fluid_player_get_current_tick(player);
    if (tick < state_->lastTick) ++state_->playsDone;
    state_->lastTick = tick;
    bool lastPlay = state_->plays > 0 && state_->playsDone >= state_->plays - 1;
    if (lastPlay && tick >= fluid_player_get_total_ticks(player)) state_->over = true;
  }
  for (int i = 0; i < frames; ++i) {
    stereo[2 * i] += state_->left[(size_t)i] * gain;
    stereo[2 * i + 1] += state_->right[(size_t)i] * gain;
  }
}
