// Effects drawn on the headless device against the same pictures drawn by the fixed path: equal
// within 1/255 wherever they are compared.
#include <cmath>
#include <cstdlib>
#include "platform/d3d/d3dx_texture.h"
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

// Untransformed vertex whose field order and sizes must match kColorFvf: 12 bytes of position, 4
// of diffuse colour, 8 of texture coordinates, 24 in all. Draw calls pass sizeof(ColorVertex) as
// the stride, so a field added here without a matching FVF bit would shift what the device reads.
struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Base for picture comparisons. A test clears, draws one way and captures, then clears, draws the
// other way and captures again; ExpectSame then compares the two copies. SetCamera gives the fixed
// path and the shaders the same transform, in the form each of them takes.
class EffectRenderTest : public DeviceTest {
 protected:
  // The result is a copy, so a later Clear or draw does not change it. Pixels are pushed row by
  // row, which puts (x, y) at index y * kSize + x.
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
    // Counts each pixel that differs, while only the first five are reported one by one.
    int differing = 0;
    bool varied = false;
    for (int y = 0; y < (int)kSize; ++y)
      for (int x = 0; x < (int)kSize; ++x) {
        // The count goes up only when Near fails, because && skips the right side otherwise. The
        // sixth mismatch still counts but prints nothing, so a wholly wrong picture does not flood
        // the log.
        if (!Near(a.at(x, y), b.at(x, y), tolerance) && differing++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << a.at(x, y) << " against " << b.at(x, y);
        // Two blank pictures would compare equal, so at least one pixel of a must differ exactly
        // from its top left corner. Only a is examined: pass the picture under test first. A
        // picture expected to be one colour cannot go through this function.
        varied |= !Near(a.at(x, y), a.at(0, 0), 0);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(varied) << "nothing was drawn";
  }

  // The default grey is 0x20 = 32 per channel, the value the background checks compare with. Depth
  // goes to 1.0, the farthest, so the first draw passes a LESSEQUAL test. The ASSERT leaves only
  // this helper on failure; the calling test carries on.
  void Clear(D3DCOLOR color = 0xFF202020) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
  }

  // A perspective camera looking at the origin from z = -3, as the engine sets it.
  void SetCamera() {
    // Moving the world 3 units along +z is the same as standing at z = -3 and looking along +z.
    D3DMATRIX view = Translation(0, 0, 3);
    D3DMATRIX proj{};
    // h is the cotangent of half the field of view: 0.5 radian gives about 1.83. One value serves
    // both axes because the target is square.
    float zn = 1, zf = 10, h = 1.0f / std::tan(0.5f);
    proj._11 = h;
    proj._22 = h;
    // Maps view depth zn..zf to 0..1 after the divide by w, which _34 makes equal to view z. With
    // 1 and 10, _33 is 10/9 and _43 is -10/9: z = 1 gives 0, and z = 10 gives (100/9 - 10/9) / 10
    // = 1.
    proj._33 = zf / (zf - zn);
    proj._34 = 1;
    proj._43 = -zn * zf / (zf - zn);
    // A small shift on all three axes, so a path that left out the world matrix would draw the
    // shape in another place and fail the comparison.
    world = Translation(0.1f, -0.05f, 0.2f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    // Row vectors are multiplied from the left, so world comes first and projection last. This
    // matches mul(Pos, WVProj) in the shaders; the fixed path gets the three matrices separately.
    wvp = Mul(Mul(world, view), proj);
  }

  // Set by SetCamera and without a meaningful value before it. Tests that work in clip or screen
  // space do not call it and must not read these.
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
  // Lighting is on by default in Direct3D 9 and these vertices carry no normals. With it off, the
  // fixed path passes the diffuse colour through unchanged.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  ColorVertex cw[3] = {{-1, -1, 0, 0xFFFF8040, 0, 0}, {0, 1, 0, 0xFFFF8040, 0, 0}, {1, -0.6f, 0, 0xFFFF8040, 0, 0}};
  // The same triangle with its last two corners swapped, which reverses the winding and nothing
  // else. It should vanish on both paths.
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
  // The cast converts nothing: D3DXMATRIX derives from D3DMATRIX and adds no data.
  ASSERT_EQ(effect->SetMatrix("WVProj", (const D3DXMATRIX*)&wvp), D3D_OK);
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex)); });
  Image shaded = Capture();
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)); });
  Image shadedCulled = Capture();
  ExpectSame(shaded, fixed);
  // The culled pictures are one colour, which ExpectSame rejects, so each pixel is compared
  // exactly with the clear colour, 0x20 = 32.
  for (int i = 0; i < (int)kSize * (int)kSize; ++i) {
    ASSERT_TRUE(Near(shadedCulled.pixels[i], Rgba{32, 32, 32, 255}, 0)) << i;
    ASSERT_TRUE(Near(fixedCulled.pixels[i], Rgba{32, 32, 32, 255}, 0)) << i;
  }
  effect->Release();
}


