/*
 * Starts the whole engine on a Direct3D layer with test hooks and checks what start-up, resizing,
 * device loss, anti-aliasing, blending, projection and the device chooser leave behind. Screen
 * size, capabilities and injected failures are set before LibInit, because they steer how it
 * creates the window and the device. The tests then act through window messages or engine calls
 * and read the outcome from the global records, the device, the log and the collected message
 * boxes. Those records belong to the whole process, so a test that starts the engine in a loop
 * closes the window after each start, and the fixture clears up at the end.
 */
#include <gtest/gtest.h>

#include "drain_messages.h"
#include "tests/log_lines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/device_framework.h"
#include "app/display_options.h"
#include "app/lib_init.h"
#include "app/main_loop.h"
#include "app/player.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/clock.h"
#include "platform/win/device_dialog.h"
#include "platform/win/list_box.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "render/scene_light.h"

namespace {

// Starts the engine as the player does and closes it again; records message boxes and log lines.
class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    D3D9SetPresentPacing(false);
    // The answerer captures this, so TearDown must take it out before the fixture and its boxes
    // vector are destroyed. Answering with the first button lets a start-up that raises a box run
    // on without a user.
    SetMessageBoxAnswerer([this](HWND, const char* text, const char* caption, UINT type) {
      boxes.push_back(text);
      return MessageBoxFirstButton(type);
    });
    g_engineMain.executableFolder[0] = '\0';
    g_engineScene.logReady = 0;
    OpenLogWindow();
  }

  // The order matters: the window handle lives in g_framework, so the window is closed and its
  // messages are dispatched before the record is overwritten. A test whose start-up failed or
  // whose window has already closed has a null handle here and skips the close. The screen size
  // and the capabilities are put back as well, since they would otherwise shape the next test's
  // start.
  void TearDown() override {
    if (g_framework.window) SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
    DrainMessages();
    CloseLogWindow();
    SetMessageBoxAnswerer({});
    SetScreenSizeForTest(0, 0);
    D3D9ResetCaps();
    g_framework = FrameworkState{};
    g_deviceSettings = DeviceSettings{};
  }


  // Texts of the message boxes in the order they were raised; captions are not kept.
  std::vector<std::string> boxes;
};

TEST_F(EngineRun, LibInitRunsItsStepsInOrder) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  ASSERT_NE(g_framework.device, nullptr);
  EXPECT_TRUE(IsAppActive());
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeNormal);
  EXPECT_EQ(g_indexCapacity, 4 * g_vertexCapacity);
  EXPECT_EQ(g_engineMain.mainWindow, g_framework.window);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, 0.03f);
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1);
  std::string data = g_engineMain.dataFolder;
  EXPECT_EQ(data.substr(data.size() - 5), "\\Data");

  // The first five lines are compared by prefix only, as their tails vary with the machine;
  // rfind(text, 0) == 0 is true just when the line begins with the text. Lines counted from the
  // end are used for the closing entries, because the number of lines between is not fixed.
  std::vector<std::string> lines = LogLines();
  std::vector<std::string> starts = {"QZライブラリ 2022.0219", "モニター ", "ログファイルが使用できる状態になりました。",
                                     "*** ERROR *** ", "*** LoadError *** Data/System/tex_null.bmp"};
  ASSERT_GE(lines.size(), 10u);
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
  EXPECT_EQ(lines[3], "*** ERROR *** " + data + "\\System\\tex_null.bmp Loadできませんでした。");
  EXPECT_EQ(lines[5], g_engineMain.adapterDescription);
  // The window was sized for a menu bar that is attached later, so the client is taller for now.
  RECT client;
  GetClientRect(g_framework.window, &client);
  // The height is read from the window instead of being written as 720, so the check holds while
  // the client still has the extra menu bar height.
  EXPECT_EQ(lines[6], "WindowSize 1280×" + std::to_string(client.bottom));
  EXPECT_EQ(lines[7].rfind("アンチエイリアス ", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2], "QZ.LibInit() 初期化 終了");
  EXPECT_EQ(lines.back(), std::string(71, '-'));
  EXPECT_TRUE(boxes.empty());
}

