// A device on a window of the window layer: the back buffer takes the client size (below the menu
// strip) and is drawn straight into the window when it fits (copied there at Present otherwise);
// the chrome and the overlay draw after it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_native.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/window_chrome.h"
#include "tests/platform_d3d/d3d_window_device.h"

namespace {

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
  WindowDevice w;
  w.Open(320, 240);
  RECT client;
  ASSERT_TRUE(GetClientRect(w.window, &client));
  IDirect3DDevice9* device = w.device;
  EXPECT_EQ(w.pp.BackBufferWidth, (UINT)client.right);
  EXPECT_EQ(w.pp.BackBufferHeight, (UINT)client.bottom);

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
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0);
  EXPECT_EQ(w.BackBufferPixel(0, 0), 0xFF0A141Eu);
  w.Close();
}

// The same frame in three set-ups: a back buffer the window's framebuffer holds (drawn straight
// into it), a multisampled one and one smaller than the client (both kept apart and copied). The
// read-back before Present and the window after it show the frame the same way up.
TEST(DeviceWindowTest, TheBackBufferIsDrawnIntoTheWindowWhenItFitsAndCopiedOtherwise) {
  D3D9SetPresentPacing(false);
  D3D9OverrideRendererName("Test GPU");  // 4x multisampling on offer
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowDeviceProc;
  wc.lpszClassName = "QzDeviceTestWindow2";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
  HWND window = CreateWindowExA(0, "QzDeviceTestWindow2", "device", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                                nullptr, bar, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));
  struct Case {
    const char* name;
    D3DMULTISAMPLE_TYPE samples;
    UINT width, height;  // 0: the client's
    bool inWindow;
  } cases[] = {{"fits", D3DMULTISAMPLE_NONE, 0, 0, true},
               {"multisampled", D3DMULTISAMPLE_4_SAMPLES, 0, 0, false},
               {"half the client", D3DMULTISAMPLE_NONE, (UINT)client.right / 2, (UINT)client.bottom / 2, false}};
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DPRESENT_PARAMETERS pp = {};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    pp.BackBufferWidth = c.width;
    pp.BackBufferHeight = c.height;
    pp.MultiSampleType = c.samples;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateOffscreenPlainSurface(pp.BackBufferWidth, pp.BackBufferHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &copy, nullptr);
    const int bw = (int)pp.BackBufferWidth, bh = (int)pp.BackBufferHeight;
    for (int frame = 0; frame < 2; ++frame) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      // A red quad over the top left quarter, then a green one over the left half behind it.
      struct V { float x, y, z, rhw; D3DCOLOR c; };
      auto quad = [&](float x2, float y2, float z, D3DCOLOR colour) {
        V v[4] = {{-0.5f, -0.5f, z, 1, colour}, {x2 - 0.5f, -0.5f, z, 1, colour}, {x2 - 0.5f, y2 - 0.5f, z, 1, colour},
                  {-0.5f, y2 - 0.5f, z, 1, colour}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
      };
      quad(bw / 2.0f, bh / 2.0f, 0.2f, 0xFFFF0000);
      quad(bw / 2.0f, (float)bh, 0.6f, 0xFF00FF00);
      EXPECT_EQ(D3D9BackBufferInWindow(device), c.inWindow);
      ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
      D3DLOCKED_RECT locked;
      copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
      auto at = [&](int x, int y) { return ((const DWORD*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x]; };
      EXPECT_EQ(at(2, 2), 0xFFFF0000u);
      EXPECT_EQ(at(2, bh - 3), 0xFF00FF00u);
      EXPECT_EQ(at(bw - 3, 2), 0xFF0000FFu);
      copy->UnlockRect();
      ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // The window after the present: the client below the strip, the frame upright in it.
    int strip = MenuStripHeight(window);
    unsigned char px[3][4] = {};
    int height = strip + (int)client.bottom;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(4, height - 1 - (strip + 4), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[0]);
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[1]);
    glReadPixels((int)client.right - 5, height - 1 - (strip + 4), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[2]);
    EXPECT_TRUE(px[0][0] == 255 && px[0][1] == 0 && px[0][2] == 0) << "top left " << (int)px[0][0] << "," << (int)px[0][2];
    EXPECT_TRUE(px[1][0] == 0 && px[1][1] == 255 && px[1][2] == 0) << "bottom left";
    EXPECT_TRUE(px[2][0] == 0 && px[2][1] == 0 && px[2][2] == 255) << "top right";
    copy->Release();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
  }
  d3d->Release();
  D3D9ResetCaps();
  EXPECT_TRUE(DestroyWindow(window));
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
  UnregisterClassA("QzDeviceTestWindow2", nullptr);
}

}  // namespace

// The enumeration reads the renderer's name from a probe's context before any device exists; the
// first device on a window draws in that context rather than making a second one, and answers the
// multisample question as the probe did. A device after it makes its own context again.
TEST(DeviceWindowTest, TheFirstDeviceOnAWindowTakesOverTheRenderersProbe) {
  D3D9SetPresentPacing(false);
  const int before = D3D9GlContextsMade();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);  // keeps the probe alive through the test
  ASSERT_NE(d3d, nullptr);
  const HRESULT fourSamples =
      d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr);
  ASSERT_EQ(D3D9GlContextsMade(), before + 1) << "the probe is this process's first context";

  WindowDevice w;
  w.Open(320, 240);
  EXPECT_EQ(D3D9GlContextsMade(), before + 1) << "the device made a context of its own";
  ASSERT_EQ(w.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0), D3D_OK);
  EXPECT_EQ(w.BackBufferPixel(0, 0), 0xFF0A141Eu);
  EXPECT_EQ(w.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                            nullptr),
            fourSamples);
  w.Close();

  w.className = "QzDeviceTestWindowAgain";
  w.Open(320, 240);
  EXPECT_EQ(D3D9GlContextsMade(), before + 2) << "the probe's context went with the first device";
  ASSERT_EQ(w.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(30, 20, 10), 1.0f, 0), D3D_OK);
  EXPECT_EQ(w.BackBufferPixel(0, 0), 0xFF1E140Au);
  w.Close();
  EXPECT_EQ(d3d->Release(), 0u);
}