// A 4 x 4 checker of four colours, point sampled.
std::vector<D3DCOLOR> Checker() {
  std::vector<D3DCOLOR> texels;
  const D3DCOLOR colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // Squares with x + y even are grey 0x40 = 64. On the others the index (x + 2 * y) % 4 gives
  // green and white in even rows, blue and red in odd ones: (1, 0) is colour 1, green, and (2, 1)
  // is 4 % 4 = 0, red.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texels.push_back(((x + y) & 1) ? colors[(x + 2 * y) % 4] : 0xFF404040);
  return texels;
}

// The same VS and PS in three pairings. PixelOnly names no vertex shader and VertexOnly sets the
// pixel shader to NULL, so the fixed pipeline fills the other half. PS multiplies texel by colour,
// the counterpart of a MODULATE stage, which is what makes the pictures comparable.
const char kTextured[] = R"(
float4x4 WVProj;
texture Tex;
sampler Samp = sampler_state { Texture = <Tex>; MinFilter = POINT; MagFilter = POINT; MipFilter = NONE; };
struct VOut { float4 Pos : POSITION; float4 Col : COLOR0; float2 Uv : TEXCOORD0; };
VOut VS(float4 Pos : POSITION, float4 Col : COLOR0, float2 Uv : TEXCOORD0) {
  VOut o;
  o.Pos = mul(Pos, WVProj);
  o.Col = Col;
  o.Uv = Uv;
  return o;
}
float4 PS(float4 Col : COLOR0, float2 Uv : TEXCOORD0) : COLOR { return tex2D(Samp, Uv) * Col; }
technique Both { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique PixelOnly { pass P0 { PixelShader = compile ps_2_0 PS(); } }
technique VertexOnly { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = NULL; } }
)";

// A quad over most of the target with a colour per corner, its texture coordinates 0..1.
void WorldQuad(ColorVertex v[4]) {
  // The corners run round the outline, as the two-triangle fan needs: it draws 0-1-2 and 0-2-3.
  // Different corner colours make an error in interpolation visible too.
  v[0] = {-1.2f, 1.2f, 0, 0xFFFFFFFF, 0, 0};
  v[1] = {1.2f, 1.2f, 0, 0xFFFF8080, 1, 0};
  v[2] = {1.2f, -1.2f, 0, 0xFF80FF80, 1, 1};
  v[3] = {-1.2f, -1.2f, 0, 0xFF8080FF, 0, 1};
}

// Sets up stage 0 of the fixed pipeline to compute what PS computes, texture times diffuse with
// point sampling, and gives the same texture to the effect. Each test then draws the same vertices
// with and without the effect.
class TexturedTest : public EffectRenderTest {
 protected:
  void SetUp() override {
    EffectRenderTest::SetUp();
    texture = MakeTexture(4, 4, Checker());
    // This binding serves the draws without the effect; the effect gets the texture through its
    // own parameter further down.
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    effect = MakeEffect(device, kTextured);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("Tex", texture), D3D_OK);
  }
  // Runs even when an ASSERT in SetUp failed, so either pointer may still be null. The texture is
  // unbound first so that the device no longer holds it when it is released.
  void TearDown() override {
    device->SetTexture(0, nullptr);
    if (effect) effect->Release();
    if (texture) texture->Release();
    EffectRenderTest::TearDown();
  }
  // Needs the transforms in place beforehand: SetCamera for the fixed path and WVProj for the
  // effect. Both branches draw the same four vertices after a fresh Clear, so the pictures differ
  // only by the path taken.
  Image DrawWorld(bool withEffect) {
    ColorVertex v[4];
    WorldQuad(v);
    device->SetFVF(kColorFvf);
    Clear();
    if (withEffect) RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex)); });
    else device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex));
    return Capture();
  }
  IDirect3DTexture9* texture = nullptr;
  ID3DXEffect* effect = nullptr;
};