// The device offers 4x multisampling on a hardware renderer only; the engine then logs its support
// and switches anti-aliasing on, or logs that it has none and leaves it off.
TEST_F(EngineRun, AntiAliasingFollowsTheRenderersFourSampleSupport) {
  struct Case {
    const char* renderer;
    const char* supportLine;
    const char* switchLine;
    uint8_t antiAlias;
    UINT samples;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "アンチエイリアス 未対応( 4 Sample )", "アンチエイリアス OFF", 0, 0},
      {"Test GPU", "アンチエイリアス 対応( 4 Sample )", "アンチエイリアス ON", 1, 4},
  };
  for (const Case& c : cases) {
    D3D9OverrideRendererName(c.renderer);
    ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
    std::vector<std::string> lines = LogLines();
    // The switch line must come directly after the support line, so the test finds the first and
    // looks at its neighbour. Both positions are asserted before they are dereferenced.
    auto at = std::find(lines.begin(), lines.end(), c.supportLine);
    ASSERT_NE(at, lines.end()) << c.renderer;
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), c.switchLine);
    EXPECT_EQ(g_engineMain.caps.fourSampleSupport, c.antiAlias);
    EXPECT_EQ(g_engineMain.antiAlias, c.antiAlias);
    EXPECT_EQ(g_framework.multiSampleType, c.samples);
    // The back buffer's own description shows what the device was really created with, apart from
    // what the engine noted in its record. GetBackBuffer adds a reference, which has to be
    // released or the surface would outlive the window's close.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(static_cast<UINT>(desc.MultiSampleType), c.samples);
    SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
    DrainMessages();
    // Empties the log list, so the next case searches only the lines of its own start.
    SendMessageA(LogListBox(), LB_RESETCONTENT, 0, 0);
  }
}

// The engine's depth wishes pick the depth format: without the stencil wish a format without
// stencil, so that clearing the depth each frame is a plain clear; with it a packed depth-stencil.
TEST_F(EngineRun, TheStencilWishDecidesThePackedDepthStencilFormat) {
  // Runs one full start for each value of the wish, which has to be set before LibInit because the
  // depth format is settled while the device is created. The format is checked twice, in the
  // chosen settings and on the surface the device really has. D24X8 leaves unused the 8 bits that
  // D24S8 gives to the stencil.
  for (uint8_t wish : {0, 1}) {
    g_capacity.stencilWish = wish;
    ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
    EXPECT_EQ(g_deviceSettings.windowedChoice.depthStencilFormat,
              static_cast<uint32_t>(wish ? D3DFMT_D24S8 : D3DFMT_D24X8));
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(g_framework.device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc{};
    depth->GetDesc(&desc);
    depth->Release();
    EXPECT_EQ(desc.Format, wish ? D3DFMT_D24S8 : D3DFMT_D24X8);
    SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
    DrainMessages();
  }
  // The fixture's TearDown does not touch g_capacity, so the wish is put back here for the tests
  // that follow.
  g_capacity.stencilWish = 0;
}

// Each side of the window is the smaller of the screen's side and 1280 by 720. A 1024 by 768
// screen gives min(1024, 1280) = 1024 and min(768, 720) = 720, while 1920 by 1080 is larger both
// ways and gives the full 1280 by 720.
TEST_F(EngineRun, WindowSizeFollowsTheScreen) {
  struct Case {
    int screenWidth, screenHeight, width, height;
  } cases[] = {{1024, 768, 1024, 720}, {1920, 1080, 1280, 720}};
  for (const Case& c : cases) {
    SetScreenSizeForTest(c.screenWidth, c.screenHeight);
    ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
    EXPECT_EQ(g_framework.createWidth, c.width);
    EXPECT_EQ(g_framework.createHeight, c.height);
    RECT client;
    GetClientRect(g_framework.window, &client);
    // Only the width is compared, because the client height still includes the room kept for the
    // menu bar.
    EXPECT_EQ(client.right, c.width);
    // SendMessage returns after the window procedure has finished, so the device and the Direct3D
    // object must already be gone here, without draining the queue.
    SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_framework.device, nullptr);
    EXPECT_EQ(g_framework.d3d, nullptr);
  }
}

