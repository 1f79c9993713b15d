// Declarations as the Windows compiler took them: initialisers and array sizes evaluated as
// constant expressions (or refused with a message), shader arrays chosen by a parameter when the
// pass is applied, DWORD and half vectors and matrices, and the pass and sampler states.
#include <cmath>
#include <cstring>
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

// Each test builds an effect from text in memory and checks what came of it from outside:
// parameter values read back, error text, device states or a drawn pixel. The initialiser and
// refusal tests put their declarations in front of this shared trailer, because an effect without
// a technique is refused whatever its declarations say. Its leading newline ends the declaration's
// own line. The later tests bring their own techniques and change parameters between or inside
// passes, so the order of Begin, BeginPass, EndPass and End matters there.
const char kTechnique[] = "\nfloat4 PS() : COLOR { return 1; }\ntechnique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";

class EffectDeclarationsTest : public EffectTest {};

// The length of values is the number of floats the parameter's type must hold, so it sizes the
// read as well as the comparison.
struct ValueCase {
  const char* name;
  std::vector<float> values;
};

// Every default is read back through GetFloatArray, whatever its declared type: the bool J reads
// as 1 and the int E as 3.
TEST_F(EffectDeclarationsTest, InitialisersAreConstantExpressions) {
  // Integer and float arithmetic must stay apart: 7 / 2 is 3 for E, while 7 / 2.0 is 3.5 for F. D
  // reads the default of C, another parameter, so 0.75 * 2 gives 1.5. L has N * 2 = 4 elements of
  // two floats, filled in order from braces, a constructor and bare numbers alike. R is 16 | 3 =
  // 19, and the swizzle .wy of (1, 2, 3, 4) makes P (4, 2).
  const std::string text = std::string(R"(
static const float DLHigh = 0.5;
static const float DLNormal = 0.25;
static const int N = 2;
float A = 1.0/512;
float3 B = normalize(float3(1, 0, 1));
float C = DLHigh+DLNormal;
float D = C * 2;
int E = 7 / 2;
float F = 7 / 2.0;
float4 G = 0.5;
float4x4 H = { 1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  1, 2, 3, 1 };
bool J = 1 < 2 && !false;
float K[] = { 1, 2, 3 };
float2 L[N * 2] = { {1, 2}, float2(3, 4), 5, 6, 7, 8 };
float M = sin(0) + pow(2, 3) + max(1, 4) + lerp(0, 10, 0.5) + dot(float2(1, 2), float2(3, 4));
float O = 1 > 2 ? 5 : 6;
float2 P = float4(1, 2, 3, 4).wy;
float3 Q = (float3)0.25;
int R = (1 << 4) | 3;
float S = -DLHigh * (2 + 1);
)") + kTechnique;
  std::string errors;
  ID3DXEffect* effect = MakeEffect(device, text, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  // The vector (1, 0, 1) has length sqrt(2), so normalize leaves 1 / sqrt(2) = sqrt(0.5) in x and
  // z.
  const float r = std::sqrt(0.5f);
  const ValueCase cases[] = {
      {"A", {1.0f / 512}}, {"B", {r, 0, r}}, {"C", {0.75f}}, {"D", {1.5f}}, {"E", {3}}, {"F", {3.5f}},
      {"G", {0.5f, 0.5f, 0.5f, 0.5f}}, {"H", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}}, {"J", {1}},
      {"K", {1, 2, 3}}, {"L", {1, 2, 3, 4, 5, 6, 7, 8}}, {"M", {8 + 4 + 5 + 11}}, {"O", {6}}, {"P", {4, 2}},
      {"Q", {0.25f, 0.25f, 0.25f}}, {"R", {19}}, {"S", {-1.5f}},
  };
  for (const ValueCase& c : cases) {
    std::vector<float> got(c.values.size() + 1, -99.0f);  // one more: what lies past the parameter stays
    // The call is asked for one float more than the type holds and must still succeed. For K that
    // is four floats: 1, 2, 3 and an untouched -99.
    ASSERT_EQ(effect->GetFloatArray(c.name, got.data(), (UINT)got.size()), D3D_OK) << c.name;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(got[i], c.values[i], 1e-6) << c.name << "[" << i << "]";
    EXPECT_EQ(got.back(), -99.0f) << c.name << " holds more values than its type";
  }
  effect->Release();
}

