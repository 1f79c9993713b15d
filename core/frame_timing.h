// Frame timing services shared by the main loop and every loader: the reset request, the key
// edge step, the skip flag and the accessors of the timing block.
#pragma once
#include <atomic>
#include <cstdint>

void TimerResetRequest();          // the next main-loop pass restarts timing with a zero delta
void KeyEdgeStep();                // 1 (pressed) becomes 2 (held), 3 (released) becomes 0
void SetSkipFlag(int32_t value);
int32_t GetSkipFlag();
bool IsStepAllowed();              // true while the skip flag is 0

void SetStepsPerSecond(int32_t steps);
int32_t GetStepsPerSecond();
void SetTimeBasedStepping(uint8_t on);
uint8_t GetTimeBasedStepping();
void SetStepSpeed(float speed);
float GetStepSpeed();
void SetTimingSpareByte(uint8_t value);
uint8_t GetTimingSpareByte();
double GetUpdateTime();
double GetRenderTime();

// The frames-per-second count of RenderStep: frames counted in the current one-second window.
struct FrameRateCounter {
  float framesPerSecond = 0;
  int32_t framesPerSecondInt = 0;
  std::atomic<int32_t> framesInWindow{0};  // read by the worker threads
  float windowStart = 0;  // seconds of the millisecond clock
};
extern FrameRateCounter g_frameRate;
int32_t GetFramesPerSecond();

// Splits elapsed milliseconds into whole 1/60 s periods: returns their number and leaves the
// remainder in the value. The first call only notes the millisecond clock.
int32_t CountFramePeriods(double* milliseconds);
void NoteFramePeriodsElapsed();    // after each frame: store the elapsed milliseconds, clear the note
