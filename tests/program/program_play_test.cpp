// End to end: a work whose entry file is Program.QZS, played headless through the main loop's
// passes; the back buffer shows the program's texts at the steps it prints them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../render/render_fixture.h"
#include "app/main_loop.h"
#include "app/player.h"
#include "core/engine_records.h"
#include "core/engine_startup.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "play/movie.h"
#include "play/program.h"
#include "qzs_builder.h"
#include "render/immediate_draw.h"

namespace {

class ProgramPlay : public EngineFrame {
 protected:
  void SetUp() override {
    EngineStartup();
    EngineFrame::SetUp();
    char pattern[] = "/tmp/qz_program_play_XXXXXX";
    folder_ = mkdtemp(pattern);
    windows_ = folder_;
    for (char& c : windows_)
      if (c == '/') c = '\\';
    GetCurrentDirectoryA(sizeof previous_, previous_);
  }
  void TearDown() override {
    ProgramFreeState();
    EngineFrame::TearDown();
    EngineShutdown();
    SetCurrentDirectoryA(previous_);
    std::string command = "rm -rf " + folder_;
    std::system(command.c_str());
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Pixels brighter than the grey background inside a box of the virtual screen.
  int Ink(int x, int y, int w, int h) const {
    const int left = static_cast<int>(x * g_virtualScreenScale.x), top = static_cast<int>(y * g_virtualScreenScale.y);
    const int right = static_cast<int>((x + w) * g_virtualScreenScale.x), bottom = static_cast<int>((y + h) * g_virtualScreenScale.y);
    int ink = 0;
    for (int py = top; py < bottom && py < height; ++py)
      for (int px = left; px < right && px < width; ++px) ink += Pixel(px, py).r > 200 ? 1 : 0;
    return ink;
  }

  std::string folder_, windows_;
  char previous_[512] = "";
};

QzsLine Counted(QzsLine line, int n, int variable) { return Ref(std::move(line), n, variable); }

TEST_F(ProgramPlay, TextsModelAndCounterThroughTheMainLoop) {
  // The model file, written by the engine's own writer.
  const int32_t slot = AllocModelSlot();
  ASSERT_GE(slot, 0);
  SizeMotions(GetModel(slot), 2);
  ASSERT_TRUE(WriteQzpModel(GetModel(slot), (windows_ + "\\Box.qzp").c_str()));
  DestroyAllModels();

  // Shows "FIRST" in steps 1 to 5 while variable 0 counts the steps; once it reaches 5, "SECOND"
  // follows in the same step and in every later one.
  Write("Program.QZS", BuildMain({
                           Line(9, {0, -1}, "Box.qzp"),                             // 0
                           Line(14, {0, 0, 1}),                                     // 1 motion 1
                           Line(15, {0, 0, 2}),                                     // 2 render type 2
                           Line(6, {100, 100}, "FIRST"),                            // 3
                           Counted(Counted(Line(4, {0, 0, 0, 1, 1}), 0, 0), 2, 0),  // 4 variable 0 + 1
                           Counted(Line(5, {0, 0, 2, 5, 8}), 1, 0),                 // 5 below 5: on, else line 8
                           Line(22),                                                // 6
                           Line(21, {0, 3, 0}),                                     // 7 back to line 3
                           Line(6, {100, 400}, "SECOND"),                           // 8
                           Line(22),                                                // 9
                           Line(21, {0, 8, 0}),                                     // 10 back to line 8
                       }));
  FakeClock fake;
  ScopedClockSource scope(&fake);
  MainLoopClock clock = StartMainLoopClock();
  // The loader thread's 1 ms polls advance the fake clock too, so time-based stepping would run a
  // varying number of steps per pass: without it every pass runs exactly one step.
  g_engineScene.timing.timeBasedStepping = 0;
  g_engineScene.timing.speedFactor = 1;
  g_player.playMode = kPlayNothing;
  fake.AdvanceSeconds(1 / 60.0);
  RunActivePass(clock);  // the framework timer's first frame has no elapsed time and draws nothing

  ASSERT_TRUE(SetCurrentDirectoryA(windows_.c_str()));
  g_moviePlayState = kMovieNone;
  ChooseEntryFile();
  ASSERT_EQ(g_player.playMode, kPlayProgram);
  ASSERT_NE(GetProgramState(), nullptr);
  g_engineMain.fadeLevel = 1;  // no fade over the texts
  g_engineMain.fadeSpeed = 0;

  int steps = 0;
  for (int pass = 0; pass < 8; ++pass) {
    fake.AdvanceSeconds(1 / 60.0);
    const int first = steps + 1;
    steps += RunActivePass(clock);
    ReadBack();
    // The texts of every step of this pass are drawn in its frame.
    const bool expectFirst = first <= 5, expectSecond = steps >= 5;  // step 5 prints both
    SCOPED_TRACE("steps " + std::to_string(first) + " to " + std::to_string(steps));
    EXPECT_EQ(Ink(100, 100, 120, 30) > 20, expectFirst);
    EXPECT_EQ(Ink(100, 400, 160, 30) > 20, expectSecond);
    EXPECT_EQ(GetProgramState()->variableValue[0], static_cast<float>(steps < 5 ? steps : 5));
  }
  EXPECT_EQ(steps, 8);
  ASSERT_EQ(GetModelCount(), 1);
  EXPECT_TRUE(IsModelLoaded(0));
  EXPECT_TRUE(IsModelActive(GetModel(0)));  // the main loop marked the loaded slot ready
  EXPECT_EQ(GetModel(0)->renderType, 2);
  EXPECT_EQ(GetModel(0)->motionCount, 2);
  EXPECT_EQ(GetProgramState()->active, 1);
  EXPECT_EQ(GetProgramState()->currentLine, 10);
}

}  // namespace