// With blend matrices present the skinning level follows the vertex shader version: none gives 1,
// 1.1 gives 3, 2.0 gives 5 and 3.0 gives 6. Without blend matrices it is 0 whatever the shaders
// can do. The majors are the whole part of each version, so pixel shader 1.4 gives 1.
TEST_F(EngineRun, SkinningLevelAndShaderMajorsFromCapabilities) {
  struct Case {
    DWORD blendMatrices, vertexShader, pixelShader;
    int skinning, vsMajor, psMajor, antiAlias;
  } cases[] = {
      {0, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 0, 3, 3, 0},  // no blend matrices: no skinning, no AA
      {4, D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 5, 2, 2, 1},
      {4, D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0), 6, 3, 2, 1},
      {4, D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), 3, 1, 1, 1},
      {4, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    D3DCAPS9 caps = D3D9DefaultCaps(D3DDEVTYPE_HAL);
    caps.MaxVertexBlendMatrices = c.blendMatrices;
    caps.VertexShaderVersion = c.vertexShader;
    caps.PixelShaderVersion = c.pixelShader;
    D3D9OverrideCaps(D3DDEVTYPE_HAL, caps);
    // Cleared so that the value read after LibInit comes from this start and not from the case
    // before.
    g_engineMain.caps.fourSampleSupport = 0;
    ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
    EXPECT_EQ(g_engineMain.caps.skinningLevel, c.skinning) << c.vertexShader;
    EXPECT_EQ(g_engineMain.caps.vertexShaderMajor, c.vsMajor);
    EXPECT_EQ(g_engineMain.caps.pixelShaderMajor, c.psMajor);
    // Whether four samples are offered depends on the renderer the test runs on. The table's
    // anti-aliasing column therefore counts only when they are; otherwise the setting has to be 0
    // in every row.
    if (g_engineMain.caps.fourSampleSupport) EXPECT_EQ(g_engineMain.antiAlias, c.antiAlias);
    else EXPECT_EQ(g_engineMain.antiAlias, 0);
    SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
  }
}

TEST_F(EngineRun, ResizeResetsOnlyForAnotherClientSize) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  D3DMATRIX before;
  g_framework.device->GetTransform(D3DTS_PROJECTION, &before);
  RECT rect;
  GetWindowRect(g_framework.window, &rect);
  // Same size: nothing changes.
  SendMessageA(g_framework.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1280, 720));
  EXPECT_EQ(g_framework.backBufferWidth, 1280);
  // Narrower: the height rule follows, the device resets with the new client size.
  MoveWindow(g_framework.window, rect.left, rect.top, 800, 600, TRUE);
  // MoveWindow takes the outer size including the frame, so the expected back buffer size is read
  // from the client area and not taken as 800 by 600.
  RECT client;
  GetClientRect(g_framework.window, &client);
  EXPECT_EQ(g_framework.backBufferWidth, client.right);
  EXPECT_EQ(g_framework.backBufferHeight, client.bottom);
  D3DMATRIX after;
  g_framework.device->GetTransform(D3DTS_PROJECTION, &after);
  // A perspective projection divides its horizontal scale by the aspect ratio. A client of 800 by
  // 600 would have an aspect of 1.333, making m[0][0] three quarters of m[1][1]; a projection left
  // from the old size would fail this check.
  float aspect = static_cast<float>(client.right) / static_cast<float>(client.bottom);
  EXPECT_NEAR(after.m[0][0], after.m[1][1] / aspect, 1e-4f);
  EXPECT_TRUE(boxes.empty());
}

