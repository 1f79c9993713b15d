#include <gtest/gtest.h>

#include "platform/win/clock.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(Clock, FakeClockDrivesEveryClockCall) {
  FakeClock fake;
  ScopedClockSource scope(&fake);
  LARGE_INTEGER frequency, start, end;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&start));
  DWORD ms0 = timeGetTime();
  fake.AdvanceSeconds(2.5);
  Sleep(500);  // advances the fake clock instead of waiting
  ASSERT_TRUE(QueryPerformanceCounter(&end));
  EXPECT_DOUBLE_EQ(static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart), 3.0);
  EXPECT_EQ(timeGetTime() - ms0, 3000u);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
}

TEST(Clock, RealClockMovesForward) {
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  Sleep(2);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 2000000);
}

}  // namespace

// A thread polling the clock (as the loader does every 1 ms) while fake clocks are installed and
// destroyed: uninstalling waits for calls under way, so none runs on a destroyed clock (ASan).
TEST(Clock, UninstallingWaitsForCallsOnOtherThreads) {
  std::atomic<bool> stop{false};
  auto poll = [&] {
    while (!stop.load()) {
      Sleep(0);
      timeGetTime();
    }
  };
  std::thread pollers[3] = {std::thread(poll), std::thread(poll), std::thread(poll)};
  for (int i = 0; i < 20000; ++i) {
    auto fake = std::make_unique<FakeClock>();
    SetClockSource(fake.get());
    Sleep(1);
    SetClockSource(nullptr);
    fake.reset();
  }
  stop = true;
  for (std::thread& poller : pollers) poller.join();
}
