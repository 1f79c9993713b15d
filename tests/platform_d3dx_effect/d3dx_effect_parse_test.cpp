// Our .fx front end after the preprocessor: what it reads of parameters, samplers, techniques and
// compile statements, and the HLSL it leaves for glslang (the effect syntax blanked, every line kept).
#include <algorithm>
#include "platform/d3d/d3dx_effect_compile.h"
#include "platform/d3d/d3dx_effect_parse.h"
#include "platform/d3d/d3dx_effect_preprocess.h"
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

// Text goes through PreprocessEffect and then ParseEffectText, and the tests inspect the
// FxEffectText that comes out: parameters, techniques, compile statements, functions and the HLSL
// that is left. Three tests read this one effect whole and another cuts it at every length, so its
// counts, its order and its line positions are all part of the expected values. Semantic names are
// tested on their own. The last test needs a device and judges compile arguments by a drawn pixel.
const char kEffect[] = R"(#define FILTER LINEAR
shared float4x4 World : WORLD < string UIName = "World"; >;
const float Scale = 0.5f;
static const float kHalf = 0.5;
float4 Colors[2] = { {1, 0, 0, 1}, {0, 1, 0, -1} };
bool Flag : register(c3) = true;
texture EnvTex < string ResourceName = "env.dds"; >;
sampler Flat : register(s2) = sampler_state { Texture = <EnvTex>; MinFilter = FILTER; AddressU = Clamp; };
sampler Env = sampler_state { Texture = (EnvTex); BorderColor = 0xFFFFFFFF; };
float4 PS(float3 n : TEXCOORD0, uniform float k) : COLOR { return texCUBE(Env, n) * k + tex2D(Flat, n.xy); }
technique Named < int Order = 2; > {
  pass First {
    ColorWriteEnable = RED | GREEN | ALPHA;
    ColorOp[1] = MODULATE;
    PixelShader = compile ps_2_0 PS(kHalf * 2);
  }
  pass { AlphaRef = <Scale>; }
}
)";

// The preprocessor's run, then the front end's: false with the message of the one that failed.
bool ParseText(const std::string& text, FxEffectText* out, std::string* error, std::string* expanded = nullptr) {
  std::string own;
  // A caller that does not want the expanded text passes nothing, and the local string takes its
  // place. The parser runs only when the preprocessor succeeded.
  if (!expanded) expanded = &own;
  return PreprocessEffect(text, "t.fx", {}, EffectIncludes(), expanded, error) &&
         ParseEffectText(*expanded, "t.fx", out, error);
}

// A failure is recorded but does not stop the test, and the result is returned as it stands;
// callers assert on the sizes before they index into it.
FxEffectText Parse(const std::string& text) {
  FxEffectText out;
  std::string error;
  EXPECT_TRUE(ParseText(text, &out, &error)) << error;
  return out;
}

// The pointer leads into fx.parameters, so it holds only while fx lives and its list is unchanged.
// An unknown name gives null.
const FxParameter* Param(const FxEffectText& fx, const char* name) {
  for (const FxParameter& p : fx.parameters)
    if (p.name == name) return &p;
  return nullptr;
}