// Needs no device. The first fatal error raises a box and sets fatalErrorShown; the second returns
// its code without a box, so one failure that leads to others bothers the user once.
// ShowDeviceError hands back the code it was given, which lets a caller report and return in one
// statement.
TEST_F(EngineRun, SecondFatalErrorShowsNoBox) {
  g_framework.fatalErrorShown = 0;
  EXPECT_EQ(ShowDeviceError(kErrorResetFailed, kDeviceErrorFatal), kErrorResetFailed);
  EXPECT_EQ(ShowDeviceError(kErrorNoDirect3D, kDeviceErrorFatal), kErrorNoDirect3D);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Could not reset the Direct3D device.");
  g_framework.fatalErrorShown = 0;
  ShowDeviceError(E_FAIL, kDeviceErrorSwitchToReference);
  // An error code without a text of its own, here E_FAIL, opens with the generic sentence, and the
  // kind of error decides the ending.
  ASSERT_EQ(boxes.size(), 2u);
  const std::string ending = "but runs very slowly.";
  EXPECT_EQ(boxes[1].substr(boxes[1].size() - ending.size()), ending);
  EXPECT_EQ(boxes[1].rfind("Generic application error.", 0), 0u);
}

TEST_F(EngineRun, LostDeviceIsPolledAndResetThenDrawingResumes) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  FakeClock fake;
  // Locals are destroyed in reverse order, so the scope ends before the clock it points to. The
  // main loop clock is started only after the fake source is in place, so that its readings come
  // from one source.
  ScopedClockSource scope(&fake);
  MainLoopClock clock = StartMainLoopClock();
  // Recovery takes three passes: one that finds the device still lost, one that finds it ready and
  // resets it, and one that sees success, clears deviceLost and writes the log line. The injected
  // state stands for what the device answers when it is polled.
  g_framework.deviceLost = 1;
  D3D9InjectDeviceState(g_framework.device, D3DERR_DEVICELOST);
  fake.AdvanceSeconds(0.02);
  RunActivePass(clock);
  EXPECT_EQ(g_framework.deviceLost, 1);  // still lost: no frame
  D3D9InjectDeviceState(g_framework.device, D3DERR_DEVICENOTRESET);
  fake.AdvanceSeconds(0.02);
  RunActivePass(clock);  // ready: reset
  fake.AdvanceSeconds(0.02);
  RunActivePass(clock);  // the reset device reports success and drawing resumes
  EXPECT_EQ(g_framework.deviceLost, 0);
  std::vector<std::string> lines = LogLines();
  EXPECT_EQ(lines.back(), "デバイスロストから復帰");
}

// SetFadeLevel compares its argument with the last value handed in, not with the stored level, and
// skips the store when they match. The memo starts at -1, so a first call with -1 changes nothing.
TEST(SceneLight, FadeMemoBlendModesAndToonUpVector) {
  ResetSceneLight();
  SetFadeLevel(-1.0f);  // equals the starting memo: nothing stored
  EXPECT_FLOAT_EQ(g_sceneLight.fadeLevel, 0.0f);
  SetFadeLevel(0.5f);
  EXPECT_FLOAT_EQ(g_sceneLight.fadeLevel, 0.5f);
  // Written behind the setter's back: if the next call stored 0.5 again, this 0.25 would be lost
  // and the check would fail.
  g_sceneLight.fadeLevel = 0.25f;
  SetFadeLevel(0.5f);  // same as the last one handed in: not stored again
  EXPECT_FLOAT_EQ(g_sceneLight.fadeLevel, 0.25f);
  EXPECT_TRUE(SetLightPosition(1, 2, 3));
  EXPECT_TRUE(SetLightColor(0.5f, 0.25f, 1));
  EXPECT_FLOAT_EQ(g_sceneLight.y, 2);
  EXPECT_FLOAT_EQ(g_sceneLight.g, 0.25f);
}