TEST_F(TexturedTest, PointSampledCheckerTimesColourMatchesStageZeroModulate) {
  SetCamera();
  effect->SetMatrix("WVProj", (const D3DXMATRIX*)&wvp);
  Image fixed = DrawWorld(false);
  Image shaded = DrawWorld(true);
  ExpectSame(shaded, fixed);
  // QZ_EFFECT_SHOT=file.bmp keeps the picture, for looking at it.
  if (const char* shot = std::getenv("QZ_EFFECT_SHOT")) {
    // The shaded picture was drawn last, so that is the one saved. GetBackBuffer adds a reference,
    // hence the Release after saving.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(shot, D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
    back->Release();
  }
}

TEST_F(TexturedTest, VertexShaderAloneFeedsTheFixedTextureStages) {
  SetCamera();
  effect->SetMatrix("WVProj", (const D3DXMATRIX*)&wvp);
  // With no pixel shader in this pass, the stage 0 states from SetUp combine the texture with the
  // colour and coordinates that VS outputs.
  ASSERT_EQ(effect->SetTechnique("VertexOnly"), D3D_OK);
  Image fixed = DrawWorld(false);
  Image shaded = DrawWorld(true);
  ExpectSame(shaded, fixed);
}

TEST_F(TexturedTest, PixelShaderAloneRunsOnTheFixedVertexStageWithScreenVertices) {
  ASSERT_EQ(effect->SetTechnique("PixelOnly"), D3D_OK);
  // These vertices are already in pixels, so no camera is needed. Direct3D 9 puts pixel centres at
  // whole numbers: edges at -0.5 and 63.5 cover pixels 0..63 exactly, and each of the four texels
  // takes 16 pixels.
  ScreenVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {63.5f, -0.5f, 0, 1, 0xFFFF8080, 1, 0},
                       {63.5f, 63.5f, 0, 1, 0xFF80FF80, 1, 1}, {-0.5f, 63.5f, 0, 1, 0xFF8080FF, 0, 1}};
  device->SetFVF(kScreenFvf);
  Clear();
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  Image fixed = Capture();
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)); });
  Image shaded = Capture();
  ExpectSame(shaded, fixed);
  // Texel (1, 0) of the checker over pixels 16..31 of the top row, times the corner colours.
  EXPECT_TRUE(Near(shaded.at(20, 2), fixed.at(20, 2), 1));
}

