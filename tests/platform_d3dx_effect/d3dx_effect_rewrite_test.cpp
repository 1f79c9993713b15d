// Shader code the Windows compiler took and glslang's HLSL front end refuses as written: globals a
// shader writes, array casts, a for loop's variable read after the loop, compile arguments wider
// than the parameter, VPOS narrower than float4. Each is drawn and probed. A program GL cannot link
// fails the effect's creation with GL's message.
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

class EffectRewriteTest : public EffectTest {
 protected:
  // Draws the effect's only technique once and returns the pixel at x, y.
  Rgba DrawAt(ID3DXEffect* effect, int x, int y) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RunPasses(effect, [&] { DrawFullQuad(0xFFFFFFFF); });
    return ReadPixel(x, y);
  }
};

struct DrawCase {
  const char* what;
  const char* text;  // a pixel shader PS() and whatever it needs
  Rgba expected;
};

const char kPass[] = "\ntechnique T { pass P0 { PixelShader = compile ps_3_0 PS(); } }\n";

TEST_F(EffectRewriteTest, ShadersThatTheHlslFrontEndRefusesAsWrittenDrawWhatTheySay) {
  const DrawCase cases[] = {
      {"a global written by the entry", R"(
float4 SurfColor = {0.25, 0.5, 0, 1};
float Gain = 2;
float4 PS() : COLOR { SurfColor.rg *= Gain; return SurfColor; })",
       {128, 255, 0, 255}},
      {"a global written by a helper and read by the entry", R"(
float3 Acc = {0.1, 0, 0};
void Add(float v) { Acc.g += v; Acc += 0.1; }
float4 PS() : COLOR { Add(0.3); Add(0.2); return float4(Acc, 1); })",
       {77, 179, 51, 255}},
      {"array casts", R"(
float4 V = {0.1, 0.2, 0.3, 0.4};
float4 PS() : COLOR {
  float a[4] = (float[4])V;
  int b[4] = (int[4])float4(1.5, 2.5, 0, 3);
  return float4(a[1], a[3], b[1] / 4.0, 1);
})",
       {51, 102, 128, 255}},
      {"a for variable read after its loop", R"(
float4 PS() : COLOR {
  float sum = 0;
  for (int i = 0; i < 3; i++) sum += 0.1;
  return float4(sum, i / 4.0, 0, 1);
})",
       {77, 191, 0, 255}},
      {"two loops declaring one variable", R"(
float4 PS() : COLOR {
  float sum = 0;
  for (int i = 0; i < 2; i++) sum += 0.1;
  for (int i = 0; i < 4; i++) sum += 0.1;
  return float4(sum, i / 8.0, 0, 1);
})",
       {153, 128, 0, 255}},
  };
  for (const DrawCase& c : cases) {
    std::string errors;
    ID3DXEffect* effect = MakeEffect(device, std::string(c.text) + kPass, &errors);
    ASSERT_NE(effect, nullptr) << c.what << ": " << errors;
    EXPECT_TRUE(Near(Draw(effect), c.expected, 1)) << c.what << ": " << Draw(effect);
    // What a shader writes is its own copy: the next draw starts from the parameter again.
    EXPECT_TRUE(Near(Draw(effect), c.expected, 1)) << c.what << ", drawn again: " << Draw(effect);
    effect->Release();
  }
}

TEST_F(EffectRewriteTest, AShaderWritingAGlobalLeavesTheParameterAsSet) {
  const char text[] = R"(
float4 SurfColor = {0.25, 0.5, 0, 1};
float4 PS() : COLOR { SurfColor.b = 1; return SurfColor; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect), Rgba{64, 128, 255, 255}, 1)) << Draw(effect);
  D3DXVECTOR4 color;
  ASSERT_EQ(effect->GetVector("SurfColor", &color), D3D_OK);
  EXPECT_FLOAT_EQ(color.z, 0.0f);
  D3DXVECTOR4 red(1, 0, 0, 1);
  ASSERT_EQ(effect->SetVector("SurfColor", &red), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect), Rgba{255, 0, 255, 255}, 1)) << Draw(effect);
  effect->Release();
}