TEST(EffectFrontEndTest, ReadsParametersWithSemanticsAnnotationsRegistersAndDefaults) {
  FxEffectText fx = Parse(kEffect);
  // World, Scale, Colors, Flag, EnvTex, Flat and Env. Scale counts although it is const, because
  // only static takes a global out of the parameters.
  ASSERT_EQ(fx.parameters.size(), 7u);  // the static constant is no parameter
  const FxParameter* world = Param(fx, "World");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->semantic, "WORLD");
  EXPECT_EQ(world->cls, FxClass::Matrix);
  // Rows and columns are checked in one number: 4 * 10 + 4 = 44.
  EXPECT_EQ(world->rows * 10 + world->cols, 44);
  ASSERT_EQ(world->annotations.size(), 1u);
  EXPECT_EQ(world->annotations[0].text, "World");
  EXPECT_EQ(Param(fx, "Scale")->defaults, std::vector<double>{0.5});
  EXPECT_EQ(Param(fx, "Colors")->elements, 2);
  // The nested braces are flattened into one list of 2 * 4 values, with the sign of the last one
  // applied.
  EXPECT_EQ(Param(fx, "Colors")->defaults, (std::vector<double>{1, 0, 0, 1, 0, 1, 0, -1}));
  EXPECT_EQ(Param(fx, "Flag")->type, FxType::Bool);
  EXPECT_EQ(Param(fx, "Flag")->defaults, std::vector<double>{1});
  EXPECT_EQ(Param(fx, "EnvTex")->type, FxType::Texture);
  // Samplers: their states, their registers, and their kind from the lookups that use them.
  const FxParameter* flat = Param(fx, "Flat");
  EXPECT_EQ(flat->type, FxType::Sampler2D);
  EXPECT_EQ(flat->samplerRegister, 2);
  ASSERT_EQ(flat->samplerStates.size(), 3u);
  // The word is the bare name without its brackets, for <EnvTex> here as for (EnvTex) in Env.
  EXPECT_EQ(flat->samplerStates[0].word, "EnvTex");
  EXPECT_EQ(flat->samplerStates[1].word, "LINEAR");  // through the #define
  const FxParameter* env = Param(fx, "Env");
  // Both samplers are declared as plain "sampler"; texCUBE(Env, n) makes this one a cube sampler
  // and tex2D(Flat, n.xy) makes the other 2D.
  EXPECT_EQ(env->type, FxType::SamplerCube);
  // 0xFFFFFFFF is 4294967295, which a double holds exactly and a float would round to 4294967296.
  EXPECT_EQ(env->samplerStates[1].numbers, std::vector<double>{4294967295.0});
}

TEST(EffectFrontEndTest, ReadsTechniquesPassesStatesAndCompileStatements) {
  FxEffectText fx = Parse(kEffect);
  ASSERT_EQ(fx.techniques.size(), 1u);
  const FxTechnique& t = fx.techniques[0];
  EXPECT_EQ(t.name, "Named");
  EXPECT_EQ(t.annotations[0].numbers, std::vector<float>{2});
  ASSERT_EQ(t.passes.size(), 2u);
  EXPECT_EQ(t.passes[0].name, "First");
  // A pass without a name is kept, with an empty one.
  EXPECT_EQ(t.passes[1].name, "");
  const std::vector<FxState>& states = t.passes[0].states;
  ASSERT_EQ(states.size(), 3u);
  // Flags joined by | become one word without the spaces of the source.
  EXPECT_EQ(states[0].word, "RED|GREEN|ALPHA");
  // The index in brackets is split off the state's name: ColorOp[1] gives "ColorOp" and 1.
  EXPECT_EQ(states[1].name, "ColorOp");
  EXPECT_EQ(states[1].index, 1);
  EXPECT_EQ(states[2].kind, FxState::Compile);
  // The state holds an index into fx.compiles, not the compile statement itself.
  const FxShaderCompile& c = fx.compiles[states[2].compile];
  EXPECT_TRUE(c.pixel);
  EXPECT_EQ(c.major * 10 + c.minor, 20);
  EXPECT_EQ(c.entry, "PS");
  // Arguments are kept as source text here, not evaluated.
  EXPECT_EQ(c.args, std::vector<std::string>{"kHalf * 2"});
  EXPECT_EQ(c.line, 15);
  EXPECT_EQ(t.passes[1].states[0].word, "Scale");
  ASSERT_EQ(fx.functions.size(), 1u);
  EXPECT_EQ(fx.functions[0].parameters.size(), 2u);
}

