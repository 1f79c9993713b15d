/*
 * Checks the Win32-style thread calls with two real threads that add to one counter under a
 * critical section, from creation through priority, wait and exit code to closing the handles. A
 * second test covers the current thread's pseudo handle, which takes a priority but is refused by
 * close, wait and exit code.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win/threads.h"

namespace {

struct Shared {
  CRITICAL_SECTION lock;
  int counter = 0;
  std::atomic<bool> go{false};
};

DWORD AddMany(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  // Both threads spin here until go is set, so the STILL_ACTIVE and WAIT_TIMEOUT checks cannot
  // race with their end.
  while (!shared->go) {}
  for (int i = 0; i < 100000; ++i) {
    CriticalSectionLock hold(&shared->lock);
    EnterCriticalSection(&shared->lock);  // recursive, as a critical section is
    ++shared->counter;
    LeaveCriticalSection(&shared->lock);
  }
  return 7;
}

TEST(Threads, CriticalSectionSerialisesAndThreadsReportExitCodes) {
  Shared shared;
  InitializeCriticalSection(&shared.lock);
  DWORD id = 0;
  HANDLE a = CreateThread(nullptr, 0, AddMany, &shared, 0, &id);
  HANDLE b = CreateThread(nullptr, 0, AddMany, &shared, 0, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(SetThreadPriority(a, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(a), THREAD_PRIORITY_BELOW_NORMAL);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(a, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  shared.go = true;
  EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(a, &code));
  EXPECT_EQ(code, 7u);
  // The counter is a plain int, so 2 * 100000 is reached reliably only if the increments never
  // overlap.
  EXPECT_EQ(shared.counter, 200000);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  DeleteCriticalSection(&shared.lock);
}

TEST(Threads, PseudoHandlesAreNeverClosedOrWaitedOn) {
  EXPECT_FALSE(CloseHandle(GetCurrentThread()));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_FAILED);
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

}  // namespace
