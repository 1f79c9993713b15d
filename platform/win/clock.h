// Clocks and sleeping: the performance counter, the millisecond clock, Sleep and the timer period.
// All of them read one replaceable clock source, so tests can run the main loop on a fake clock.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/win/win_types.h"

#define TIMERR_NOERROR 0u

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);       // nanoseconds of the clock source
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // 1e9 counts per second
DWORD timeGetTime();                                       // milliseconds, wraps like a DWORD
DWORD GetTickCount();                                      // the same clock
void Sleep(DWORD milliseconds);
UINT timeBeginPeriod(UINT period);                         // accepted and ignored: Linux sleeps are fine-grained
UINT timeEndPeriod(UINT period);

// Where the time comes from. The default is the monotonic clock.
struct ClockSource {
  virtual ~ClockSource() = default;
  virtual int64_t NowNanoseconds() = 0;
  virtual void SleepMilliseconds(DWORD milliseconds) = 0;
};
void SetClockSource(ClockSource* source);  // null restores the monotonic clock

// A clock that moves only when told to; Sleep advances it instead of waiting.
class FakeClock : public ClockSource {
 public:
  int64_t NowNanoseconds() override { return now_.load(); }
  void SleepMilliseconds(DWORD milliseconds) override { Advance(milliseconds * 1000000LL); }
  void Advance(int64_t nanoseconds) { now_ += nanoseconds; }
  void AdvanceSeconds(double seconds) { Advance(static_cast<int64_t>(seconds * 1e9)); }

 private:
  std::atomic<int64_t> now_{1000000000LL};
};

// Installs a clock for one scope (tests).
class ScopedClockSource {
 public:
  explicit ScopedClockSource(ClockSource* source) { SetClockSource(source); }
  ~ScopedClockSource() { SetClockSource(nullptr); }
  ScopedClockSource(const ScopedClockSource&) = delete;
  ScopedClockSource& operator=(const ScopedClockSource&) = delete;
};
