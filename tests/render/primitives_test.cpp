/*
 * Checks the 2D and 3D primitives, the batch for plain lines and the device states around them, by
 * the pixels they leave or by reading the states back. Pixel tests draw through Frame, which
 * clears the target, sets the default states, draws and copies the back buffer into the fixture.
 * The blend mode, the fill mode, the line batch and the transforms live outside the fixture, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "render_fixture.h"

#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"
#include "render/scene_light.h"
#include "render/text_font.h"

namespace {

class PrimitiveFrame : public EngineFrame {
 protected:
  template <typename Draw>
  void Frame(Draw draw, D3DCOLOR background = 0xFF000000u) {
    IDirect3DDevice9* device = g_framework.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    device->BeginScene();
    SetDefaultRenderStates();
    // Without a texture on stage 0, the pixels show the corner colours alone.
    device->SetTexture(0, nullptr);
    draw();
    device->EndScene();
    ReadBack();
  }
  static Corner2D C(int x, int y, int r, int g, int b, int a = 255) { return {x, y, r, g, b, a, 0, 0}; }
};

TEST_F(PrimitiveFrame, QuadCornersScaleToTheBackBuffer) {
  struct Case {
    int clientWidth, clientHeight;
  } cases[] = {{1280, 720}, {800, 450}};
  for (const Case& c : cases) {
    ResizeClient(c.clientWidth, c.clientHeight);
    CreateTextFont(1.0f);
    Frame([] { DrawQuad2D(C(640, 360, 255, 0, 0), C(1280, 360, 255, 0, 0), C(1280, 720, 255, 0, 0), C(640, 720, 255, 0, 0)); });
    ASSERT_EQ(width, c.clientWidth);
    // The far corner (1280, 720) is the back buffer's far corner whatever its size.
    InkBox red = Ink({255, 0, 0}, 0);
    // In the 800 x 450 case both factors are 0.625, so the near corner (640, 360) falls on pixel
    // (400, 225).
    EXPECT_EQ(red.left, FirstPixelAt(640 * g_virtualScreenScale.x));
    EXPECT_EQ(red.top, FirstPixelAt(360 * g_virtualScreenScale.y));
    EXPECT_EQ(red.right, width);
    EXPECT_EQ(red.bottom, height);
    // The red pixels must fill their box completely, 400 x 225 = 90000 at the smaller size; a gap
    // along the quad's diagonal would lower the count.
    EXPECT_EQ(red.count, (red.right - red.left) * (red.bottom - red.top));
  }
}

TEST_F(PrimitiveFrame, QuadConsumesThePendingBlendModeTriangleDoesNot) {
  const D3DCOLOR grey = D3DCOLOR_XRGB(100, 100, 100);
  auto quad = [] { DrawQuad2D(C(0, 0, 200, 0, 0), C(100, 0, 200, 0, 0), C(100, 100, 200, 0, 0), C(0, 100, 200, 0, 0)); };
  Frame([&] {
    SetBlendMode(kBlendAdd);
    quad();
  }, grey);
  // Red is 200 + 100, limited to 255; green and blue add 0 to the grey's 100.
  EXPECT_EQ(Pixel(50, 50), (Rgb{255, 100, 100}));  // additive
  // Drawing the quad used up the additive mode and set it back to alpha, which the second frame
  // confirms by its pixels.
  EXPECT_EQ(GetBlendMode(), kBlendAlpha);
  Frame(quad, grey);
  EXPECT_EQ(Pixel(50, 50), (Rgb{200, 0, 0}));  // normal alpha again
  // A triangle uses whatever blend state the device holds.
  Frame([&] {
    SetBlendMode(kBlendAdd);
    // SetBlendMode only notes the mode. The triangle does not apply it, so it has to be sent to
    // the device here and put back by hand after the draw.
    ApplyBlendMode();
    DrawTriangle2D(C(0, 0, 200, 0, 0), C(200, 0, 200, 0, 0), C(0, 200, 200, 0, 0));
    SetBlendMode(kBlendAlpha);
    ApplyBlendMode();
  }, grey);
  EXPECT_EQ(Pixel(20, 20), (Rgb{255, 100, 100}));
}

TEST_F(PrimitiveFrame, ColoursPackLowBytesAndLinesClamp) {
  // 300 is 0x12C, and only its low byte 2C is kept. The line below clamps instead: there 300
  // becomes 255 and -5 becomes 0.
  EXPECT_EQ(PackColor(300, 0, 0, 255), 0xFF2C0000u);
  EXPECT_EQ(PackColor(1, 2, 3, 4), 0x04010203u);
  IDirect3DDevice9* device = g_framework.device;
  // A 3D line is drawn unlit with clamped colours and leaves lighting on.
  D3DMATRIX identity{};
  // With three identity matrices the vertices are already clip coordinates: x from -1 to 1 spans
  // the whole width, and z = 0.5 lies inside the depth range.
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  Frame([&] {
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    // Turned off first, so that the TRUE read afterwards can only come from the line call.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawLine3D({-1, 0, 0.5f, 0, 0, 0, 300, -5, 0, 255, 0, 0}, {1, 0, 0.5f, 0, 0, 0, 300, -5, 0, 255, 0, 0});
  });
  DWORD lighting = 0;
  device->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
  InkBox line = Ink({255, 0, 0}, 0);
  EXPECT_GT(line.right - line.left, width - 4);
  EXPECT_LE(line.bottom - line.top, 2);
}

TEST_F(PrimitiveFrame, LineBatchDrawsFiveThousandLinesInOneCall) {
  // -1 means that no batch is open, while 0 means an open batch without lines.
  EXPECT_EQ(LineBatchCount(), -1);
  BeginLineBatch();
  for (int i = 0; i < 4999; ++i) DrawLine2DPlain(0, i % 720, 10, i % 720, 255, 255, 255, 255);
  // Each line adds two vertices: 4999 * 2 = 9998. The next line reaches 10000, which sends the
  // batch and starts an empty one.
  EXPECT_EQ(LineBatchCount(), 9998);
  DrawLine2DPlain(0, 0, 10, 0, 255, 255, 255, 255);
  EXPECT_EQ(LineBatchCount(), 0);  // flushed and on again
  FlushLineBatch();
  EXPECT_EQ(LineBatchCount(), -1);
  Frame([] {
    BeginLineBatch();
    DrawRectOutline2D(100, 100, 200, 150, 0, 255, 0, 255);
    FlushLineBatch();
  });
  InkBox green = Ink({0, 255, 0}, 0);
  EXPECT_NEAR(green.left, 100, 1);
  // The box ends one past the last pixel, so a line at x = 200 gives 201; the same holds for the
  // bottom edge.
  EXPECT_NEAR(green.right, 201, 1);
  EXPECT_NEAR(green.top, 100 * g_virtualScreenScale.y, 1);
  EXPECT_NEAR(green.bottom, 150 * g_virtualScreenScale.y + 1, 1);
  EXPECT_EQ(Pixel(150, 125), (Rgb{0, 0, 0}));  // an outline only
}

TEST_F(PrimitiveFrame, FillModesAndTheWorldTransform) {
  IDirect3DDevice9* device = g_framework.device;
  struct Case {
    int32_t mode;
    DWORD fill, shade;
  } cases[] = {{1, D3DFILL_POINT, D3DSHADE_GOURAUD}, {2, D3DFILL_WIREFRAME, D3DSHADE_GOURAUD},
               {0, D3DFILL_WIREFRAME, D3DSHADE_GOURAUD}, {3, D3DFILL_SOLID, D3DSHADE_FLAT},
               {6, D3DFILL_SOLID, D3DSHADE_FLAT}, {4, D3DFILL_SOLID, D3DSHADE_GOURAUD}};
  // Modes 0 and 2 give the same states, as do 3 and 6. The last case leaves the device on solid
  // fill with smooth shading.
  for (const Case& c : cases) {
    SetFillMode(c.mode);
    DWORD fill = 0, shade = 0;
    device->GetRenderState(D3DRS_FILLMODE, &fill);
    device->GetRenderState(D3DRS_SHADEMODE, &shade);
    EXPECT_EQ(fill, c.fill) << c.mode;
    EXPECT_EQ(shade, c.shade) << c.mode;
  }
  SetWorldTransform(1, 2, 3, 0, 0, 0, 2, 2, 2);
  D3DMATRIX m;
  device->GetTransform(D3DTS_WORLD, &m);
  EXPECT_FLOAT_EQ(m._11, 2);
  // Direct3D uses row vectors, so the translation stands in the fourth row.
  EXPECT_FLOAT_EQ(m._41, 1);
  EXPECT_FLOAT_EQ(m._43, 3);
  SetWorldTransform(0, 0, 0, 0, 90, 0, 1, 1, 1);  // about Y: +X turns to -Z
  device->GetTransform(D3DTS_WORLD, &m);
  // The first row is where the X axis goes; at 90 degrees about Y it becomes (0, 0, -1).
  EXPECT_NEAR(m._13, -1, 1e-5f);
}

// The frame's states filter textures linearly, between mip levels too: a texture drawn smaller than
// its first level mixes the two levels around its size (the device's pixel test shows the mix).
TEST_F(PrimitiveFrame, TheFrameStatesFilterLinearlyBetweenMipLevels) {
  IDirect3DDevice9* device = g_framework.device;
  // Two filters are first set to something else, so that the linear values read below must come
  // from the states Frame sets, not from an earlier frame.
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  Frame([] {});
  DWORD mip = 0, minify = 0, magnify = 0;
  device->GetSamplerState(0, D3DSAMP_MIPFILTER, &mip);
  device->GetSamplerState(0, D3DSAMP_MINFILTER, &minify);
  device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magnify);
  EXPECT_EQ(mip, (DWORD)D3DTEXF_LINEAR);
  EXPECT_EQ(minify, (DWORD)D3DTEXF_LINEAR);
  EXPECT_EQ(magnify, (DWORD)D3DTEXF_LINEAR);
}

}  // namespace