// A compile argument wider than its parameter gives the parameter its first components.
TEST_F(EffectRewriteTest, WiderCompileArgumentsAreTruncatedToTheParameter) {
  const char text[] = R"(
float2 Pair = {0.5, 1.0};
float4 Quad = {0.25, 0.75, 1, 1};
float4 PS(uniform float scale, uniform float3 tint) : COLOR { return float4(tint * scale, 1); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(Pair, Quad); } }
technique Literal { pass P0 { PixelShader = compile ps_2_0 PS(float2(1, 0), float4(0.5, 0.25, 0, 0)); } }
)";
  std::string errors;
  ID3DXEffect* effect = MakeEffect(device, text, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{32, 96, 128, 255}, 1)) << Draw(effect, "T");
  D3DXVECTOR4 pair(1, 0, 0, 0);
  ASSERT_EQ(effect->SetVector("Pair", &pair), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{64, 191, 255, 255}, 1)) << Draw(effect, "T");
  EXPECT_TRUE(Near(Draw(effect, "Literal"), Rgba{128, 64, 0, 255}, 1)) << Draw(effect, "Literal");
  effect->Release();
}

// VPOS is the pixel's column and row from the top left, whole numbers, in a float2 as well as a
// float4.
TEST_F(EffectRewriteTest, VposGivesThePixelWhateverItsWidth) {
  const char text[] = R"(
float4 Narrow(float2 p : VPOS) : COLOR { return float4(p.x / 64, p.y / 64, frac(p.x) + frac(p.y), 1); }
float4 Wide(float4 p : VPOS) : COLOR { return float4(p.x / 64, p.y / 64, frac(p.x) + frac(p.y), 1); }
float4 Other(float2 uv : TEXCOORD0, float2 p : VPOS) : COLOR { return float4(p.y / 64, p.x / 64, 0, 1); }
technique Narrow { pass P0 { PixelShader = compile ps_3_0 Narrow(); } }
technique Wide { pass P0 { PixelShader = compile ps_3_0 Wide(); } }
technique Other { pass P0 { PixelShader = compile ps_3_0 Other(); } }
)";
  std::string errors;
  ID3DXEffect* effect = MakeEffect(device, text, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  for (const char* technique : {"Narrow", "Wide"}) {
    ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
    EXPECT_TRUE(Near(DrawAt(effect, 10, 40), Rgba{40, 159, 0, 255}, 1)) << technique << ": " << DrawAt(effect, 10, 40);
  }
  ASSERT_EQ(effect->SetTechnique("Other"), D3D_OK);
  EXPECT_TRUE(Near(DrawAt(effect, 10, 40), Rgba{159, 40, 0, 255}, 1)) << DrawAt(effect, 10, 40);
  effect->Release();
}

// glslang takes this shader; GL cannot link a program with that many constants. The effect is not
// made, and the message says which pass and why.
TEST_F(EffectRewriteTest, AProgramGlCannotLinkFailsTheEffectWhenItIsMade) {
  const char text[] = R"(
float4 Big[8192];
float4 PS(float2 uv : TEXCOORD0) : COLOR { return Big[(int)(uv.x * 8191)]; }
technique Fine { pass P0 { } }
technique Heavy { pass P0 { } pass P1 { PixelShader = compile ps_3_0 PS(); } }
)";
  std::string errors;
  ID3DXEffect* effect = MakeEffect(device, text, &errors);
  EXPECT_EQ(effect, nullptr);
  if (effect) effect->Release();
  EXPECT_NE(errors.find("memory: error: the program of Heavy, pass 1 does not link"), std::string::npos) << errors;
}

}  // namespace
