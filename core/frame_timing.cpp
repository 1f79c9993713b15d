/*
 * Keeps a little timing state of its own and fronts the timing block in g_engineScene, whose
 * setters store values as given. Period measuring works as a pair: CountFramePeriods notes the
 * clock, and NoteFramePeriodsElapsed later stores the time since then and clears the note.
 */
#include "core/frame_timing.h"

#include "core/engine_records.h"
#include "platform/win/clock.h"

namespace {
int32_t g_skipFlag = 0;
bool g_periodClockNoted = false;
DWORD g_periodClockStart = 0;
double g_periodElapsedMilliseconds = 0;  // stored after every frame; nothing in the player reads it
}  // namespace

FrameRateCounter g_frameRate;
int32_t GetFramesPerSecond() { return g_frameRate.framesPerSecondInt; }

void TimerResetRequest() { g_engineScene.timing.resetRequest = 1; }

void KeyEdgeStep() {
  // One call moves a key by one state at most; 0 and 2 stay as they are.
  for (int32_t& edge : g_engineMain.keyEdge) {
    if (edge == 1) edge = 2;
    else if (edge == 3) edge = 0;
  }
}

void SetSkipFlag(int32_t value) { g_skipFlag = value; }
int32_t GetSkipFlag() { return g_skipFlag; }
bool IsStepAllowed() { return g_skipFlag == 0; }

void SetStepsPerSecond(int32_t steps) { g_engineScene.timing.stepsPerSecond = steps; }
int32_t GetStepsPerSecond() { return g_engineScene.timing.stepsPerSecond; }
void SetTimeBasedStepping(uint8_t on) { g_engineScene.timing.timeBasedStepping = on; }
uint8_t GetTimeBasedStepping() { return g_engineScene.timing.timeBasedStepping; }
void SetStepSpeed(float speed) { g_engineScene.timing.speedFactor = speed; }
float GetStepSpeed() { return g_engineScene.timing.speedFactor; }
void SetTimingSpareByte(uint8_t value) { g_engineScene.timing.spareByte = value; }
uint8_t GetTimingSpareByte() { return g_engineScene.timing.spareByte; }
double GetUpdateTime() { return g_engineScene.timing.updateDuration; }
double GetRenderTime() { return g_engineScene.timing.renderDuration; }

int32_t CountFramePeriods(double* milliseconds) {
  // Further calls before the note is cleared keep the first start time.
  if (!g_periodClockNoted) {
    g_periodClockNoted = true;
    g_periodClockStart = timeGetTime();
  }
  int32_t periods = 0;
  constexpr double kPeriod = 16.666;
  // The body runs before the test, so at least one period is counted: 40.0 returns 2 and leaves
  // 6.668, while 10.0 returns 1 and leaves -6.666.
  do {
    *milliseconds -= kPeriod;
    ++periods;
  } while (*milliseconds >= kPeriod);
  return periods;
}

void NoteFramePeriodsElapsed() {
  // The subtraction is unsigned, so it stays right when the millisecond clock wraps to 0. Without
  // a note the previous value stays.
  if (g_periodClockNoted) g_periodElapsedMilliseconds = static_cast<double>(timeGetTime() - g_periodClockStart);
  g_periodClockNoted = false;
}
