// After Present the device's own GL state holds again, whatever the chrome and the overlay drew with:
// a flat-shaded triangle takes its first vertex's colour and clockwise faces stay the front faces.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_native.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "tests/platform_d3d/d3d_window_device.h"

namespace {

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
  WindowDevice w;
  w.className = "QzPresentStateWindow";
  w.Open(160, 120);
  IDirect3DDevice9* device = w.device;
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
  EXPECT_EQ(w.BackBufferPixel(10, 10) & 0xFFFFFF, 0xFF0000u) << "drawn, and in the first vertex's colour";
  EXPECT_EQ(w.BackBufferPixel(40, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(w.BackBufferPixel(8, 40) & 0xFFFFFF, 0xFF0000u);
  w.Close();
}

}  // namespace
