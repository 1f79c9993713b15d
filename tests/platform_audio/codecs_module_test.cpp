// FFmpeg and FluidSynth come with the audio codecs module, which is opened by the first media stream
// or the first synthesizer that opens, not by the layer's start: a work without media or MIDI never
// loads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// What a player's start sees, in a process that has not used the sound layer yet: a synthesizer
// that never opened leaves the module unloaded, the first media stream loads it. Returns the checks
// that failed, one a line; empty when all held.
std::string FirstUseFaults() {
  std::string faults;
  auto check = [&](bool held, const char* what) {
    if (!held) faults += std::string(what) + "\n";
  };
  check(!Mapped("libqz_audio_codecs.so"), "the module was loaded before the sound layer was used");
  {
    MidiSynth synth;  // a music performance holds one from its start
    check(synth.Ended(), "a synthesizer that never opened has not ended");
    check(!synth.Playing(), "a synthesizer that never opened plays");
    check(synth.BeatsPerMinute() == 120.0, "a synthesizer that never opened has a tempo other than 120");
    synth.Stop();
  }
  check(!Mapped("libqz_audio_codecs.so"), "a synthesizer that never opened loaded the module");
  MediaStream stream;
  check(Mapped("libqz_audio_codecs.so"), "the first media stream did not load the module");
  check(!stream.Open("/nonexistent/file.wav"), "a missing file opened");
  return faults;
}

// Once loaded, the module stays for the life of the process, and other tests of this program load
// it; so the checks run in a process of their own: the threadsafe style of a death test starts this
// program afresh for this test alone. Its error output names the checks that failed.
TEST(AudioCodecsModule, OpensWithTheFirstMediaStreamAndNotBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string faults = FirstUseFaults();
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
