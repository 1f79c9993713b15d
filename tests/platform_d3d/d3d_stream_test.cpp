// Draws from user memory: triangle lists built from polygon fans are drawn indexed (each distinct
// vertex once) with the pixels of the plain list, and the stream buffers keep every draw's bytes
// when a frame streams more than they hold. Present leaves the driver at most two frames to draw.
#include <epoxy/gl.h>

#include <functional>
#include <vector>

#include "d3d_test_fixture.h"

namespace {

class StreamTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  std::vector<uint8_t> Frame(const std::function<void()>& draw) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    draw();
    ReadBack();
    return pixels;
  }
};

// An n x n grid of quads over the target as fans (corners 0 1 2, 0 2 3), every corner coloured by
// its grid point, some quads given a corner of their own colour, one quad a lone triangle.
std::vector<ScreenVertex> FanGrid(int n, bool flatColours) {
  std::vector<ScreenVertex> v;
  auto point = [&](int i, int j, D3DCOLOR extra) {
    D3DCOLOR c = flatColours ? extra : D3DCOLOR_XRGB(i * 255 / n, j * 255 / n, (i * 7 + j * 13) & 0xFF) ^ extra;
    return ScreenVertex{i * 64.0f / n - 0.5f, j * 64.0f / n - 0.5f, 0.5f, 1.0f, c, 0, 0};
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      D3DCOLOR own = (i + j) % 5 == 0 ? 0x00404040 : 0;
      ScreenVertex c[4] = {point(i, j, 0), point(i + 1, j, own), point(i + 1, j + 1, 0), point(i, j + 1, 0)};
      if (flatColours) {
        for (int k = 0; k < 4; ++k) c[k].color = D3DCOLOR_XRGB((i * 40 + k * 60) & 0xFF, j * 30 & 0xFF, k * 80);
      }
      v.insert(v.end(), {c[0], c[1], c[2]});
      if (i != 3 || j != 2) v.insert(v.end(), {c[0], c[2], c[3]});
    }
  return v;
}

TEST_F(StreamTest, AFanBuiltListDrawsTheSamePixelsAsItsTrianglesOneByOne) {
  device->SetFVF(kScreenFvf);
  for (DWORD shade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
    device->SetRenderState(D3DRS_SHADEMODE, shade);
    std::vector<ScreenVertex> grid = FanGrid(12, shade == D3DSHADE_FLAT);
    UINT triangles = static_cast<UINT>(grid.size() / 3);
    std::vector<uint8_t> whole = Frame([&] {
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, grid.data(), sizeof(ScreenVertex)), D3D_OK);
    });
    std::vector<uint8_t> single = Frame([&] {
      for (UINT t = 0; t < triangles; ++t)
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &grid[t * 3], sizeof(ScreenVertex));
    });
    EXPECT_EQ(whole, single) << "shade mode " << shade;
    size_t lit = 0;
    for (size_t i = 0; i < whole.size(); i += 4) lit += whole[i] | whole[i + 1] | whole[i + 2];
    EXPECT_GT(lit, whole.size() / 8) << "the grid was drawn";
  }
}

// Far more vertex bytes in one frame than the stream buffer first holds, then again after the
// present that lets it grow: every draw keeps its own colour.
TEST_F(StreamTest, DrawsBeyondTheStreamBufferKeepTheirOwnBytes) {
  device->SetFVF(kScreenFvf);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  constexpr int kDraws = 64;
  std::vector<ScreenVertex> strip(3 * 12000);  // 12000 triangles, 336000 bytes, a column of the target
  for (int frame = 0; frame < 2; ++frame) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int d = 0; d < kDraws; ++d) {
      D3DCOLOR colour = D3DCOLOR_XRGB(d * 4, 255 - d * 4, 100 + frame * 50);
      // Each triangle covers the centre of pixel (d, t % 64) and of no other.
      float x1 = static_cast<float>(d) - 0.5f, x2 = x1 + 1.5f;
      for (size_t t = 0; t < strip.size() / 3; ++t) {
        float y1 = static_cast<float>(t % 64) - 0.5f, y2 = y1 + 1.5f;
        strip[t * 3] = {x1, y1, 0.5f, 1, colour, 0, 0};
        strip[t * 3 + 1] = {x2, y1, 0.5f, 1, colour, 0, 0};
        strip[t * 3 + 2] = {x1, y2, 0.5f, 1, colour, 0, 0};
      }
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12000, strip.data(), sizeof(ScreenVertex)), D3D_OK);
    }
    ReadBack();
    for (int d = 0; d < kDraws; ++d)
      EXPECT_TRUE(Near(Pixel(d, 10), {d * 4, 255 - d * 4, 100 + frame * 50, 255}, 0)) << "draw " << d << " frame " << frame;
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
}

// Frames that take the rasteriser far longer to fill than this thread to issue (a few large
// blended quads on a large target): after each Present every frame but the last two presented is
// drawn, whatever the stream buffers still have room for.
TEST_F(StreamTest, PresentLeavesAtMostTwoFramesBeingDrawn) {
  constexpr UINT kLarge = 1024;
  constexpr int kFrames = 6, kQuads = 32;
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* large = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(kLarge, kLarge, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &large,
                                       nullptr),
            D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, large), D3D_OK);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  std::vector<GLsync> issued;  // a fence after each frame's draws, before its Present
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int q = 0; q < kQuads; ++q) DrawScreenQuad(0, 0, kLarge, kLarge, D3DCOLOR_ARGB(40, q * 8, frame * 40, 90));
    issued.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    for (int older = 0; older + 2 <= frame; ++older) {
      GLint status = 0;
      glGetSynciv(issued[static_cast<size_t>(older)], GL_SYNC_STATUS, 1, nullptr, &status);
      EXPECT_EQ(status, GL_SIGNALED) << "frame " << older << " after the present of frame " << frame;
    }
  }
  for (GLsync fence : issued) glDeleteSync(fence);
  device->SetRenderTarget(0, back);
  back->Release();
  large->Release();
}

}  // namespace
