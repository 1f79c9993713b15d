/*
 * Runs the engine's real start and shutdown around each rendering test and turns what was drawn
 * into pixels that can be compared. SetUp creates window and device with message boxes answered
 * automatically and a fixed screen size; TearDown closes the window and puts the shared globals
 * back. In between, ReadBack copies the back buffer, and Pixel and Ink read only that copy, so
 * they show nothing newer than the last ReadBack.
 */
#include "render_fixture.h"

#include <cmath>
#include <cstring>

#include "app/device_framework.h"
#include "app/display_options.h"
#include "app/lib_init.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "render/picture_store.h"
#include "render/scene_light.h"
#include "render/text_font.h"

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

namespace {
void Drain() {
  MSG msg;
  // The limit of 1000 ends the loop even if handlers keep posting new messages.
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    // The message is already removed from the queue, so skipping it lets the ones behind it still
    // be handled.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
}  // namespace

void EngineFrame::SetUp() {
  D3D9SetPresentPacing(false);
  // Installed before LibInit, so that a box shown during the start cannot wait for a user either.
  SetMessageBoxAnswerer([](HWND, const char*, const char*, UINT type) { return MessageBoxFirstButton(type); });
  SetScreenSizeForTest(1920, 1080);
  ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
  ASSERT_NE(g_framework.device, nullptr);
  SetAntiAlias(0);  // single-sample edges: a pixel is in or out by its centre
  CreateTextFont(1.0f);
  ResetSceneLight();
  g_sceneLight.fadeLevel = 1.0f;
  g_textQueue.clear();
  width = g_framework.backBufferWidth;
  height = g_framework.backBufferHeight;
}

void EngineFrame::TearDown() {
  // Textures are released while the device is still there, before the window closes and the
  // framework state is wiped.
  ReleaseAllPictures();
  g_textQueue.clear();
  if (g_framework.window) SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
  // Messages left by the closing are handled before the globals they may use are reset.
  Drain();
  SetMessageBoxAnswerer({});
  SetScreenSizeForTest(0, 0);
  g_framework = FrameworkState{};
  g_deviceSettings = DeviceSettings{};
  ResetSceneLight();
}

void EngineFrame::ReadBack() {
  IDirect3DDevice9* device = g_framework.device;
  width = g_framework.backBufferWidth;
  height = g_framework.backBufferHeight;
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  // GetRenderTargetData needs a system-memory surface with the size and format of its source,
  // hence the description read above.
  ASSERT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
  back->Release();
  D3DLOCKED_RECT locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  pitch = locked.Pitch;
  // Whole rows are copied with their padding, so Pixel has to step by pitch and not by width * 4.
  pixels.assign(static_cast<const uint8_t*>(locked.pBits), static_cast<const uint8_t*>(locked.pBits) + pitch * height);
  copy->UnlockRect();
  copy->Release();
}

Rgb EngineFrame::Pixel(int x, int y) const {
  const uint8_t* p = pixels.data() + y * pitch + x * 4;
  // A 32-bit pixel lies in memory as blue, green, red, alpha.
  return {p[2], p[1], p[0]};
}

InkBox EngineFrame::Ink(Rgb colour, int tolerance) const {
  InkBox box;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!Near(Pixel(x, y), colour, tolerance)) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      // Right and bottom are one past the last match, so right - left is the width. Without a
      // match the box keeps its initial values and a count of 0.
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
      ++box.count;
    }
  return box;
}

void EngineFrame::ResizeClient(int clientWidth, int clientHeight) {
  RECT window, client;
  GetWindowRect(g_framework.window, &window);
  GetClientRect(g_framework.window, &client);
  // A client rectangle starts at 0, so its right edge is its width. A window 1296 wide around a
  // 1280 client area, for example, needs 16 extra.
  int extraW = (window.right - window.left) - client.right;
  int extraH = (window.bottom - window.top) - client.bottom;
  MoveWindow(g_framework.window, window.left, window.top, clientWidth + extraW, clientHeight + extraH, TRUE);
  // The resize has to be handled before the new back buffer size is read.
  Drain();
  width = g_framework.backBufferWidth;
  height = g_framework.backBufferHeight;
}

// Direct3D 9 puts pixel centres at whole coordinates, so an edge at 62.5 first covers pixel 63,
// and one at 100 covers pixel 100.
int FirstPixelAt(float edge) { return static_cast<int>(std::ceil(edge)); }

void EngineFrame::SetBackground(int r, int g, int b) {
  g_engineMain.backgroundColor[0] = r;
  g_engineMain.backgroundColor[1] = g;
  g_engineMain.backgroundColor[2] = b;
}
