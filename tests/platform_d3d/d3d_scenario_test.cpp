// Sequences of calls as the renderer makes them: the stencil shadow-volume pass, and many tiny draws
// that must share generated programs.
#include "d3d_test_fixture.h"

namespace {

struct P { float x, y, z; };
struct QuadVertex { float x, y, z, rhw; D3DCOLOR color; };  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20 bytes

class ScenarioTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }

  // A volume box over x, y in [-0.5, 0.5] from z 0.3 to 0.7: its near side faces the camera
  // (clockwise on screen), its far side faces away (counter-clockwise).
  void DrawVolume() {
    const P v[12] = {{-0.5f, 0.5f, 0.3f}, {0.5f, 0.5f, 0.3f}, {-0.5f, -0.5f, 0.3f},
                     {0.5f, 0.5f, 0.3f}, {0.5f, -0.5f, 0.3f}, {-0.5f, -0.5f, 0.3f},
                     {-0.5f, 0.5f, 0.7f}, {-0.5f, -0.5f, 0.7f}, {0.5f, 0.5f, 0.7f},
                     {0.5f, 0.5f, 0.7f}, {-0.5f, -0.5f, 0.7f}, {0.5f, -0.5f, 0.7f}};
    device->SetFVF(D3DFVF_XYZ);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, v, sizeof(P));
  }

  // The scene: a white wall at depth z, then the volume counted in the stencil buffer, then the
  // shadow quad (alpha 0.2 black) where the count is 1 or more.
  void ShadowFrame(float wallDepth, IDirect3DVertexBuffer9* quad) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    DrawFullQuad(0xFFFFFFFF, wallDepth);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawVolume();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    DrawVolume();
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // The shadow quad.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, quad, 0, sizeof(QuadVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetStreamSource(0, nullptr, 0, 0);
  }
};

TEST_F(ScenarioTest, StencilShadowVolumeDarkensItsSilhouetteOnly) {
  IDirect3DVertexBuffer9* quad = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(80, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &quad,
                                       nullptr),
            D3D_OK);
  QuadVertex* v = nullptr;
  ASSERT_EQ(quad->Lock(0, 0, (void**)&v, 0), D3D_OK);
  const D3DCOLOR shadow = D3DCOLOR_ARGB(51, 0, 0, 0);
  const float w = (float)kSize, h = (float)kSize;
  v[0] = {0, h, 0, 1, shadow};
  v[1] = {0, 0, 0, 1, shadow};
  v[2] = {w, h, 0, 1, shadow};
  v[3] = {w, 0, 0, 1, shadow};
  quad->Unlock();

  // The wall lies inside the volume: front faces pass (+1), back faces are hidden: shadowed.
  ShadowFrame(0.5f, quad);
  ReadBack();
  EXPECT_TRUE(Near(Pixel(32, 32), {204, 204, 204, 255}, 1)) << Pixel(32, 32);
  EXPECT_TRUE(Near(Pixel(4, 4), {255, 255, 255, 255}, 0)) << Pixel(4, 4);
  EXPECT_TRUE(Near(Pixel(17, 17), {204, 204, 204, 255}, 1));  // just inside the silhouette (16.0 .. 48.0)
  EXPECT_TRUE(Near(Pixel(14, 32), {255, 255, 255, 255}, 0));

  // The wall behind the whole volume: both sides pass, the counts cancel: no shadow.
  ShadowFrame(0.9f, quad);
  EXPECT_TRUE(Near(ReadPixel(32, 32), {255, 255, 255, 255}, 0)) << ReadPixel(32, 32);
  quad->Release();
}

TEST_F(ScenarioTest, ThousandsOfTinyDrawsShareOneProgramPerStateCombination) {
  IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFFFFFFFF});
  size_t before = D3D9ProgramCount(device);
  for (int i = 0; i < 3000; ++i) {
    device->SetTexture(0, (i % 2) ? texture : nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i % 3) == 0);  // GL state only, no new program
    DrawScreenQuad((float)(i % 60), 0, (float)(i % 60) + 4, 4, 0xFFFFFFFF);
  }
  // Untextured and textured: two combinations.
  EXPECT_EQ(D3D9ProgramCount(device) - before, 2u);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(D3D9ProgramCount(device) - before, 3u);  // back to a combination already made
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