// The fixed vertex half of a pixel-shader pass follows the fixed-function state even when a fixed
// draw in between has already taken the state change.
TEST_F(TexturedTest, PixelShaderPassFollowsStageStateChangedAroundAFixedDraw) {
  ASSERT_EQ(effect->SetTechnique("PixelOnly"), D3D_OK);
  // Field order follows the FVF set below: position with rhw, diffuse, then two coordinate sets.
  struct TwoSetVertex { float x, y, z, rhw; D3DCOLOR color; float u0, v0, u1, v1; };
  // Fills a full-height strip over pixels x1 to x2 - 1. Coordinates are constant across it, so the
  // whole strip shows one texel: 0.1 * 4 = 0.4 falls in texel 0 and 0.3 * 4 = 1.2 in texel 1.
  // White vertices leave the texel colour unchanged.
  auto quad = [](float x1, float x2, TwoSetVertex v[4]) {
    // Set 0 picks checker texel (0, 0) (grey), set 1 texel (1, 0) (green).
    v[0] = {x1 - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0.1f, 0.1f, 0.3f, 0.1f};
    v[1] = {x2 - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0.1f, 0.1f, 0.3f, 0.1f};
    v[2] = {x2 - 0.5f, 63.5f, 0, 1, 0xFFFFFFFF, 0.1f, 0.1f, 0.3f, 0.1f};
    v[3] = {x1 - 0.5f, 63.5f, 0, 1, 0xFFFFFFFF, 0.1f, 0.1f, 0.3f, 0.1f};
  };
  TwoSetVertex left[4], middle[4], right[4];
  quad(0, 20, left);
  quad(20, 40, middle);
  quad(40, 64, right);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
  Clear();
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, left, sizeof(TwoSetVertex)); });
  // Stage 0 now reads coordinate set 1, so PS should receive that set as its TEXCOORD0.
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, middle, sizeof(TwoSetVertex));  // the fixed path takes the change
  // The state has not changed since the fixed draw. If that draw alone had picked up the change,
  // this strip would still use set 0 and come out grey.
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, right, sizeof(TwoSetVertex)); });
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  Image image = Capture();
  EXPECT_TRUE(Near(image.at(10, 30), Rgba{64, 64, 64, 255}, 1)) << image.at(10, 30);
  EXPECT_TRUE(Near(image.at(30, 30), Rgba{0, 255, 0, 255}, 1)) << image.at(30, 30);
  EXPECT_TRUE(Near(image.at(50, 30), Rgba{0, 255, 0, 255}, 1)) << image.at(50, 30);
}

// Depth is written as z with w = 1, so it reaches the depth buffer as it is. The pass sets the
// depth and cull states it relies on.
const char kDepth[] = R"(
float4 Color;
float Depth;
float4 VS(float4 Pos : POSITION) : POSITION { return float4(Pos.xy, Depth, 1); }
float4 PS() : COLOR { return Color; }
technique T { pass P0 { ZEnable = true; ZWriteEnable = true; ZFunc = LESSEQUAL; CullMode = NONE;
                        VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

TEST_F(EffectRenderTest, NearerSurfaceWinsWhateverTheDrawingOrder) {
  ID3DXEffect* effect = MakeEffect(device, kDepth);
  ASSERT_NE(effect, nullptr);
  // Positions are in clip space: this strip covers pixels 0..47 and the next one 16..63, so they
  // overlap over 16..47. The z and colour fields are unused by the shader.
  ColorVertex left[4] = {{-1, 1, 0, 0, 0, 0}, {0.5f, 1, 0, 0, 0, 0}, {0.5f, -1, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0}};
  ColorVertex right[4] = {{-0.5f, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}, {-0.5f, -1, 0, 0, 0, 0}};
  device->SetFVF(kColorFvf);
  Clear();
  D3DXVECTOR4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
  effect->SetVector("Color", &red);
  effect->SetFloat("Depth", 0.3f);
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, left, sizeof(ColorVertex)); });
  effect->SetVector("Color", &blue);
  effect->SetFloat("Depth", 0.6f);  // farther: hidden where the red one is
  RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, right, sizeof(ColorVertex)); });
  Image image = Capture();
  // One sample for each region: 8 is under red alone, 32 in the overlap, where 0.6 fails LESSEQUAL
  // against 0.3, and 56 under blue alone.
  EXPECT_TRUE(Near(image.at(8, 32), Rgba{255, 0, 0, 255}, 1)) << image.at(8, 32);
  EXPECT_TRUE(Near(image.at(32, 32), Rgba{255, 0, 0, 255}, 1)) << image.at(32, 32);
  EXPECT_TRUE(Near(image.at(56, 32), Rgba{0, 0, 255, 255}, 1)) << image.at(56, 32);
  effect->Release();
}

