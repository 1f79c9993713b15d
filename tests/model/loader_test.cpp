#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/player.h"
#include "core/device_state.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model_test_env.h"
#include "platform/win/clock.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "qzp_builder.h"

namespace {

// The main thread's side of a background load: pump messages, mark finished slots ready.
// Bounded, so a broken loader fails the test instead of hanging it.
template <typename Done>
bool PumpUntil(Done done) {
  for (int pass = 0; pass < 20000; ++pass) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MarkLoadedModelsReady();
    if (done()) return true;
    Sleep(1);
  }
  return false;
}

void DrainQueue() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
}

class LoaderTest : public ModelEngineTest {
 protected:
  void SetUp() override {
    ModelEngineTest::SetUp();
    fixture_ = BuildQzpFixture(2020000);
    windowsFile_ = WriteFile("m.qzp", fixture_);
    EnterFolder();
  }
  void TearDown() override {
    LeaveFolder();
    DrainQueue();
    ModelEngineTest::TearDown();
  }
  std::vector<uint8_t> fixture_;
  std::string windowsFile_;
};

TEST_F(LoaderTest, FiftyQueuedLoadsAllBecomeReadyWhileTheMainThreadPumps) {
  ASSERT_TRUE(IsLoaderRunning());
  std::vector<int32_t> slots;
  for (int i = 0; i < 50; ++i) {
    int32_t slot = RequestModelLoad(windowsFolder_.c_str(), "m.qzp");
    ASSERT_EQ(slot, i);
    slots.push_back(slot);
    if (i % 10 == 0) MarkLoadedModelsReady();  // the main loop runs while loads go on
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (int32_t s : slots)
      if (!IsModelActive(GetModel(s))) return false;
    return GetLoadQueueSize() == 0;
  }));
  EXPECT_EQ(GetModelCount(), 50);
  for (int32_t s : slots) {
    Model3* m = GetModel(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->slotIndex, s);
    EXPECT_EQ(m->positionCount, 4);
    EXPECT_EQ(m->boneCount, 3);
    EXPECT_STREQ(m->file, "m.qzp");
    EXPECT_EQ(std::string(m->path), windowsFolder_ + "\\m.qzp");
    EXPECT_EQ(GetModelRuntime(s)->boneStates.size(), 3u);
    EXPECT_EQ(GetModelRuntime(s)->materialBuffers.size(), 2u);
  }
}

TEST_F(LoaderTest, MissingFileIsRefusedBeforeQueueing) {
  EXPECT_EQ(RequestModelLoad(windowsFolder_.c_str(), "missing.qzp"), -1);
  EXPECT_EQ(GetLoadQueueSize(), 0);
  ASSERT_NE(GetModel(0), nullptr);
  EXPECT_EQ(GetModel(0)->release.Load(), 1);
  SweepModels();
  EXPECT_EQ(GetModel(0), nullptr);
  EXPECT_EQ(LoadModelSync("missing.qzp"), -1);
}

TEST_F(LoaderTest, TwoSynchronousLoadsInARow) {
  int32_t a = LoadModelSync("m.qzp");
  ASSERT_EQ(a, 0);
  EXPECT_TRUE(IsModelLoaded(a));
  int32_t b = LoadModelSync("m.qzp");
  ASSERT_EQ(b, 1);
  EXPECT_TRUE(IsModelLoaded(b));
  EXPECT_EQ(GetModel(b)->positionCount, 4);
}

TEST_F(LoaderTest, SynchronousLoadOfABrokenFileReturnsMinusOne) {
  QzpOffsets at;
  std::vector<uint8_t> bytes = BuildQzpFixture(2020000, &at);
  Poke<int32_t>(bytes, at.materialCount, 300);
  WriteFile("broken.qzp", bytes);
  EXPECT_EQ(LoadModelSync("broken.qzp"), -1);
}

TEST_F(LoaderTest, QueuedRequestHoldsOffTheSweepAndTheStop) {
  ASSERT_EQ(AllocModelSlot(), 0);
  ReleaseModelSlot(0);
  {
    // Holding the lock keeps the loader from taking the request, so the queue stays non-empty.
    CriticalSectionLock held(&g_engineMain.loaderLock);
    ASSERT_TRUE(EnqueueLoadRequest(AllocModelSlot(), windowsFolder_.c_str(), "m.qzp"));
    EXPECT_EQ(GetLoadQueueSize(), 1);
    SweepModels();
    EXPECT_NE(GetModel(0), nullptr);  // kept while the queue holds a request
    StopLoaderThread();
    EXPECT_TRUE(IsLoaderRunning());   // refused: requests are queued
  }
  ASSERT_TRUE(PumpUntil([] { return GetLoadQueueSize() == 0; }));
  SweepModels();
  EXPECT_EQ(GetModel(0), nullptr);
  EXPECT_TRUE(IsModelLoaded(1));
}

