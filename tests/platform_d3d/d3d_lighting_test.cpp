// The Direct3D 9 lighting equation in view space, checked on single lit points against values worked
// out by hand: colour = emissive + ambient material x (ambient state + light ambient) + diffuse terms,
// and specular only with SPECULARENABLE. Also vertex blending and camera-space texture generation.
#include <cmath>
#include "d3d_test_fixture.h"

namespace {

// Position and normal only, or with a diffuse colour.
struct PN { float x, y, z, nx, ny, nz; };
struct PND { float x, y, z, nx, ny, nz; D3DCOLOR diffuse; };

D3DCOLORVALUE Color(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

class LightingTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  }

  // One lit point at the centre of the screen, facing the viewer (normal -z): world z -0.5, view z 0.5.
  Rgba LitPoint(bool withColor = false, D3DCOLOR color = 0) {
    UseView();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (withColor) {
      PND p = {0, 0, -0.5f, 0, 0, -1, color};
      device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
      device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    } else {
      PN p = {0, 0, -0.5f, 0, 0, -1};
      device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
      device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    }
    return ReadPixel(32, 32);
  }

  void UseView() {
    // The camera moved back by one unit: world z -0.5 is view z 0.5.
    D3DMATRIX view = Translation(0, 0, 1);
    device->SetTransform(D3DTS_VIEW, &view);
  }
};

int To8(float v) { return (int)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); }

TEST_F(LightingTest, PointLightWithAttenuationAndAmbient) {
  UseView();
  D3DMATERIAL9 m = {};
  m.Diffuse = Color(0.5f, 1.0f, 1.0f);
  m.Ambient = Color(1.0f, 1.0f, 1.0f);
  device->SetMaterial(&m);
  device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(32, 32, 32));
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = Color(1.0f, 0.5f, 0.25f);
  light.Ambient = Color(0.1f, 0.0f, 0.0f);
  light.Position = {0, 0, -2.5f};  // two units in front of the point
  light.Range = 100.0f;
  light.Attenuation0 = 0.5f;
  light.Attenuation1 = 0.5f;
  light.Attenuation2 = 0.25f;  // 1 / (0.5 + 0.5 * 2 + 0.25 * 4) = 0.4
  device->SetLight(1, &light);
  device->LightEnable(1, TRUE);
  float ambient = 32 / 255.0f, atten = 0.4f;
  Rgba expected = {To8(ambient + 0.1f * atten + 0.5f * 1.0f * atten), To8(ambient + 1.0f * 0.5f * atten),
                   To8(ambient + 1.0f * 0.25f * atten), 255};
  EXPECT_TRUE(Near(LitPoint(), expected, 2)) << LitPoint() << " expected " << expected;

  light.Range = 1.5f;  // out of range: only the ambient state remains
  device->SetLight(1, &light);
  EXPECT_TRUE(Near(LitPoint(), {To8(ambient), To8(ambient), To8(ambient), 255}, 2));
  device->LightEnable(1, FALSE);
  EXPECT_TRUE(Near(LitPoint(), {To8(ambient), To8(ambient), To8(ambient), 255}, 2));
}

TEST_F(LightingTest, DirectionalLightAtAnAngleAndColourVertexSources) {
  D3DMATERIAL9 m = {};
  m.Diffuse = Color(1.0f, 1.0f, 1.0f);
  device->SetMaterial(&m);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = Color(1.0f, 1.0f, 1.0f);
  light.Direction = {0.0f, -std::sqrt(0.75f), 0.5f};  // 60 degrees from the normal: N.L = 0.5
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  EXPECT_TRUE(Near(LitPoint(), {128, 128, 128, 255}, 2)) << LitPoint();
  // A whole triangle with one normal is lit the same everywhere under a directional light.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  PN triangle[3] = {{-1, 1, -0.5f, 0, 0, -1}, {3, 1, -0.5f, 0, 0, -1}, {-1, -3, -0.5f, 0, 0, -1}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(PN));
  ReadBack();
  for (auto [x, y] : {std::pair{2, 2}, std::pair{32, 32}, std::pair{61, 60}})
    EXPECT_TRUE(Near(Pixel(x, y), {128, 128, 128, 255}, 2)) << x << "," << y << " " << Pixel(x, y);
  // The vertex diffuse colour replaces the material diffuse (COLOR1 is the default source).
  D3DCOLOR vertex = D3DCOLOR_XRGB(255, 128, 0);
  EXPECT_TRUE(Near(LitPoint(true, vertex), {128, 64, 0, 255}, 2)) << LitPoint(true, vertex);
  device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
  EXPECT_TRUE(Near(LitPoint(true, vertex), {128, 128, 128, 255}, 2));
  device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(255, 255, 255));
  // Ambient now takes the vertex colour: 0.5 diffuse + vertex x 1.
  EXPECT_TRUE(Near(LitPoint(true, vertex), {255, 255, 128, 255}, 2)) << LitPoint(true, vertex);
}

