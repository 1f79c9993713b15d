#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_records.h"
#include "core/engine_startup.h"
#include "core/worker_thread_pool.h"

namespace {

TEST(Startup, BuildsInOrderAndTearsDownInReverse) {
  std::vector<std::string> trace;
  SetStartupTrace([&](const char* name, bool building) { trace.push_back((building ? "+" : "-") + std::string(name)); });
  EngineStartup();
  EXPECT_EQ(IndexCapacity, 260000);
  EXPECT_TRUE(g_engineMain.loaderLock.initialised);  // before any thread could use it
  ASSERT_EQ(WorkerCount(), 8);
  EngineShutdown();
  SetStartupTrace({});
  const std::vector<std::string> expected = {
      "+EngineSceneRecord", "+EngineMainRecord", "+MovieRecord", "+CapacityRecord", "+IndexCapacity",
      "+WaveSoundList",     "-WaveSoundList",    "-MovieRecord", "-EngineMainRecord", "-EngineSceneRecord",
  };
  EXPECT_EQ(trace, expected);
  EXPECT_FALSE(g_engineMain.loaderLock.initialised);  // deleted last
  EXPECT_EQ(WorkerCount(), 0);
}

TEST(WorkerPool, StopsEveryWorkerAndRefusesASecondStart) {
  CreateWorkerThreadPool();
  WorkerThread* worker = GetWorker(0);
  ASSERT_NE(worker, nullptr);
  StartWorker(worker, 0);
  HANDLE first = worker->thread;
  EXPECT_NE(first, nullptr);
  StartWorker(worker, 0);  // already has a thread: the first one keeps running
  EXPECT_EQ(worker->thread, first);
  EXPECT_EQ(worker->state.load(), kWorkerRunning);
  DestroyWorkerThreadPool();  // stops the running one and moves the idle ones to ended
  EXPECT_EQ(WorkerCount(), 0);
  DeleteCriticalSection(&g_engineMain.loaderLock);
}

}  // namespace