TEST_F(EngineRun, BlendModesAndToonStageOnTheDevice) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  IDirect3DDevice9* device = g_framework.device;
  // The order of the rows matters. Mode 7 comes right after mode 1 and expects the same states,
  // which shows that an unknown mode leaves the device as it was and does not fall back to mode 0.
  struct Case {
    int32_t mode;
    DWORD op, dest, src;
  } cases[] = {
      {1, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
      {7, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_SRCALPHA},  // unknown: the previous states stay
      {2, D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_SRCALPHA},
      {3, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
      {0, D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
  };
  for (const Case& c : cases) {
    SetBlendMode(c.mode);
    ApplyBlendMode();
    DWORD op = 0, dest = 0, src = 0;
    device->GetRenderState(D3DRS_BLENDOP, &op);
    device->GetRenderState(D3DRS_DESTBLEND, &dest);
    device->GetRenderState(D3DRS_SRCBLEND, &src);
    EXPECT_EQ(op, c.op) << c.mode;
    EXPECT_EQ(dest, c.dest) << c.mode;
    EXPECT_EQ(src, c.src) << c.mode;
  }

  // A light straight above the origin would make the look-at degenerate with up (0, 1, 0); the
  // up vector (-10, 0, 0) keeps the matrix finite.
  SetLightPosition(0, 10, 0);
  SetupToonStage();
  D3DMATRIX m;
  device->GetTransform(D3DTS_TEXTURE1, &m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(m.m[i][j]));
  DWORD index = 0, flags = 0;
  device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &index);
  device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
  EXPECT_EQ(index, static_cast<DWORD>(D3DTSS_TCI_CAMERASPACENORMAL));
  EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT2));
  // Worked by hand: (0, 0, 1) x view = (-1, 0, 0), then the rotation, the 0.49 scale and the shift.
  float u = 0 * m.m[0][0] + 0 * m.m[1][0] + 1 * m.m[2][0] + m.m[3][0];
  float v = 0 * m.m[0][1] + 0 * m.m[1][1] + 1 * m.m[2][1] + m.m[3][1];
  // The component at -1 becomes 0.5 - 0.49 = 0.01 and the one at 0 becomes 0.5, so a unit normal
  // stays just inside the texture's 0 to 1 range.
  EXPECT_NEAR(u, 0.01f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
}

}  // namespace

namespace {

TEST_F(EngineRun, HardwareCreationFailingFallsBackToTheReferenceDevice) {
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_HAL, E_FAIL);
  bool started = QZ::LibInit(GetModuleHandleA(nullptr));
  // The injection is lifted before the first ASSERT, because a failed ASSERT leaves the test at
  // once and TearDown does not lift it.
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_HAL, D3D_OK);
  ASSERT_TRUE(started);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string ending = "but runs very slowly.";
  EXPECT_EQ(boxes[0].substr(boxes[0].size() - ending.size()), ending);
  EXPECT_EQ(g_deviceSettings.Current().deviceType, D3DDEVTYPE_REF);
  EXPECT_TRUE(g_deviceSettings.windowed);
  ASSERT_NE(g_framework.device, nullptr);
  // Asks the device itself how it was created, so the test does not rest on the settings record
  // alone.
  D3DDEVICE_CREATION_PARAMETERS creation;
  g_framework.device->GetCreationParameters(&creation);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  EXPECT_NE(creation.BehaviorFlags & D3DCREATE_MULTITHREADED, 0u);
}

TEST_F(EngineRun, NoDeviceAtAllFailsStartUpWithOneFatalBox) {
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_HAL, E_FAIL);
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_REF, E_FAIL);
  bool started = QZ::LibInit(GetModuleHandleA(nullptr));
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_HAL, D3D_OK);
  D3D9InjectCreateDeviceFailure(D3DDEVTYPE_REF, D3D_OK);
  EXPECT_FALSE(started);
  ASSERT_EQ(boxes.size(), 2u);  // the switch to the reference device, then the fatal error
  // A failed start has to undo everything, the window included. TearDown relies on the null handle
  // to skip its WM_CLOSE.
  EXPECT_EQ(g_framework.device, nullptr);
  EXPECT_EQ(g_framework.d3d, nullptr);
  EXPECT_EQ(g_framework.window, nullptr);
}

TEST_F(EngineRun, ResetFailureWhileResizingShowsOneFatalBoxAndCloses) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  // The handle is copied because the failed reset closes the window and clears the record, yet
  // IsWindow still needs the old value afterwards.
  HWND window = g_framework.window;
  RECT rect;
  GetWindowRect(window, &rect);
  D3D9InjectResetFailure(D3DERR_INVALIDCALL);
  MoveWindow(window, rect.left, rect.top, 900, 600, TRUE);
  D3D9InjectResetFailure(D3D_OK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Could not reset the Direct3D device.");
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(g_framework.device, nullptr);
  EXPECT_EQ(g_framework.d3d, nullptr);
  // The queue is read by hand because DrainMessages throws WM_QUIT away, and that message is what
  // has to be found here. The limit of 1000 ends the loop even if the queue keeps delivering
  // messages.
  MSG msg;
  bool quit = false;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    if (msg.message == WM_QUIT) quit = true;
  EXPECT_TRUE(quit);
}

