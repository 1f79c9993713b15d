// Effects drawn on the headless device against the same pictures drawn by the fixed path: equal
// within 1/255 wherever they are compared.
#include <cmath>
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class EffectRenderTest : public DeviceTest {
 protected:
  Image Capture() {
    ReadBack();
    Image image;
    image.width = kSize;
    for (int y = 0; y < (int)kSize; ++y)
      for (int x = 0; x < (int)kSize; ++x) image.pixels.push_back(Pixel(x, y));
    return image;
  }

  // Every pixel of a within tolerance of b; also that the picture is not one colour.
  void ExpectSame(const Image& a, const Image& b, int tolerance = 1) {
    int differing = 0;
    bool varied = false;
    for (int y = 0; y < (int)kSize; ++y)
      for (int x = 0; x < (int)kSize; ++x) {
        if (!Near(a.at(x, y), b.at(x, y), tolerance) && differing++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << a.at(x, y) << " against " << b.at(x, y);
        varied |= !Near(a.at(x, y), a.at(0, 0), 0);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(varied) << "nothing was drawn";
  }

  void Clear(D3DCOLOR color = 0xFF202020) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
  }

  // A perspective camera looking at the origin from z = -3, as the engine sets it.
  void SetCamera() {
    D3DMATRIX view = Translation(0, 0, 3);
    D3DMATRIX proj{};
    float zn = 1, zf = 10, h = 1.0f / std::tan(0.5f);
    proj._11 = h;
    proj._22 = h;
    proj._33 = zf / (zf - zn);
    proj._34 = 1;
    proj._43 = -zn * zf / (zf - zn);
    world = Translation(0.1f, -0.05f, 0.2f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    wvp = Mul(Mul(world, view), proj);
  }

  D3DMATRIX world, wvp;
};

const char kUnlit[] = R"(
float4x4 WVProj : WORLDVIEWPROJECTION;
float4 Color = {1.0, 0.5, 0.25, 1.0};
struct VOut { float4 Pos : POSITION; float4 Col : COLOR0; };
VOut VS(float4 Pos : POSITION) {
  VOut o;
  o.Pos = mul(Pos, WVProj);
  o.Col = Color;
  return o;
}
float4 PS(VOut i) : COLOR { return i.Col; }
technique Unlit { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

TEST_F(EffectRenderTest, UnlitTriangleMatchesTheFixedPathAndBothCullCounterClockwise) {
  SetCamera();
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  ColorVertex cw[3] = {{-1, -1, 0, 0xFFFF8040, 0, 0}, {0, 1, 0, 0xFFFF8040, 0, 0}, {1, -0.6f, 0, 0xFFFF8040, 0, 0}};
  ColorVertex ccw[3] = {cw[0], cw[2], cw[1]};
  device->SetFVF(kColorFvf);
  Clear();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex));
  Image fixed = Capture();
  Clear();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
  Image fixedCulled = Capture();

  ID3DXEffect* effect = MakeEffect(device, kUnlit);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->SetMatrix("WVProj", (const D3DXMATRIX*)&wvp), D3D_OK);
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex)); });
  Image shaded = Capture();
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)); });
  Image shadedCulled = Capture();
  ExpectSame(shaded, fixed);
  for (int i = 0; i < (int)kSize * (int)kSize; ++i) {
    ASSERT_TRUE(Near(shadedCulled.pixels[i], Rgba{32, 32, 32, 255}, 0)) << i;
    ASSERT_TRUE(Near(fixedCulled.pixels[i], Rgba{32, 32, 32, 255}, 0)) << i;
  }
  effect->Release();
}

}  // namespace
