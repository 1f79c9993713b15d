// A device on a window of the window layer: the back buffer takes the client size (below the menu
// strip), Present copies it into the window and lets the chrome and the overlay draw after it.
#include <gtest/gtest.h>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_native.h"
#include "platform/d3d/d3d_test_hooks.h"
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

}  // namespace
