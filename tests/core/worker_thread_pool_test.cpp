// The worker pool's threads against the frame counter the test drives; also run under TSan.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/worker_thread_pool.h"
#include "platform/win/clock.h"
#include "tests/log_lines.h"

namespace {

// Polls a condition that a worker thread makes true; false after ten seconds.
bool WaitFor(const std::function<bool()>& condition) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > 10000) return false;
    sched_yield();
  }
  return true;
}

// What must not happen needs a little time to show.
void Pause() { usleep(20000); }

class WorkerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engineMain.executableFolder[0] = '\0';  // log lines go to the list box only
    g_frameRate.framesInWindow = 0;
    OpenLogWindow();
    CreateWorkerThreadPool();
  }
  void TearDown() override {
    DestroyWorkerThreadPool();
    CloseLogWindow();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    g_frameRate.framesInWindow = 0;
  }
};

TEST_F(WorkerPool, CountsWhileTheFrameCounterRisesAndKeepsTheLastWindowWhenItFalls) {
  ASSERT_EQ(WorkerCount(), 8);
  WorkerThread* worker = GetWorker(0);
  g_frameRate.framesInWindow = 3;
  StartWorker(worker, 0);
  ASSERT_NE(worker->thread, nullptr);
  ASSERT_TRUE(WaitFor([&] { return worker->count.load() >= 1000; }));
  g_frameRate.framesInWindow = 40;  // more frames in the same window: the count goes on
  ASSERT_TRUE(WaitFor([&] { return worker->lastFrame.load() == 40 && worker->count.load() >= 2000; }));
  EXPECT_EQ(worker->lastCount.load(), 0);

  g_frameRate.framesInWindow = 0;  // a new window
  ASSERT_TRUE(WaitFor([&] { return worker->lastCount.load() != 0; }));
  EXPECT_GE(worker->lastCount.load(), 2000);

  g_frameRate.framesInWindow = 5;
  int32_t previous = worker->lastCount.load();
  ASSERT_TRUE(WaitFor([&] { return worker->lastFrame.load() == 5 && worker->count.load() >= 500; }));
  g_frameRate.framesInWindow = 2;  // below the last frame seen, 5
  ASSERT_TRUE(WaitFor([&] { return worker->lastCount.load() != previous; }));
  EXPECT_GE(worker->lastCount.load(), 500);

  SetWorkerKind(0, 200);  // changed while the worker reads it
  int32_t before = worker->count.load();
  ASSERT_TRUE(WaitFor([&] { return worker->count.load() > before + 100; }));
  EXPECT_EQ(worker->kind.load(), 200);
  EXPECT_EQ(GetWorker(8), nullptr);
  EXPECT_EQ(GetWorker(-1), nullptr);
}

TEST_F(WorkerPool, ASecondStartLogsAnErrorAndKeepsTheFirstThread) {
  WorkerThread* worker = GetWorker(0);
  StartWorker(worker, 0);
  HANDLE first = worker->thread;
  ASSERT_NE(first, nullptr);
  StartWorker(worker, 0);
  EXPECT_EQ(worker->thread, first);
  EXPECT_EQ(worker->state.load(), kWorkerRunning);
  int32_t count = worker->count.load();
  ASSERT_TRUE(WaitFor([&] { return worker->count.load() > count; }));  // still the one thread at work
  StopWorker(worker);
  EXPECT_EQ(worker->thread, nullptr);
  const std::vector<std::string> expected = {"スレッド 0 開始", "スレッド 0 開始", "*** ERROR *** 既にHANDLE作成済み",
                                             "スレッド 0 終了待ち", "スレッド 0 終了"};
  EXPECT_EQ(LogLines(), expected);
  StopWorker(worker);  // already ended: nothing
  EXPECT_EQ(LogLines().size(), expected.size());
}

TEST_F(WorkerPool, ASuspendedWorkerKeepsItsCountAndStopsAtOnce) {
  g_frameRate.framesInWindow = 1;
  WorkerThread* a = GetWorker(0);
  WorkerThread* b = GetWorker(1);
  StartWorker(a, 0);
  StartWorker(b, 1);
  ASSERT_TRUE(WaitFor([&] { return a->count.load() > 100 && b->count.load() > 100; }));
  SuspendAllWorkers();
  SuspendAllWorkers();
  ASSERT_TRUE(WaitFor([] { return ParkedWorkerCount() == 2; }));
  int32_t countA = a->count.load(), countB = b->count.load();
  Pause();
  EXPECT_EQ(a->count.load(), countA);
  EXPECT_EQ(b->count.load(), countB);

  ResumeAllWorkers();  // one of two suspensions lifted: still parked
  Pause();
  EXPECT_EQ(ParkedWorkerCount(), 2);
  EXPECT_EQ(a->count.load(), countA);
  ResumeAllWorkers();
  ASSERT_TRUE(WaitFor([&] { return a->count.load() > countA && b->count.load() > countB; }));
  ResumeAllWorkers();  // more resumes than suspensions change nothing
  SuspendAllWorkers();
  ASSERT_TRUE(WaitFor([] { return ParkedWorkerCount() == 2; }));

  StopWorker(a);  // released from its park, it ends
  EXPECT_EQ(a->state.load(), kWorkerEnded);
  EXPECT_EQ(a->thread, nullptr);
  EXPECT_EQ(ParkedWorkerCount(), 1);
  EXPECT_EQ(b->state.load(), kWorkerRunning);
}

TEST_F(WorkerPool, AWorkerStartedWithAnotherIndexWorksOnItsOwnRecord) {
  g_frameRate.framesInWindow = 1;
  WorkerThread* worker = GetWorker(2);
  StartWorker(worker, 5);
  StartWorker(GetWorker(3), 12);  // a number past the pool
  ASSERT_TRUE(WaitFor([&] { return worker->count.load() > 100 && GetWorker(3)->count.load() > 100; }));
  EXPECT_EQ(GetWorker(5)->count.load(), 0);
  ClearLogLines();
  StopWorker(worker);
  StopWorker(GetWorker(3));
  EXPECT_EQ(worker->state.load(), kWorkerEnded);
  const std::vector<std::string> expected = {"スレッド 5 終了待ち", "スレッド 5 終了", "スレッド 12 終了待ち",
                                             "スレッド 12 終了"};
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(WorkerPool, DestructionEndsEveryWorkerRunningParkedOrIdle) {
  g_frameRate.framesInWindow = 1;
  StartWorker(GetWorker(0), 0);
  StartWorker(GetWorker(4), 4);
  ASSERT_TRUE(WaitFor([] { return GetWorker(4)->count.load() > 0; }));
  SuspendAllWorkers();
  StartWorker(GetWorker(6), 6);  // started while suspended: parks at once
  ASSERT_TRUE(WaitFor([] { return ParkedWorkerCount() == 3; }));
  ClearLogLines();
  int32_t states[8] = {};
  DestroyWorkerThreadPool(states);
  EXPECT_EQ(WorkerCount(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(states[i], kWorkerEnded) << i;
  EXPECT_EQ(LogLines().size(), 16u);  // every worker: waiting, ended

  // With the log closed, as in the player, nothing is written.
  CloseLogWindow();
  CreateWorkerThreadPool();
  DestroyWorkerThreadPool(states);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(states[i], kWorkerEnded) << i;
}

}  // namespace
