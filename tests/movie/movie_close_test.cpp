// A close that arrives while a movie's model load pumps messages: the device is released only
// after the wait, the rest of the load gives up at once, and the quit carries exit code 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/clock.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "platform/win/threads.h"
#include "platform/win/window.h"
#include "play/movie.h"
#include "qzv_builder.h"
#include "render_fixture.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

std::atomic<int> g_requests{0};
std::atomic<bool> g_deviceGoneDuringLoad{false};

// The loader's test hook: each request waits, and notes whether the device was still there.
void SlowRequest() {
  ++g_requests;
  Sleep(300);
  if (!g_framework.device) g_deviceGoneDuringLoad = true;
}

class MovieClose : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
    StartLoader();
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder_.Windows().c_str());
  }
  void TearDown() override {
    SetLoaderRequestHook(nullptr);
    ClearSynchronousLoadRefusal();
    MovieUnload();
    g_moviePlayState = kMovieNone;
    EngineFrame::TearDown();
    ShutdownLoader();
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
  TempFolder folder_;
};

TEST_F(MovieClose, ACloseDuringTheLoadWaitsForItAndTheRestGivesUp) {
  ASSERT_TRUE(IsLoaderRunning());
  Model3* model = GetModel(AllocModelSlot());
  ASSERT_TRUE(WriteQzpModel(model, (folder_.Windows() + "\\m.qzp").c_str()));
  DestroyAllModels();
  QzvBytes b;
  b.Header(2010000, 100, 3);
  for (int t = 0; t < 3; ++t) b.Track("m", 1, 4).KeyHead(true, 0, 1, 0).Full17(0);
  for (int t = 0; t < 3; ++t) b.Text("").Text("m.qzp").Text("").I32(0);
  b.I32(0).I32(0).I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
  folder_.Write("Movie.QZV", std::string(b.bytes.begin(), b.bytes.end()));
  SetCurrentHostFolder(folder_.Host());

  g_requests = 0;
  g_deviceGoneDuringLoad = false;
  SetLoaderRequestHook(SlowRequest);
  HWND window = g_framework.window;
  // The desktop's close, then Escape: both are taken from the queue inside the first model's wait.
  PostMessageA(window, WM_CLOSE, 0, 0);
  PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0);
  EXPECT_TRUE(MovieLoad("Movie.QZV"));

  EXPECT_FALSE(g_deviceGoneDuringLoad);
  EXPECT_EQ(g_requests, 1);                    // the later tracks gave up at once
  EXPECT_EQ(g_framework.device, nullptr);      // released after the wait
  EXPECT_FALSE(IsWindow(window));
  EXPECT_GE(GetMovieTrack(0)->modelSlot, 0);
  EXPECT_EQ(GetMovieTrack(1)->modelSlot, -1);
  EXPECT_EQ(GetMovieTrack(2)->modelSlot, -1);
  EXPECT_TRUE(AreSynchronousLoadsRefused());
  MSG msg{};
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(msg.wParam, 0u);  // the player's exit code
    }
  EXPECT_TRUE(quit);
}

}  // namespace
