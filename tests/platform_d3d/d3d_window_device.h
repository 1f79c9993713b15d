// A window of the window layer with a one-menu bar and a windowed device on it, for the tests of
// what Present does in a real window.
#pragma once
#include <gtest/gtest.h>

#include "platform/d3d/d3d9.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

inline LRESULT CALLBACK WindowDeviceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

struct WindowDevice {
  const char* className = "QzDeviceTestWindow";
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS pp = {};

  // A width x height window with the menu "File" > "Open" and the device; ASSERTs on failure.
  void Open(int width, int height) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowDeviceProc;
    wc.lpszClassName = className;
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 100, "Open");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
    window = CreateWindowExA(0, className, "device", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                             bar, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  }

  // The back buffer's pixel (x, y) as X8R8G8B8, read through a system-memory copy.
  DWORD BackBufferPixel(int x, int y) {
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateOffscreenPlainSurface(pp.BackBufferWidth, pp.BackBufferHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &copy, nullptr);
    DWORD pixel = 0;
    if (device->GetRenderTargetData(back, copy) == D3D_OK) {
      D3DLOCKED_RECT locked;
      copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
      pixel = ((const DWORD*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x];
      copy->UnlockRect();
    }
    copy->Release();
    back->Release();
    return pixel;
  }

  // Releases the device (the last reference) and the window; the layer frees a destroyed window
  // once its messages are gone.
  void Close() {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) d3d->Release();
    if (window) {
      EXPECT_TRUE(DestroyWindow(window));
    }
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
    UnregisterClassA(className, nullptr);
    device = nullptr;
    d3d = nullptr;
    window = nullptr;
  }
};