// The message is searched for as a part of the error text, so a case may spell out the file and
// line or give the reason alone.
struct RefusedCase {
  const char* declaration;
  const char* message;
};

TEST_F(EffectDeclarationsTest, AnInitialiserOrSizeThatIsNoConstantFailsTheEffectNamingIt) {
  const RefusedCase cases[] = {
      {"sampler S; float4 X = tex2D(S, 0);", "memory(2): error: cannot evaluate the initialiser of 'X': 'tex2D'"},
      {"float Y = Unknown;", "cannot evaluate the initialiser of 'Y': 'Unknown' is not a constant"},
      {"int Z = 1 / 0;", "cannot evaluate the initialiser of 'Z': division by zero"},
      {"float3 W = float3(1, 2);", "cannot evaluate the initialiser of 'W'"},
      {"float4 V = {1, 2};", "cannot evaluate the initialiser of 'V': an initialiser of 2 values for 4"},
      {"float U[];", "the array 'U' has no size"},
      {"float T[Missing];", "the array size of 'T' is not a positive constant"},
      {"float Q[2 - 3];", "the array size of 'Q' is not a positive constant"},
  };
  for (const RefusedCase& c : cases) {
    std::string errors;
    ID3DXEffect* effect = MakeEffect(device, std::string("\n") + c.declaration + kTechnique, &errors);
    EXPECT_EQ(effect, nullptr) << c.declaration;
    // An effect that was created against expectation is released, so that the loop can go on to
    // the next case without leaking it.
    if (effect) effect->Release();
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.declaration << ": " << errors;
  }
}

// The Bone.fx pattern: one vertex shader per bone count, the pass picking the element that the
// parameter names whenever it is applied (and again when the parameter changes inside it).
TEST_F(EffectDeclarationsTest, AShaderArrayElementIsChosenByItsParameterWhenThePassIsApplied) {
  // Each array element compiles VS with another literal for bones, so exactly one of the three
  // comparisons is 1. Element 2 gives (0, 0, 1), blue, and the pixel's colour tells which element
  // ran.
  const char text[] = R"(
static const int MaxBones = 3;
int CurNumBones = 1;
struct VOut { float4 pos : POSITION; float4 color : COLOR0; };
VOut VS(float4 pos : POSITION, uniform int bones) {
  VOut o;
  o.pos = pos;
  o.color = float4(bones == 0, bones == 1, bones == 2, 1);
  return o;
}
float4 PS(float4 c : COLOR0) : COLOR { return c; }
VertexShader vs[MaxBones] = { compile vs_2_0 VS(0), compile vs_2_0 VS(1), compile vs_2_0 VS(2) };
technique T { pass P0 { CullMode = NONE; VertexShader = (vs[CurNumBones]); PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  struct Position { float x, y, z; };
  // The vertex shader passes positions through, so these are clip space corners covering the whole
  // target. CullMode = NONE in the pass makes their winding irrelevant.
  const Position quad[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
  device->SetFVF(D3DFVF_XYZ);
  auto draw = [&] { device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Position)); };
  const Rgba expected[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  // The order starts away from the default of 1 and changes the index at each step, so a choice
  // fixed at creation or kept from the last pass shows up as a wrong colour.
  for (int bones : {2, 0, 1}) {
    ASSERT_EQ(effect->SetInt("CurNumBones", bones), D3D_OK);
    // Clearing to black keeps a draw that did nothing from passing on the colour left by the round
    // before.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RunPasses(effect, draw);
    EXPECT_TRUE(Near(ReadPixel(20, 20), expected[bones], 0)) << bones << ": " << ReadPixel(20, 20);
  }
  // The loop ended with bones at 1, so this pass begins with element 1 and the target is green.
  // Blue can appear only if the change made inside the pass reached the draw.
  UINT passes = 0;
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  effect->SetInt("CurNumBones", 2);
  // A parameter set between BeginPass and EndPass has to be committed before the draw that should
  // use it.
  effect->CommitChanges();
  draw();
  effect->EndPass();
  effect->End();
  EXPECT_TRUE(Near(ReadPixel(20, 20), expected[2], 0)) << ReadPixel(20, 20);
  effect->Release();
}

TEST_F(EffectDeclarationsTest, UpperCaseDwordAndHalfVectorsAndMatricesAreTypes) {
  // With the defaults, Half(H) is (0.5, 0.25), M2[0][0] is 1, M2[1][1] is 0.5 and m == 3 holds.
  // The colour is (0.5, 0.25, 0.5), or about 128, 64, 128.
  const char text[] = R"(
DWORD Mask = 3;
vector<half, 3> H = {0.5, 0.25, 1};
matrix<half, 2, 2> M2 = {1, 0, 0, 0.5};
vector<half, 2> Half(vector<half, 3> v) { return v.xy; }
float4 PS() : COLOR {
  DWORD m = Mask;
  vector<half, 2> t = Half(H);
  return float4(t.x * M2[0][0], t.y, M2[1][1] * (m == 3), 1);
}
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect), Rgba{128, 64, 128, 255}, 1)) << Draw(effect);
  // H has three components, so the fourth float has no place in it. The colour becomes (1, 0.5),
  // and Mask = 2 makes m == 3 false, which takes blue to 0.
  D3DXVECTOR4 h(1, 0.5f, 0, 0);
  ASSERT_EQ(effect->SetVector("H", &h), D3D_OK);
  ASSERT_EQ(effect->SetInt("Mask", 2), D3D_OK);
  EXPECT_TRUE(Near(Draw(effect), Rgba{255, 128, 0, 255}, 1)) << Draw(effect);
  effect->Release();
}