TEST_F(EngineRun, AntiAliasingThatTheResetRefusesFallsBackToNone) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  // Set by hand so that SetAntiAlias gets as far as the reset on any renderer; without support it
  // would stay off and the refusal would never be tried.
  g_engineMain.caps.fourSampleSupport = 1;
  std::vector<std::string> before = LogLines();
  D3D9InjectResetFailure(D3DERR_INVALIDCALL);
  SetAntiAlias(1);
  D3D9InjectResetFailure(D3D_OK);
  // After a refused reset the setting, the sample count and the log all have to say off. If just
  // one of them kept the wish, the engine would believe in samples the device does not have.
  EXPECT_EQ(g_engineMain.antiAlias, 0);
  EXPECT_EQ(g_framework.multiSampleType, 0u);
  EXPECT_EQ(LogLines().back(), "アンチエイリアス OFF");
  SetAntiAlias(1);  // a device that accepts it
  EXPECT_EQ(g_engineMain.antiAlias, 1);
  EXPECT_EQ(g_framework.multiSampleType, 4u);
  EXPECT_EQ(LogLines().back(), "アンチエイリアス ON");
}

}  // namespace

namespace {

TEST_F(EngineRun, DeviceChooserCancelKeepsTheDeviceAndOkRebuildsIt) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  IDirect3DDevice9* before = g_framework.device;
  std::string caption;
  size_t deviceCount = 0;
  // Returning false stands for Cancel and true for OK. The caption and device count are copied out
  // here and checked after the dialog call has returned.
  SetDeviceChooserAnswerer([&](DeviceChooserDialog* dialog) {
    caption = dialog->caption;
    deviceCount = dialog->devices.size();
    return false;
  });
  EXPECT_EQ(ChooseDeviceDialog(), 0);
  EXPECT_EQ(caption, "解像度変更");
  EXPECT_EQ(deviceCount, 2u);  // the hardware and the reference device
  EXPECT_EQ(g_framework.device, before);

  SetDeviceChooserAnswerer([&](DeviceChooserDialog* dialog) {
    dialog->device = 1;  // the reference device, windowed
    dialog->windowed = true;
    return true;
  });
  // Command 40002 pauses the loop around the dialog.
  SendMessageA(g_framework.window, WM_COMMAND, 40002, 0);
  SetDeviceChooserAnswerer({});
  // The new device is recognised by its type and not by comparing pointers, since a rebuilt device
  // could be given the old address.
  ASSERT_NE(g_framework.device, nullptr);
  D3DDEVICE_CREATION_PARAMETERS creation;
  g_framework.device->GetCreationParameters(&creation);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  // The pause made around the dialog has to be matched by a resume, or the loop would stay
  // inactive.
  EXPECT_TRUE(IsAppActive());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

// The camera looks straight at the origin, so that point must land in the middle of the 1280 by
// 720 virtual screen: 1280 / 2 = 640 and 720 / 2 = 360. These are virtual units, independent of
// the real client height.
TEST_F(EngineRun, DefaultCameraTargetProjectsToTheVirtualScreenCentre) {
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  SetCameraEye(0, 0, -15);
  SetCameraTarget(0, 0, 0);
  D3DVECTOR screen;
  ProjectToScreen(&screen, 0, 0, 0);
  EXPECT_NEAR(screen.x, 640.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 360.0f, 1e-3f);
  ProjectToScreen(&screen, 1, 0, 0);  // right of the target lands right of the centre
  EXPECT_GT(screen.x, 640.0f);
  D3DMATRIX world;
  GetWorldMatrix(&world);
  EXPECT_FLOAT_EQ(world.m[0][0], 1.0f);  // the world transform is left at identity
  EXPECT_FLOAT_EQ(world.m[3][0], 0.0f);
}

}  // namespace
