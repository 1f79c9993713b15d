#include "platform/win/clock.h"

#include <chrono>
#include <thread>

namespace {

class MonotonicClock : public ClockSource {
 public:
  int64_t NowNanoseconds() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void SleepMilliseconds(DWORD milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

MonotonicClock g_monotonic;
std::atomic<ClockSource*> g_source{&g_monotonic};

}  // namespace

void SetClockSource(ClockSource* source) { g_source.store(source ? source : &g_monotonic); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = g_source.load()->NowNanoseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

DWORD timeGetTime() { return static_cast<DWORD>(g_source.load()->NowNanoseconds() / 1000000LL); }
DWORD GetTickCount() { return timeGetTime(); }
void Sleep(DWORD milliseconds) { g_source.load()->SleepMilliseconds(milliseconds); }
UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