TEST_F(EffectDeclarationsTest, PassAndSamplerStatesReachTheDeviceAndEndRestoresThem) {
  // Nothing is drawn here: the pass sets both shaders to null, and its states are read back from
  // the device.
  const char text[] = R"(
float4 Fog = {0, 1, 0, 1};
texture Tex;
sampler Samp = sampler_state { Texture = <Tex>; Filter = MIN_MAG_LINEAR_MIP_POINT; MipLODBias = -1; };
sampler Flat = sampler_state { Filter = POINT; };
technique T { pass P0 {
  VertexShader = NULL; PixelShader = 0;
  Wrap0 = U | V; Wrap9 = W; Wrap15 = COORD3;
  FogColor = <Fog>; TextureFactor = float4(0, 0, 1, 0.5); Ambient = {1, 0.5, 0};
  LightEnable[1] = true; LightType[1] = POINT; LightDiffuse[1] = float4(0.5, 0.25, 1, 1); LightRange[1] = 10;
  MaterialDiffuse = float4(0.1, 0.2, 0.3, 0.4); MaterialPower = 8;
  ClipPlane[0] = float4(0, 1, 0, 0);
  Sampler[2] = (Samp); Sampler[3] = (Flat);
} }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  auto rs = [&](D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    device->GetRenderState(s, &v);
    return v;
  };
  auto ss = [&](DWORD stage, D3DSAMPLERSTATETYPE s) {
    DWORD v = 0;
    device->GetSamplerState(stage, s, &v);
    return v;
  };
  // Taken before Begin, because the pass changes the material and the last check compares it with
  // this copy byte by byte.
  D3DMATERIAL9 before{};
  device->GetMaterial(&before);
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  // U | V is 1 | 2 = 3, W is 4 and COORD3 is 8. WRAP8 to WRAP15 do not follow WRAP7 in the render
  // state numbering, so states from both ranges are checked.
  EXPECT_EQ(rs(D3DRS_WRAP0), 3u);
  EXPECT_EQ(rs(D3DRS_WRAP9), 4u);
  EXPECT_EQ(rs(D3DRS_WRAP15), 8u);
  EXPECT_EQ(rs(D3DRS_FOGCOLOR), 0xFF00FF00u);      // a float4 parameter packed as a D3DCOLOR
  // Alpha 0.5 * 255 = 127.5 rounds up to 128, the 0x80 in the top byte.
  EXPECT_EQ(rs(D3DRS_TEXTUREFACTOR), 0x800000FFu);  // r, g, b, a from 0 to 1
  EXPECT_EQ(rs(D3DRS_AMBIENT), 0xFFFF8000u);        // no alpha: opaque
  BOOL enabled = FALSE;
  device->GetLightEnable(1, &enabled);
  EXPECT_TRUE(enabled);
  D3DLIGHT9 light{};
  ASSERT_EQ(device->GetLight(1, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(light.Diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(light.Range, 10.0f);
  D3DMATERIAL9 material{};
  device->GetMaterial(&material);
  EXPECT_FLOAT_EQ(material.Diffuse.b, 0.3f);
  EXPECT_FLOAT_EQ(material.Power, 8.0f);
  // One Filter state sets three sampler states: linear for min and mag, point for mip.
  EXPECT_EQ(ss(2, D3DSAMP_MINFILTER), (DWORD)D3DTEXF_LINEAR);
  EXPECT_EQ(ss(2, D3DSAMP_MAGFILTER), (DWORD)D3DTEXF_LINEAR);
  EXPECT_EQ(ss(2, D3DSAMP_MIPFILTER), (DWORD)D3DTEXF_POINT);
  // The device keeps the bias as the float's bit pattern in a DWORD, so the bits are compared and
  // not a converted number.
  EXPECT_EQ(ss(2, D3DSAMP_MIPMAPLODBIAS), FloatBits(-1.0f));
  EXPECT_EQ(ss(3, D3DSAMP_MINFILTER), (DWORD)D3DTEXF_POINT);
  EXPECT_EQ(ss(3, D3DSAMP_MIPFILTER), (DWORD)D3DTEXF_POINT);
  D3DXVECTOR4 red(1, 0, 0, 1);
  effect->SetVector("Fog", &red);  // a state reading a parameter follows it inside the pass
  // There is no CommitChanges before this read: setting the parameter alone must update the device
  // state.
  EXPECT_EQ(rs(D3DRS_FOGCOLOR), 0xFFFF0000u);
  effect->EndPass();
  effect->End();
  // The restored values are read only after End, and they are the ones the device had before
  // Begin.
  EXPECT_EQ(rs(D3DRS_WRAP9), 0u);
  EXPECT_EQ(ss(2, D3DSAMP_MIPFILTER), (DWORD)D3DTEXF_NONE);
  device->GetLightEnable(1, &enabled);
  EXPECT_FALSE(enabled);
  device->GetMaterial(&material);
  EXPECT_EQ(std::memcmp(&material, &before, sizeof material), 0);
  effect->Release();
}

// Constant registers: what a pass writes into register N reaches the parameter declared there.
TEST_F(EffectDeclarationsTest, ConstantRegisterStatesReachTheParametersDeclaredOnThem) {
  // The pass writes green over register c4, where Offset's default is red, and Other adds zero. A
  // write that missed Offset would leave the pixel red.
  const char text[] = R"(
float4 Offset : register(c4) = {1, 0, 0, 1};
float4 Other : register(c5) = {0, 0, 0, 0};
float4 PS() : COLOR { return Offset + Other; }
technique T { pass P0 { PixelShaderConstantF[4] = float4(0, 1, 0, 1); PixelShader = compile ps_2_0 PS(); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect), Rgba{0, 255, 0, 255}, 0)) << Draw(effect);
  float offset[4] = {};
  effect->GetFloatArray("Offset", offset, 4);
  // Only x is compared, since it tells the two values apart: 1 in the default, 0 in what the pass
  // wrote.
  EXPECT_EQ(offset[0], 1.0f);  // End gave the parameter its own value back
  effect->Release();
}

}  // namespace
