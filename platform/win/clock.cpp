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

// Never destroyed: a thread still polling at exit (the loader) keeps a valid clock.
MonotonicClock& Monotonic() {
  static MonotonicClock* const clock = new MonotonicClock;
  return *clock;
}
std::atomic<ClockSource*> g_source{nullptr};
// Calls under way on any thread, so that replacing the source can wait until none still runs on the
// previous one (a test's fake clock is destroyed right after it is uninstalled).
std::atomic<int> g_callsInFlight{0};

template <typename Call>
auto OnSource(Call call) {
  g_callsInFlight.fetch_add(1);
  ClockSource* source = g_source.load();
  auto result = call(source ? *source : static_cast<ClockSource&>(Monotonic()));
  g_callsInFlight.fetch_sub(1);
  return result;
}

}  // namespace

void SetClockSource(ClockSource* source) {
  g_source.store(source);
  while (g_callsInFlight.load() != 0) std::this_thread::yield();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = OnSource([](ClockSource& clock) { return clock.NowNanoseconds(); });
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

DWORD timeGetTime() {
  return static_cast<DWORD>(OnSource([](ClockSource& clock) { return clock.NowNanoseconds(); }) / 1000000LL);
}
DWORD GetTickCount() { return timeGetTime(); }
void Sleep(DWORD milliseconds) {
  OnSource([milliseconds](ClockSource& clock) {
    clock.SleepMilliseconds(milliseconds);
    return 0;
  });
}
UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
