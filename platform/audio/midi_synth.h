// Inside the platform layer only: a General MIDI synthesizer playing one Standard MIDI File, rendered
// on request by whoever mixes it (the music performance, a media window).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The General MIDI SoundFont to use: the largest one installed in the usual folders, empty when none.
std::string FindGmSoundFont();

// A Standard MIDI File as it stands, or the one inside a RIFF "RMID" file; false for anything else.
bool ExtractStandardMidi(const std::vector<uint8_t>& file, std::vector<uint8_t>* smf);

struct MidiSynthState;

class MidiSynth {
 public:
  MidiSynth();
  ~MidiSynth();
  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  bool Open();                                             // loads the SoundFont; false when none
  bool Start(const std::vector<uint8_t>& smf, int plays);  // plays < 0: for ever; silences what sounds
  bool PlayAgain(const std::vector<uint8_t>& smf, int plays);  // the same, and what sounds rings on
  void Stop();                                             // silences every voice at once
  bool Ended() const;       // the last play has reached its last tick (or nothing was started)
  bool Playing() const;     // not ended, or the notes of the last play still ring out
  double SecondsToEnd() const;  // until the last play's last tick; huge while more plays follow
  double BeatsPerMinute() const;                           // of the playing file; 120 otherwise
  void RenderAdd(float* stereo, int frames, float gain);   // adds the next frames at the mix rate

 private:
  MidiSynthState* state_;
};