TEST(EffectFrontEndTest, LeavesPlainHlslWithEveryLineInItsPlace) {
  FxEffectText fx = Parse(kEffect);
  const std::string& hlsl = fx.hlsl;
  // The - 1 leaves out the literal's terminating zero. Equal newline counts let a line number in
  // the HLSL stand for the same line of the effect.
  EXPECT_EQ(std::count(hlsl.begin(), hlsl.end(), '\n'), std::count(kEffect, kEffect + sizeof kEffect - 1, '\n'));
  // Defaults of parameters go, so "0.5f" from Scale must vanish, while the static constant below
  // keeps its 0.5.
  for (const char* gone : {"technique", "sampler_state", "texture EnvTex", "shared", "WORLD", "UIName", "register",
                           "= true", "0.5f", "{1, 0, 0, 1}"})
    EXPECT_EQ(hlsl.find(gone), std::string::npos) << gone << " in\n" << hlsl;
  for (const char* kept : {"float4x4 World", "static const float kHalf = 0.5;", "samplerCUBE Env", "sampler2D Flat",
                           "float Scale", "texCUBE(Env, n)"})
    EXPECT_NE(hlsl.find(kept), std::string::npos) << kept << " in\n" << hlsl;
  // The pixel shader's line is still line 10.
  size_t line10 = 0;
  for (int i = 0; i < 9; ++i) line10 = hlsl.find('\n', line10) + 1;
  EXPECT_EQ(hlsl.compare(line10, 9, "float4 PS"), 0);
}

// A file cut short anywhere is read or refused with a message, never read past its end.
TEST(EffectFrontEndTest, EveryPrefixOfAnEffectParsesOrFailsWithALineMessage) {
  std::string text = kEffect;
  // Both ends are included: the empty text and the whole effect.
  for (size_t n = 0; n <= text.size(); ++n) {
    FxEffectText out;
    std::string error;
    std::string prefix = text.substr(0, n), expanded;
    if (!ParseText(prefix, &out, &error, &expanded)) {
      ASSERT_EQ(error.rfind("t.fx(", 0), 0u) << n << ": " << error;
      ASSERT_NE(error.find("): error: "), std::string::npos) << n << ": " << error;
    } else {
      // The count is compared with the expanded text, since that is what the parser was given, and
      // not with the prefix.
      ASSERT_EQ(std::count(out.hlsl.begin(), out.hlsl.end(), '\n'), std::count(expanded.begin(), expanded.end(), '\n'))
          << n;
    }
  }
}

// Names come out in upper case, a missing index becomes 0, and SV_Target and SV_Position turn into
// COLOR and POSITION.
TEST(EffectFrontEndTest, CanonicalSemanticsNameTheIndexAndTheDirect3D9Name) {
  EXPECT_EQ(CanonicalSemantic("texcoord"), "TEXCOORD0");
  EXPECT_EQ(CanonicalSemantic("TEXCOORD3"), "TEXCOORD3");
  EXPECT_EQ(CanonicalSemantic("SV_Target"), "COLOR0");
  EXPECT_EQ(CanonicalSemantic("SV_Position"), "POSITION0");
  EXPECT_EQ(CanonicalSemantic("Color1"), "COLOR1");
}

// `compile ps_2_0 PS(args)` binds the arguments to the entry's uniform parameters.
TEST_F(DeviceTest, CompileArgumentsBindTheEntrysUniformParameters) {
  // The arguments go to the uniform parameters in order, passing over d: c is (0, 1, 0.5, 1) and k
  // is 0.5. With white vertices d is 1, so green is 1 * 0.5, about 128, and blue 0.5 * 0.5, about
  // 64.
  const char text[] = R"(
float4 PS(uniform float4 c, float4 d : COLOR0, uniform float k) : COLOR { return c * d * k; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(float4(0, 1, 0.5, 1), 0.5); } }
)";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RunPasses(effect, [&] { DrawFullQuad(0xFFFFFFFF); });
  EXPECT_TRUE(Near(ReadPixel(5, 5), Rgba{0, 128, 64, 255}, 1)) << ReadPixel(5, 5);
  effect->Release();
}

}  // namespace
