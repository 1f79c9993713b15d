#include <gtest/gtest.h>

#include "platform/win/clock.h"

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