TEST_F(LightingTest, SpotLightLightsInsideItsConeOnly) {
  D3DMATERIAL9 m = {};
  m.Diffuse = Color(1.0f, 1.0f, 1.0f);
  device->SetMaterial(&m);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_SPOT;
  light.Diffuse = Color(1.0f, 1.0f, 1.0f);
  light.Position = {0, 0, -2.5f};  // two units in front of the points, pointing at them
  light.Direction = {0, 0, 1};
  light.Range = 100.0f;
  light.Attenuation0 = 1.0f;
  light.Theta = 0.2f;
  light.Phi = 0.4f;  // outer cone half angle 0.2 rad
  light.Falloff = 1.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  EXPECT_TRUE(Near(LitPoint(), {255, 255, 255, 255}, 2)) << LitPoint();
  PN outside = {0.5f, 0, -0.5f, 0, 0, -1};  // 0.245 rad off the axis
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &outside, sizeof outside);
  EXPECT_TRUE(Near(ReadPixel(48, 32), {0, 0, 0, 255}, 0)) << ReadPixel(48, 32);
  // A wider cone takes it in, in its penumbra: the spot factor is ((rho - cos(Phi/2)) /
  // (cos(Theta/2) - cos(Phi/2)))^Falloff, rho the cosine of the angle off the axis.
  light.Phi = 1.0f;
  const float rho = 2.0f / std::sqrt(4.25f);  // two units down the axis, 0.5 off it; also N.L
  const float ratio = (rho - std::cos(0.5f)) / (std::cos(0.1f) - std::cos(0.5f));
  for (float falloff : {1.0f, 2.0f, 0.5f}) {
    light.Falloff = falloff;
    device->SetLight(0, &light);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &outside, sizeof outside);
    const int v = To8(rho * std::pow(ratio, falloff));
    EXPECT_TRUE(Near(ReadPixel(48, 32), {v, v, v, 255}, 2)) << "falloff " << falloff << " got " << ReadPixel(48, 32)
                                                            << " expected " << v;
  }
}

TEST_F(LightingTest, SpecularOnlyWithSpecularEnable) {
  D3DMATERIAL9 m = {};
  m.Specular = Color(1.0f, 1.0f, 1.0f);
  m.Power = 10.0f;
  device->SetMaterial(&m);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Specular = Color(0.25f, 0.5f, 0.75f);
  light.Direction = {0.0f, 0.0f, 1.0f};  // straight at the point: N.H = 1
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  EXPECT_TRUE(Near(LitPoint(), {0, 0, 0, 255}, 1));
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  EXPECT_TRUE(Near(LitPoint(), {64, 128, 191, 255}, 2)) << LitPoint();
  // The vertex specular colour is the specular material by default (COLOR2).
  struct PNDS { float x, y, z, nx, ny, nz; D3DCOLOR diffuse, specular; };
  PNDS p = {0, 0, -0.5f, 0, 0, -1, 0xFF000000, D3DCOLOR_XRGB(255, 0, 255)};
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
  EXPECT_TRUE(Near(ReadPixel(32, 32), {64, 0, 191, 255}, 2)) << ReadPixel(32, 32);
}

// The engine's materials use Power 20: off the mirror direction the highlight falls as (N.H)^Power.
// The light comes 60 degrees off the view direction, so with the local viewer N.H = cos 30.
TEST_F(LightingTest, SpecularFallsWithThePowerOfNDotH) {
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Specular = Color(1.0f, 1.0f, 1.0f);
  light.Direction = {0.0f, -std::sqrt(0.75f), 0.5f};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  const float nDotH = std::sqrt(0.75f);
  for (float power : {20.0f, 10.0f, 1.0f}) {
    D3DMATERIAL9 m = {};
    m.Specular = Color(1.0f, 1.0f, 1.0f);
    m.Power = power;
    device->SetMaterial(&m);
    const int v = To8(std::pow(nDotH, power));
    EXPECT_TRUE(Near(LitPoint(), {v, v, v, 255}, 2)) << "power " << power << " got " << LitPoint() << " expected " << v;
  }
  // The engine switches the highlight per material: off, the same light gives none.
  device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  EXPECT_TRUE(Near(LitPoint(), {0, 0, 0, 255}, 1));
}

