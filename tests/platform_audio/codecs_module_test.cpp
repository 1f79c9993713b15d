// FFmpeg and FluidSynth come with the audio codecs module, which is opened by the first media stream
// or the first synthesizer that opens, not by the layer's start: a work without media or MIDI never
// loads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"

namespace {

bool Mapped(const char* library) {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, library) != nullptr;
  std::fclose(maps);
  return found;
}

// This test is the process's first use of the sound layer, as a player's start is.
TEST(AudioCodecsModule, OpensWithTheFirstMediaStreamAndNotBefore) {
  ASSERT_FALSE(Mapped("libqz_audio_codecs.so"));
  {
    MidiSynth synth;  // a music performance holds one from its start
    EXPECT_TRUE(synth.Ended());
    EXPECT_FALSE(synth.Playing());
    EXPECT_EQ(synth.BeatsPerMinute(), 120.0);
    synth.Stop();
  }
  EXPECT_FALSE(Mapped("libqz_audio_codecs.so")) << "a synthesizer that never opened loaded the module";
  MediaStream stream;
  EXPECT_TRUE(Mapped("libqz_audio_codecs.so"));
  EXPECT_FALSE(stream.Open("/nonexistent/file.wav"));
}

}  // namespace
