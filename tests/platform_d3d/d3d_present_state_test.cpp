// After Present the device's own GL state holds again, whatever the chrome and the overlay drew with:
// a flat-shaded triangle takes its first vertex's colour and clockwise faces stay the front faces.
#include <epoxy/gl.h>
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

// What another GL user may leave behind: the last vertex provoking, counter-clockwise front faces.
void ScrambleState(void*, int, int) {
  glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
  glFrontFace(GL_CW);
}

struct Vertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};

TEST(PresentState, FlatShadingAndWindingHoldAfterTheOverlay) {
  D3D9SetPresentPacing(false);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "QzPresentStateWindow";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 100, "Open");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
  HWND window = CreateWindowExA(0, "QzPresentStateWindow", "state", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160, 120,
                                nullptr, bar, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  D3D9SetPresentOverlay(device, ScrambleState, nullptr);

  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  // Clockwise on the screen (y down): front-facing under the default culling of counter-clockwise.
  const Vertex triangle[3] = {{4, 4, 0, 1, 0xFFFF0000}, {60, 4, 0, 1, 0xFF00FF00}, {4, 60, 0, 1, 0xFF0000FF}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);

  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* copy = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->CreateOffscreenPlainSurface(pp.BackBufferWidth, pp.BackBufferHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                      &copy, nullptr);
  ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
  D3DLOCKED_RECT locked;
  copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  auto at = [&](int x, int y) { return ((const DWORD*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 10), 0xFF0000u) << "drawn, and in the first vertex's colour";
  EXPECT_EQ(at(40, 8), 0xFF0000u);
  EXPECT_EQ(at(8, 40), 0xFF0000u);
  copy->UnlockRect();
  copy->Release();
  back->Release();
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
  EXPECT_TRUE(DestroyWindow(window));
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
  UnregisterClassA("QzPresentStateWindow", nullptr);
}

}  // namespace