// Bones as Direct3D 9 skinning shaders take them: a float4x3 palette indexed per vertex.
const char kPalette[] = R"(
float4x3 Bones[2];
float4x4 ViewProj;
float4 VS(float4 Pos : POSITION, float4 Index : BLENDINDICES) : POSITION {
  float3 p = mul(Pos, Bones[Index.x]);
  return mul(float4(p, 1), ViewProj);
}
float4 PS() : COLOR { return float4(1, 1, 0, 1); }
technique T { pass P0 { CullMode = NONE; VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

// The index bytes start at offset 12, as the declaration states. UBYTE4 reaches the shader as
// whole numbers, not scaled to 0..1, so a byte of 1 selects Bones[1].
struct BoneVertex {
  float x, y, z;
  uint8_t index[4];
};

TEST_F(EffectRenderTest, Float4x3PaletteSkinsByBoneIndex) {
  ID3DXEffect* effect = MakeEffect(device, kPalette);
  ASSERT_NE(effect, nullptr);
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                  {0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                  {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  // Pixels 8..24 across and 16..48 down, on bone 1; 1 unit is 32 pixels.
  BoneVertex quad[4] = {{-0.75f, 0.5f, 0.5f, {1, 0, 0, 0}}, {-0.25f, 0.5f, 0.5f, {1, 0, 0, 0}},
                        {-0.25f, -0.5f, 0.5f, {1, 0, 0, 0}}, {-0.75f, -0.5f, 0.5f, {1, 0, 0, 0}}};
  // Set as 4 x 4 matrices although the shader declares float4x3. The column left out is the
  // constant 0, 0, 0, 1; the translation is in the fourth row and is kept.
  D3DXMATRIX bones[2];
  D3DMATRIX off = Translation(5, 5, 0), identity = Identity(), moveRight = Translation(1, 0, 0);
  std::memcpy(&bones[0], &off, sizeof off);  // bone 0 would throw the quad off the target
  std::memcpy(&bones[1], &identity, sizeof identity);
  effect->SetMatrix("ViewProj", (const D3DXMATRIX*)&identity);
  auto draw = [&] {
    Clear();
    device->SetVertexDeclaration(declaration);
    RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(BoneVertex)); });
    return Capture();
  };
  ASSERT_EQ(effect->SetMatrixArray("Bones", bones, 2), D3D_OK);
  Image unmoved = draw();
  // One unit right in clip space is half the target, 32 pixels: columns 8..23 become 40..55.
  std::memcpy(&bones[1], &moveRight, sizeof moveRight);
  ASSERT_EQ(effect->SetMatrixArray("Bones", bones, 2), D3D_OK);
  Image moved = draw();
  const Rgba yellow{255, 255, 0, 255}, background{32, 32, 32, 255};
  for (int y = 0; y < (int)kSize; ++y)
    for (int x = 0; x < (int)kSize; ++x) {
      // The ranges are half-open because of the fill rule: a pixel centre exactly on a left or top
      // edge is drawn, one on a right or bottom edge is not.
      bool inQuad = y >= 16 && y < 48;
      ASSERT_TRUE(Near(unmoved.at(x, y), inQuad && x >= 8 && x < 24 ? yellow : background, 1)) << x << ", " << y;
      ASSERT_TRUE(Near(moved.at(x, y), inQuad && x >= 40 && x < 56 ? yellow : background, 1)) << x << ", " << y;
    }
  device->SetVertexDeclaration(nullptr);
  declaration->Release();
  effect->Release();
}

// Scale touches red alone, so green, blue and alpha show exactly what the sampler returned.
// Blending is off so that alpha cannot alter the result.
const char kShowTexture[] = R"(
texture Tex;
float Scale = 1.0;
sampler Samp = sampler_state { Texture = <Tex>; MinFilter = POINT; MagFilter = POINT; };
float4 PS(float2 Uv : TEXCOORD0) : COLOR { float4 t = tex2D(Samp, Uv); return float4(t.r * Scale, t.g, t.b, t.a); }
technique T { pass P0 { AlphaBlendEnable = false; PixelShader = compile ps_2_0 PS(); } }
)";

