// The log's stderr copy: a line repeated at once is written once and counted when a different line
// comes, at a flush (a message box's echo) or at exit; library lines carry the library's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/log_echo.h"

namespace {

struct EchoCase {
  const char* name;
  std::vector<std::string> lines;  // "!" flushes
  const char* stderrText;
};

class LogEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(LogEchoTest, RepeatsAreCountedOnce) {
  FlushLogEcho();
  ::testing::internal::CaptureStderr();
  for (const std::string& line : GetParam().lines) {
    if (line == "!") FlushLogEcho();
    else EchoLogLine(line.c_str());
  }
  FlushLogEcho();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().stderrText);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogEchoTest,
    ::testing::Values(
        EchoCase{"Distinct", {"a", "b", "a"}, "a\nb\na\n"},
        EchoCase{"RepeatedThenDifferent", {"load x", "load x", "load x", "load x", "next"},
                 "load x\n(repeated 3 times)\nnext\n"},
        EchoCase{"RepeatedOnce", {"x", "x", "y", "y"}, "x\n(repeated 1 times)\ny\n(repeated 1 times)\n"},
        EchoCase{"CountedAtAFlushThenWrittenAgain", {"x", "x", "!", "x", "x"},
                 "x\n(repeated 1 times)\nx\n(repeated 1 times)\n"},
        EchoCase{"NotRepeatedIsNotCounted", {"x", "!", "y"}, "x\ny\n"},
        EchoCase{"AnEmptyLineRepeats", {"", "", "z"}, "\n(repeated 1 times)\nz\n"}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

TEST(LogEchoLibraryTest, LibraryLinesAreMarkedAndCountedWithTheRest) {
  FlushLogEcho();
  ::testing::internal::CaptureStderr();
  EchoLibraryLine("FFmpeg", "[mp3 @ 0x1] invalid frame\n");
  EchoLibraryLine("FFmpeg", "[mp3 @ 0x1] invalid frame\n");
  EchoLibraryLine("FluidSynth", "");
  EchoLibraryLine("FluidSynth", "\n");
  EchoLogLine("engine line");
  FlushLogEcho();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[FFmpeg] [mp3 @ 0x1] invalid frame\n(repeated 1 times)\nengine line\n");
}

// The count of a line repeated last is written when the process exits.
TEST(LogEchoExitTest, TheLastCountIsWrittenAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EchoLogLine("last line");
        EchoLogLine("last line");
        EchoLogLine("last line");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "last line\n\\(repeated 2 times\\)\n$");
}

}  // namespace