TEST_F(LoaderTest, SecondStartIsRefused) {
  HANDLE thread = g_engineScene.loader.thread;
  EXPECT_FALSE(StartLoaderThread());
  EXPECT_EQ(g_engineScene.loader.thread, thread);
}

TEST_F(LoaderTest, ShutdownWithAQueueFinishesItAndLeavesNoThread) {
  for (int i = 0; i < 20; ++i) ASSERT_GE(RequestModelLoad(windowsFolder_.c_str(), "m.qzp"), 0);
  ShutdownLoader();
  EXPECT_EQ(GetLoadQueueSize(), 0);
  EXPECT_EQ(g_engineScene.loader.thread, nullptr);
  EXPECT_EQ(g_engineScene.loader.state, kLoaderEnded);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(IsModelLoaded(i)) << i;
  ShutdownLoader();  // a second shutdown has nothing left to do
}

// The window of these tests: the player's menu commands, and a close that ends the program.
LRESULT CALLBACK ClosingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MenuCommand(window, message, wParam, lParam);
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeClosingWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ClosingProc;
    wc.lpszClassName = "ModelLoaderTestWindow";
    registered = RegisterClassExA(&wc) != 0;
  }
  return CreateWindowExA(0, "ModelLoaderTestWindow", "loader", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST_F(LoaderTest, CloseDuringTheWaitStillEndsThePlayer) {
  HWND window = MakeClosingWindow();
  ASSERT_NE(window, nullptr);
  PostMessageA(window, WM_CLOSE, 0, 0);  // arrives while the load is waited for
  int32_t slot = LoadModelSync("m.qzp");
  EXPECT_EQ(slot, 0);  // the load itself goes on
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsSynchronousLoadPumping());
  MainLoop();  // returns at once: the quit was handed back
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PumpUntil([] { return GetLoadQueueSize() == 0; }));
}

TEST_F(LoaderTest, MenuCommandsAreDroppedWhileTheWaitPumps) {
  HWND window = MakeClosingWindow();
  ASSERT_NE(window, nullptr);
  ScriptedMessageBoxes boxes;
  boxes.Queue(IDNO);
  PostMessageA(window, WM_COMMAND, kCommandQuit, 0);
  ASSERT_EQ(LoadModelSync("m.qzp"), 0);
  EXPECT_TRUE(boxes.Shown().empty());  // the quit question was never asked
  SendMessageA(window, WM_COMMAND, kCommandQuit, 0);
  EXPECT_EQ(boxes.Shown().size(), 1u);  // outside the wait the command works
  DestroyWindow(window);
}

TEST_F(LoaderTest, InactiveWindowWaitWakesWhenTheLoadFinishes) {
  g_framework.active = 0;  // the wait sleeps in GetMessage: the loader's message ends it
  int32_t slot = LoadModelSync("m.qzp");
  ASSERT_EQ(slot, 0);
  EXPECT_TRUE(IsModelLoaded(slot));
}

class LoaderWithoutThread : public LoaderTest {
 protected:
  void SetUp() override {
    startLoader_ = false;
    LoaderTest::SetUp();
  }
};

TEST_F(LoaderWithoutThread, LoadsRunOnTheCallingThreadAndWaitsReturnAtOnce) {
  ASSERT_FALSE(IsLoaderRunning());
  int32_t slot = LoadModelSync("m.qzp");
  ASSERT_EQ(slot, 0);
  EXPECT_TRUE(IsModelLoaded(slot));
  g_framework.active = 0;  // an inactive window must not make the wait block for a message
  ASSERT_EQ(LoadModelSync("m.qzp"), 1);
  g_framework.active = 1;
  ASSERT_TRUE(EnqueueLoadRequest(AllocModelSlot(), windowsFolder_.c_str(), "m.qzp"));
  WaitForEmptyLoadQueue();  // nothing would ever empty the queue: returns at once
  DestroyAllModels();
  EXPECT_EQ(GetModelCount(), 0);
  ShutdownLoader();
  EXPECT_EQ(GetLoadQueueSize(), 0);
}

}  // namespace
