// Struct and typedef'd parameters: their values live member by member (initialisers, SetValue)
// and reach the shaders that way, array elements and nested members included.
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

const char kStructs[] = R"(
struct Light { float4 color; float3 dir; float power; };
struct Mixed { int count; float scale; bool on; };
struct Outer { Light light; float k[2]; };
typedef float4 vec4;
typedef Light LightAlias;
Light Lights[2] = { { {1, 0, 0, 1}, {0, 0, 1}, 0.5 }, { float4(0, 1, 0, 1), {0, 1, 0}, 0.25 } };
LightAlias One;
Mixed M = { 3, 0.1, true };
Outer O = { { {0, 0, 0, 1}, {0, 0, 0}, 0.0 }, { 0.2, 0.6 } };
vec4 Tint = {1, 1, 1, 1};
float4 Arrays(float2 uv : TEXCOORD0) : COLOR {
  return float4(Lights[0].color.r * Lights[0].power, Lights[1].color.g * Lights[1].power, One.power, 1) * Tint;
}
float4 Members(float2 uv : TEXCOORD0) : COLOR {
  return float4(M.count * M.scale, M.on ? 1.0 : 0.0, O.k[1], 1);
}
technique Light { pass P0 { PixelShader = compile ps_2_0 Arrays(); } }
technique Member { pass P0 { PixelShader = compile ps_2_0 Members(); } }
)";

class EffectStructTest : public EffectTest {};

TEST_F(EffectStructTest, InitialisersReachEveryElementAndMemberOfStructParameters) {
  ID3DXEffect* effect = MakeEffect(device, kStructs);
  ASSERT_NE(effect, nullptr);
  // Lights[0].power halves red, Lights[1].power quarters green; One was never set: zero blue.
  EXPECT_TRUE(Near(Draw(effect, "Light"), Rgba{128, 64, 0, 255}, 1)) << Draw(effect, "Light");
  // An int, a float and a bool member, and the second element of a member array.
  EXPECT_TRUE(Near(Draw(effect, "Member"), Rgba{77, 255, 153, 255}, 1)) << Draw(effect, "Member");
  effect->Release();
}

TEST_F(EffectStructTest, SetValueWritesAStructMemberByMemberAndTypedefsHoldValues) {
  ID3DXEffect* effect = MakeEffect(device, kStructs);
  ASSERT_NE(effect, nullptr);
  const float one[8] = {0, 0, 0, 0, 0, 0, 0, 0.75f};  // color, dir, power
  ASSERT_EQ(effect->SetValue("One", one, sizeof one), D3D_OK);
  D3DXVECTOR4 tint(1, 1, 0.5f, 1);
  ASSERT_EQ(effect->SetVector("Tint", &tint), D3D_OK);  // a typedef'd float4 is a vector
  EXPECT_TRUE(Near(Draw(effect, "Light"), Rgba{128, 64, 96, 255}, 1)) << Draw(effect, "Light");
  // The whole array: element 1's green at full power.
  const float lights[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(effect->SetValue("Lights", lights, sizeof lights), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect, "Light"), Rgba{0, 255, 96, 255}, 1)) << Draw(effect, "Light");
  // Ints stay ints: count 5 times scale 0.1.
  struct { int32_t count; float scale; int32_t on; } mixed = {5, 0.1f, 0};
  ASSERT_EQ(effect->SetValue("M", &mixed, sizeof mixed), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect, "Member"), Rgba{128, 0, 153, 255}, 1)) << Draw(effect, "Member");
  effect->Release();
}

// A struct parameter nothing sets is drawn with zeros, never with values GL reads past.
TEST_F(EffectStructTest, AStructParameterWithoutAValueDrawsWithZeros) {
  const char text[] = R"(
struct S { float4 a; float4 b[3]; };
S Unset;
float4 PS() : COLOR { return Unset.a + Unset.b[2] + float4(0, 0, 0, 1); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{0, 0, 0, 255}, 0));
  const float values[16] = {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0};
  ASSERT_EQ(effect->SetValue("Unset", values, sizeof values), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{128, 0, 128, 255}, 1)) << Draw(effect, "T");
  effect->Release();
}

}  // namespace

namespace {

// A member after an array member starts where the whole array ends, in what SetValue takes and in
// what the shader reads.
TEST_F(EffectStructTest, AMemberAfterAnArrayMemberStartsWhereTheArrayEnds) {
  const char text[] = R"(
struct S { float2 a[2]; float b; float4 c; };
S Value;
float4 PS() : COLOR { return float4(Value.b, Value.a[1].y, Value.c.x, 1); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  const float values[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  ASSERT_EQ(effect->SetValue("Value", values, sizeof values), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{128, 102, 153, 255}, 1)) << Draw(effect, "T");
  effect->Release();
}

}  // namespace
