// A device on a window of the window layer: the back buffer takes the client size (below the menu
// strip), Present copies it into the window and lets the chrome and the overlay draw after it.
#include <gtest/gtest.h>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_native.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

struct OverlayCalls {
  int count = 0, width = 0, height = 0;
};

void RecordOverlay(void* user, int width, int height) {
  OverlayCalls* calls = static_cast<OverlayCalls*>(user);
  ++calls->count;
  calls->width = width;
  calls->height = height;
}

TEST(DeviceWindowTest, PresentsIntoTheClientAreaOfAWindowWithAMenu) {
  D3D9SetPresentPacing(false);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "QzDeviceTestWindow";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
  HWND window = CreateWindowExA(0, "QzDeviceTestWindow", "device", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                                nullptr, bar, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));

  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = window;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, (UINT)client.right);
  EXPECT_EQ(pp.BackBufferHeight, (UINT)client.bottom);

  OverlayCalls calls;
  D3D9SetPresentOverlay(device, RecordOverlay, &calls);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 128, 255), 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  EXPECT_EQ(calls.count, 3);
  EXPECT_GE(calls.width, client.right);
  EXPECT_GT(calls.height, client.bottom);  // the drawable holds the menu strip too

  // Drawing still works after the chrome has used the context.
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* copy = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->CreateOffscreenPlainSurface(pp.BackBufferWidth, pp.BackBufferHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                      &copy, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0);
  ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
  D3DLOCKED_RECT locked;
  copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  EXPECT_EQ(((const DWORD*)locked.pBits)[0], 0xFF0A141Eu);
  copy->UnlockRect();
  copy->Release();
  back->Release();
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  EXPECT_TRUE(DestroyWindow(window));
  MSG msg;  // the window layer frees a destroyed window once its messages are gone
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
  UnregisterClassA("QzDeviceTestWindow", nullptr);
}

}  // namespace