TEST_F(LightingTest, NormalizeNormalsUndoesAScaledWorld) {
  D3DMATERIAL9 m = {};
  m.Diffuse = Color(1.0f, 1.0f, 1.0f);
  device->SetMaterial(&m);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = Color(0.5f, 0.5f, 0.5f);
  light.Direction = {0.0f, 0.0f, 1.0f};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  D3DMATRIX world = Identity();
  world._11 = world._22 = world._33 = 0.5f;  // normals turn by the inverse transpose: twice as long
  device->SetTransform(D3DTS_WORLD, &world);
  PN p = {0, 0, 1.0f, 0, 0, -1};  // view z 0.5
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
  EXPECT_TRUE(Near(ReadPixel(32, 32), {255, 255, 255, 255}, 2));  // 0.5 x |2n| saturates
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
  EXPECT_TRUE(Near(ReadPixel(32, 32), {128, 128, 128, 255}, 2));
}

TEST_F(LightingTest, LightingOffPassesVertexColoursThrough) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  EXPECT_TRUE(Near(LitPoint(true, D3DCOLOR_XRGB(12, 34, 56)), {12, 34, 56, 255}, 0));
  // Without a diffuse component the vertex is white.
  EXPECT_TRUE(Near(LitPoint(), {255, 255, 255, 255}, 0));
}

// XYZB2 with the last beta as four index bytes, normal, diffuse, one texture coordinate (0x1158).
struct Blended {
  float x, y, z, weight;
  BYTE indices[4];
  float nx, ny, nz;
  D3DCOLOR diffuse;
  float u, v;
};

TEST_F(LightingTest, IndexedVertexBlendingMixesTwoPaletteMatrices) {
  static_assert(sizeof(Blended) == 44, "the 0x1158 vertex is 44 bytes");
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  D3DMATRIX right = Translation(0.5f, 0, 0), identity = Identity();
  device->SetTransform(D3DTS_WORLDMATRIX(0), &identity);
  device->SetTransform(D3DTS_WORLDMATRIX(5), &right);
  device->SetFVF(0x1158);
  struct Case { float weight; int x; };
  const Case cases[] = {{1.0f, 48}, {0.5f, 40}, {0.0f, 32}};  // weight goes to matrix 5, the rest to matrix 0
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Blended v = {0, 0, 0.5f, c.weight, {5, 0, 0, 0}, 0, 0, -1, 0xFFFFFFFF, 0, 0};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
    EXPECT_EQ(ReadPixel(c.x, 32).r, 255) << "weight " << c.weight;
  }
}

TEST_F(LightingTest, BlendingFollowsTheCapabilities) {
  D3DCAPS9 caps = D3D9DefaultCaps(D3DDEVTYPE_HAL);
  caps.MaxVertexBlendMatrices = 0;
  D3D9OverrideCaps(D3DDEVTYPE_HAL, caps);
  Close();
  Open(D3DFMT_D24S8, D3DMULTISAMPLE_NONE);
  D3D9ResetCaps();
  D3DCAPS9 got;
  device->GetDeviceCaps(&got);
  EXPECT_EQ(got.MaxVertexBlendMatrices, 0u);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  D3DMATRIX right = Translation(0.5f, 0, 0);
  device->SetTransform(D3DTS_WORLDMATRIX(5), &right);
  device->SetFVF(0x1158);
  Blended v = {0, 0, 0.5f, 1.0f, {5, 0, 0, 0}, 0, 0, -1, 0xFFFFFFFF, 0, 0};
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v);
  EXPECT_EQ(ReadPixel(32, 32).r, 255);  // no blending: world matrix 0 only
}

TEST_F(LightingTest, CameraSpaceNormalTexGenWithTextureTransformOnStageOne) {
  IDirect3DTexture9* ramp = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);  // stage 0 passes the diffuse
  device->SetTexture(1, ramp);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  D3DMATRIX m = Identity();
  m._11 = 0.49f;
  m._41 = 0.5f;
  m._42 = 0.5f;
  device->SetTransform(D3DTS_TEXTURE1, &m);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  struct Case { float nx; Rgba expected; };
  const Case cases[] = {{-1.0f, {255, 0, 0, 255}}, {1.0f, {0, 255, 0, 255}}};
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    PN p = {0, 0, 0.5f, c.nx, 0, 0};
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    EXPECT_TRUE(Near(ReadPixel(32, 32), c.expected, 0)) << "normal x " << c.nx;
  }
  device->SetTexture(1, nullptr);
  ramp->Release();
}

}  // namespace