TEST_F(EffectRenderTest, R32FClearedWithWhiteReadsOneAndSamplesGreenBlueAlphaOne) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
  IDirect3DSurface9 *surface = nullptr, *back = nullptr;
  target->GetSurfaceLevel(0, &surface);
  device->GetRenderTarget(0, &back);
  ID3DXEffect* effect = MakeEffect(device, kShowTexture);
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Tex", target);
  effect->SetFloat("Scale", 0.5f);
  // Red follows the clear, 1 * 0.5 = 128 or 0, while the channels R32F does not store must read
  // one both times.
  for (D3DCOLOR clear : {0xFFFFFFFFu, 0x00000000u}) {
    device->SetRenderTarget(0, surface);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
    // The texture must stop being the target before it is sampled. Setting a render target also
    // resets the viewport to its full size, so the quad is not confined to 8 x 8.
    device->SetRenderTarget(0, back);
    Clear();
    RunPasses(effect, [&] { DrawFullQuad(0xFFFFFFFF); });
    int red = clear ? 128 : 0;
    EXPECT_TRUE(Near(ReadPixel(10, 50), Rgba{red, 255, 255, 255}, 1)) << ReadPixel(10, 50);
  }
  effect->Release();
  surface->Release();
  back->Release();
  target->Release();
}

const char kFeedback[] = R"(
texture Scene;
sampler SceneSamp = sampler_state { Texture = <Scene>; MinFilter = POINT; MagFilter = POINT; };
float4 PS(float2 Uv : TEXCOORD0) : COLOR { return tex2D(SceneSamp, Uv) * 0.5; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

// A pass that reads the texture it draws on samples a copy taken at its first draw after the
// binding of the target, so overlapping draws do not see each other.
TEST_F(EffectRenderTest, PassReadingItsOwnTargetSamplesACopyTakenAtTheFirstDrawAfterTheBinding) {
  IDirect3DTexture9* scene = nullptr;
  ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &scene,
                                  nullptr),
            D3D_OK);
  IDirect3DSurface9 *surface = nullptr, *back = nullptr, *copy = nullptr;
  scene->GetSurfaceLevel(0, &surface);
  device->GetRenderTarget(0, &back);
  // GetRenderTargetData needs a system memory surface of the same size and format as the target.
  device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  ID3DXEffect* effect = MakeEffect(device, kFeedback);
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Scene", scene);
  // Fetches the target again at each call, so it sees the latest draws. A8R8G8B8 lies in memory as
  // blue, green, red, alpha, hence the + 2; rows are Pitch bytes apart, which may exceed the width
  // times 4.
  auto red = [&](int x, int y) {
    device->GetRenderTargetData(surface, copy);
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    int r = ((const uint8_t*)locked.pBits)[y * locked.Pitch + x * 4 + 2];
    copy->UnlockRect();
    return r;
  };
  device->SetRenderTarget(0, surface);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  // The quads overlap over pixels 24..39. Reading the copy gives 255 * 0.5 = 128 there as
  // elsewhere; reading the first quad's output would give 64.
  RunPasses(effect, [&] {
    DrawScreenQuad(0, 0, 40, kSize, 0xFFFFFFFF);
    DrawScreenQuad(24, 0, kSize, kSize, 0xFFFFFFFF);  // over the first one: still reads the copy
  });
  EXPECT_NEAR(red(10, 10), 128, 1);
  EXPECT_NEAR(red(30, 10), 128, 1);
  EXPECT_NEAR(red(60, 10), 128, 1);
  device->SetRenderTarget(0, surface);  // a new binding takes a new copy
  // The new copy holds 128, so pixels 0..15 are halved to 64. Column 30 is outside this quad and
  // keeps its 128.
  RunPasses(effect, [&] { DrawScreenQuad(0, 0, 16, kSize, 0xFFFFFFFF); });
  EXPECT_NEAR(red(10, 10), 64, 1);
  EXPECT_NEAR(red(30, 10), 128, 1);
  device->SetRenderTarget(0, back);
  effect->Release();
  copy->Release();
  surface->Release();
  back->Release();
  scene->Release();
}

// A vertex shader below 3.0 writes its colours into registers that hold 0..1: the pixel shader
// reads them saturated, while texture coordinates and every vs_3_0 output pass as written.
const char kColorRange[] = R"(
struct VOut { float4 Pos : POSITION; float4 C0 : COLOR0; float4 C1 : COLOR1; float2 T : TEXCOORD0; };
VOut VS(float4 Pos : POSITION) {
  VOut o;
  o.Pos = float4(Pos.xy, 0.5, 1);
  o.C0 = float4(2, -1, 0.5, 1);
  o.C1 = float4(2, 0, 0, 1);
  o.T = float2(2, -1);
  return o;
}
float4 Colors(VOut i) : COLOR { return float4(i.C0.r * 0.5, i.C0.g * 0.5 + 0.5, i.C1.r * 0.5, 1); }
float4 Coords(VOut i) : COLOR { return float4(i.T.x * 0.5, i.T.y * 0.5 + 0.5, 0, 1); }
technique V11 { pass P0 { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_2_0 Colors(); } }
technique V20 { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Colors(); } }
technique V30 { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Colors(); } }
technique V20Coords { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Coords(); } }
technique V30Coords { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Coords(); } }
)";

