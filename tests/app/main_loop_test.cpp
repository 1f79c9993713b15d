/*
 * Drives the main loop with a fake clock and checks how many steps each pass runs, how a timing
 * reset and a fade behave, and how key edges, frame periods and the pause count change. A test
 * advances the fake clock and then calls RunActivePass, which returns its number of steps. The
 * timing, fade and key state is global, so each test sets what it depends on first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/device_framework.h"
#include "app/main_loop.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "platform/win/clock.h"

namespace {

class MainLoopTiming : public ::testing::Test {
 protected:
  // The accumulator and fade are cleared as well as the timing, since a leftover fraction of a
  // step would shift the later counts. StartMainLoopClock comes last, after the state it is used
  // with has been reset.
  void SetUp() override {
    g_engineScene.timing = FrameTiming{};
    g_stepAccumulator = 0;
    g_engineMain.fadeLevel = 0;
    g_engineMain.fadeSpeed = 0;
    clock_ = StartMainLoopClock();
  }

  // Runs passes with the given time between them; returns the steps of each pass.
  std::vector<int> Run(const std::vector<double>& gaps) {
    // Each gap passes before its own pass, but its effect on the step count shows one pass later.
    std::vector<int> steps;
    for (double gap : gaps) {
      fake_.AdvanceSeconds(gap);
      steps.push_back(RunActivePass(clock_));
    }
    return steps;
  }

  // Members are built in the order they are declared, so the fake clock has to stand before the
  // scope that takes its address.
  FakeClock fake_;
  ScopedClockSource scope_{&fake_};
  MainLoopClock clock_;
};

// A step is 1/60 s, a time-based pass runs at least one step and at most 5. At 40 frames per
// second a delta of 0.025 s is worth 1.5 steps: 1 runs and 0.5 stays, then 0.5 + 1.5 = 2 run, and
// so on. Speed 2 makes that 3 steps, and 0.1 s at speed 2 is worth 12, cut to 5.
TEST_F(MainLoopTiming, StepsPerPassFollowTheAccumulator) {
  struct Case {
    const char* name;
    float speed;
    uint8_t timeBased;
    std::vector<double> gaps;
    std::vector<int> expected;
  } cases[] = {
      // The first pass restarts timing (delta 0); each pass uses the delta measured by the previous one.
      {"stall of 2 s runs 5 steps and drops the rest", 1, 1, {0, 1 / 60.0, 2.0, 1 / 60.0}, {1, 1, 1, 5}},
      {"120 frames per second: one step per pass", 1, 1, {0, 1 / 120.0, 1 / 120.0, 1 / 120.0, 1 / 120.0}, {1, 1, 1, 1, 1}},
      {"40 frames per second alternates one and two", 1, 1, {0, 1 / 40.0, 1 / 40.0, 1 / 40.0, 1 / 40.0, 1 / 40.0}, {1, 1, 1, 2, 1, 2}},
      {"speed 2 doubles the steps of 40 frames per second", 2, 1, {0, 0.025, 0.025, 0.025}, {1, 1, 3, 3}},
      {"speed 2 is capped at 5", 2, 1, {0, 0.1, 0.1}, {1, 1, 5}},
      {"time-based off, speed 0.5: one step every pass", 0.5f, 0, {0, 1.0, 1.0, 1.0}, {1, 1, 1, 1}},
      {"time-based off, speed 3: three steps every pass", 3, 0, {0, 0, 0}, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    // All cases share one fixture, so its state is set up again before each one.
    SetUp();
    g_engineScene.timing.speedFactor = c.speed;
    g_engineScene.timing.timeBasedStepping = c.timeBased;
    EXPECT_EQ(Run(c.gaps), c.expected) << c.name;
  }
}

TEST_F(MainLoopTiming, ResetRequestGivesOneZeroDeltaPass) {
  Run({0, 1 / 60.0, 1 / 60.0});
  fake_.AdvanceSeconds(3.0);  // a long load...
  TimerResetRequest();        // ...that asked for a fresh start
  // Without the request this pass would measure the 3 s load and the next one would run 5 steps to
  // catch up. With it the measured delta is 0, so both passes run one step.
  EXPECT_EQ(RunActivePass(clock_), 1);
  EXPECT_EQ(g_engineScene.timing.resetRequest, 0);
  EXPECT_DOUBLE_EQ(g_engineScene.timing.delta, 0.0);
  fake_.AdvanceSeconds(1 / 60.0);
  EXPECT_EQ(RunActivePass(clock_), 1);
}

TEST_F(MainLoopTiming, FadeReachesOneAfter34StepsAndStops) {
  g_engineMain.fadeSpeed = 0.03f;
  g_engineScene.timing.timeBasedStepping = 0;  // one step per pass
  // 33 steps of 0.03 reach 0.99, still below 1; the 34th would give 1.02, which is held at 1 and
  // clears the speed.
  for (int i = 0; i < 33; ++i) RunActivePass(clock_);
  EXPECT_LT(g_engineMain.fadeLevel, 1.0f);
  RunActivePass(clock_);
  EXPECT_FLOAT_EQ(g_engineMain.fadeLevel, 1.0f);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, 0.0f);
  // Down from 1 the level is 0.5 and then 0 after two passes; the third shows that it does not go
  // below 0.
  g_engineMain.fadeSpeed = -0.5f;
  RunActivePass(clock_);
  RunActivePass(clock_);
  RunActivePass(clock_);
  EXPECT_FLOAT_EQ(g_engineMain.fadeLevel, 0.0f);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, 0.0f);
}

// The edge values 1 and 3 last a single step, becoming 2 and 0, while 2 and 0 stay as they are
// until something else changes them.
TEST(KeyEdge, StepTurnsPressedIntoHeldAndReleasedIntoUp) {
  g_engineMain.keyEdge['A'] = 1;
  g_engineMain.keyEdge['B'] = 2;
  g_engineMain.keyEdge['C'] = 3;
  g_engineMain.keyEdge['D'] = 0;
  KeyEdgeStep();
  EXPECT_EQ(g_engineMain.keyEdge['A'], 2);
  EXPECT_EQ(g_engineMain.keyEdge['B'], 2);
  EXPECT_EQ(g_engineMain.keyEdge['C'], 0);
  EXPECT_EQ(g_engineMain.keyEdge['D'], 0);
}

TEST(FramePeriods, SplitsMillisecondsIntoSixtiethsOfASecond) {
  double ms = 50.0;
  // Three periods of 16.666 ms make 49.998, so 0.002 ms is left in the variable for the caller to
  // carry on.
  EXPECT_EQ(CountFramePeriods(&ms), 3);
  EXPECT_NEAR(ms, 50.0 - 3 * 16.666, 1e-9);
  ms = 10.0;  // subtracted once, whatever the value
  EXPECT_EQ(CountFramePeriods(&ms), 1);
  NoteFramePeriodsElapsed();
}

// Pauses are counted: two raise the count to 2, and the loop is active again only when the second
// resume brings it back to 0.
TEST(SuspendLoop, PausingTwiceAndResumingOnceStaysInactive) {
  g_framework.pauseCount = 0;
  g_framework.frameMoving = 0;
  SuspendLoop(true);
  SuspendLoop(true);
  SuspendLoop(false);
  EXPECT_FALSE(IsAppActive());
  SuspendLoop(false);
  EXPECT_TRUE(IsAppActive());
}

}  // namespace
