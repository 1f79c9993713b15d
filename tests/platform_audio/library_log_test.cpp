// FFmpeg's and FluidSynth's own messages, from warnings up, reach stderr through the log's copy, one
// line each and marked with the library's name; their chatter does not.
#include <gtest/gtest.h>

#include <fluidsynth.h>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"
#include "platform/win/log_echo.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

TEST(LibraryLogTest, FfmpegWarningsAndErrorsAreLinesOfTheLog) {
  AudioUsePullBackend(true);
  AudioTempFolder folder;
  MediaStream stream;  // the first use of FFmpeg routes its messages
  ASSERT_TRUE(stream.Open(folder.Write("tone.wav", WaveFile16(std::vector<float>(100, 0.5f), 1, kMixRate))));
  FlushLogEcho();
  ::testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_WARNING, "stream %d: %s\n", 1, "odd header");
  av_log(nullptr, AV_LOG_ERROR, "an error ");
  av_log(nullptr, AV_LOG_ERROR, "told in pieces\n");
  av_log(nullptr, AV_LOG_INFO, "chatter\n");
  av_log(nullptr, AV_LOG_VERBOSE, "more chatter\n");
  av_log(nullptr, AV_LOG_WARNING, "stream %d: %s\n", 1, "odd header");
  av_log(nullptr, AV_LOG_FATAL, "fatal\n");
  FlushLogEcho();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[FFmpeg] stream 1: odd header\n[FFmpeg] an error told in pieces\n[FFmpeg] stream 1: odd header\n"
            "[FFmpeg] fatal\n");
}

TEST(LibraryLogTest, FluidSynthWarningsAndErrorsAreLinesOfTheLog) {
  if (FindGmSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  MidiSynth synth;
  ASSERT_TRUE(synth.Open());  // the first use of FluidSynth routes its messages
  FlushLogEcho();
  ::testing::internal::CaptureStderr();
  fluid_log(FLUID_WARN, "SoundFont %s", "odd");
  fluid_log(FLUID_INFO, "chatter");
  fluid_log(FLUID_DBG, "more chatter");
  fluid_log(FLUID_ERR, "cannot %s", "load");
  fluid_log(FLUID_ERR, "cannot %s", "load");
  FlushLogEcho();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[FluidSynth] SoundFont odd\n[FluidSynth] cannot load\n(repeated 1 times)\n");
}

}  // namespace