TEST_F(EffectRenderTest, ColoursOfVertexShadersBelow30AreSaturatedBeforeThePixelShader) {
  // Saturated, C0 becomes (1, 0, 0.5) and C1.r becomes 1, so the three channels are 0.5, 0 * 0.5 +
  // 0.5 and 0.5: 128 each. Unsaturated, 2 * 0.5 gives 255 and -1 * 0.5 + 0.5 gives 0. The Coords
  // techniques expect the unsaturated values from both versions.
  struct Case {
    const char* technique;
    Rgba expected;
  } cases[] = {
      {"V11", {128, 128, 128, 255}}, {"V20", {128, 128, 128, 255}}, {"V30", {255, 0, 255, 255}},
      {"V20Coords", {255, 0, 0, 255}}, {"V30Coords", {255, 0, 0, 255}},
  };
  std::string errors;
  ID3DXEffect* effect = MakeEffect(device, kColorRange, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  const float quad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  device->SetFVF(D3DFVF_XYZ);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  for (const Case& c : cases) {
    ASSERT_EQ(effect->SetTechnique(c.technique), D3D_OK);
    Clear(0xFF000000);
    RunPasses(effect, [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]); });
    EXPECT_TRUE(Near(ReadPixel(20, 20), c.expected, 1)) << c.technique << ": " << ReadPixel(20, 20);
  }
  effect->Release();
}

TEST_F(EffectRenderTest, CreationFailuresHitTheChosenFormatsOnly) {
  struct Case { D3DFORMAT format; DWORD usage; };
  const Case cases[] = {{D3DFMT_R32F, 0}, {D3DFMT_R16F, 0}, {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET},
                        {D3DFMT_D24X8, 0}, {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL}};
  // Tells whether a creation succeeds, and releases what it made. Depth formats go through
  // CreateDepthStencilSurface, the others through CreateTexture, where a render target has to be
  // in the default pool.
  auto made = [&](D3DFORMAT format, DWORD usage) {
    HRESULT hr;
    if (usage & D3DUSAGE_DEPTHSTENCIL || format == D3DFMT_D24X8 || format == D3DFMT_D16) {
      IDirect3DSurface9* s = nullptr;
      hr = device->CreateDepthStencilSurface(16, 16, format, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr);
      if (s) s->Release();
    } else {
      IDirect3DTexture9* t = nullptr;
      hr = device->CreateTexture(16, 16, 1, usage, format, usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &t, nullptr);
      if (t) t->Release();
    }
    return hr == D3D_OK;
  };
  // A failure injected with usage 0 is tried with a concrete usage, depth-stencil for D24X8 and
  // render target for the float formats. The same creation must succeed once the failures are
  // cleared, which shows that the injection caused the refusal and not the format.
  for (const Case& c : cases) {
    D3D9InjectCreateFailure(c.format, c.usage);
    EXPECT_FALSE(made(c.format, c.usage ? c.usage : (c.format == D3DFMT_D24X8 ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET)))
        << c.format;
    D3D9ClearCreateFailures();
    EXPECT_TRUE(made(c.format, c.format == D3DFMT_D24X8 || c.format == D3DFMT_D16 ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET))
        << c.format;
  }
  // An A8R8G8B8 target failing leaves plain A8R8G8B8 textures alone.
  D3D9InjectCreateFailure(D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
  EXPECT_TRUE(made(D3DFMT_A8R8G8B8, 0));
  EXPECT_FALSE(made(D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET));
  // The injection calls take no device, so a failure left in place could reach creations after
  // this test.
  D3D9ClearCreateFailures();
}

}  // namespace
