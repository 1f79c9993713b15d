#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/map2.h"
#include "content/picture_layout.h"
#include "core/engine_records.h"
#include "core/engine_startup.h"
#include "core/worker_thread_pool.h"

namespace {

TEST(Startup, BuildsInOrderAndTearsDownInReverse) {
  std::vector<std::string> trace;
  SetStartupTrace([&](const char* name, bool building) { trace.push_back((building ? "+" : "-") + std::string(name)); });
  EngineStartup();
  EXPECT_EQ(g_indexCapacity, 260000);
  EXPECT_TRUE(g_engineMain.loaderLock.initialised);  // before any thread could use it
  ASSERT_EQ(WorkerCount(), 8);
  EXPECT_EQ(g_pictureLayout.slot, -1);
  EXPECT_EQ(g_pictureLayout.version, 2012000);
  AddLayoutCell(GetPictureLayout(NewPictureLayoutSlot()), 0, 1, 2, 3);
  NewMap2();
  EngineShutdown();
  EXPECT_EQ(PictureLayoutCount(), 0);  // the scene record clears every layout
  EXPECT_EQ(GetMap2(), nullptr);       // and frees the tile map
  SetStartupTrace({});
  const std::vector<std::string> expected = {
      "+EngineSceneRecord", "+EngineMainRecord", "+PictureLayout",    "+MovieRecord",
      "+CapacityRecord",    "+g_indexCapacity",    "+WaveSoundList",    "-WaveSoundList",
      "-MovieRecord",       "-PictureLayout",    "-EngineMainRecord", "-EngineSceneRecord",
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
