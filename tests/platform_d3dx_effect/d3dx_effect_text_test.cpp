// Effect text as works store it: CR LF line ends, CP932 (comments and strings whose characters end
// in the byte 0x5C), UTF-8 with or without a byte-order mark.
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

std::string WithLineEnds(std::string text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

class EffectTextTest : public EffectTest {};

// A directive at a line's end and a macro continued with '\' read alike whatever ends the lines.
TEST_F(EffectTextTest, DirectivesAndContinuedLinesReadAlikeWithEveryLineEnd) {
  const std::string text = R"(#define N 15
#define HALF(x) \
  ((x) * 0.5)
float K[N];
float4 PS() : COLOR { return float4(HALF(1.0), N / 30.0, K[N - 1], 1); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string errors;
    ID3DXEffect* effect = MakeEffect(device, WithLineEnds(text, end), &errors);
    ASSERT_NE(effect, nullptr) << (end[0] == '\r' ? end[1] ? "CR LF" : "CR" : "LF") << ": " << errors;
    EXPECT_TRUE(Near(Draw(effect), Rgba{128, 128, 0, 255}, 1)) << Draw(effect);
    effect->Release();
  }
}

// "表" and "ソ" end in 0x5C: a comment that ends with one does not swallow the next line, and a
// string that ends with one keeps its closing quote.
TEST_F(EffectTextTest, Cp932TrailBytesAreNeitherLineJoinsNorEscapes) {
  const std::string text =
      "float4 Color < string UIName = \"\x83\x5C\"; > = {0, 1, 0, 1};  // \x90\x46\x82\xF0\x95\x5C\n"
      "float4 PS() : COLOR { return Color; }\n"
      "technique T < string Note = \"\x95\x5C\"; > { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect), Rgba{0, 255, 0, 255}, 0));
  LPCSTR name = nullptr;
  ASSERT_EQ(effect->GetString(effect->GetAnnotationByName("Color", "UIName"), &name), D3D_OK);
  EXPECT_STREQ(name, "\x83\x5C");  // CP932 again, as the engine reads its texts
  effect->Release();
}

TEST_F(EffectTextTest, Utf8TextIsReadWithOrWithoutAByteOrderMark) {
  const std::string body =
      "// \xE8\xA1\xA8\xE7\xA4\xBA\n"  // "表示" in UTF-8
      "float4 Color < string UIName = \"\xE8\xA1\xA8\"; > = {1, 0, 0, 1};\n"
      "float4 PS() : COLOR { return Color; }\n"
      "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
  for (const std::string& text : {std::string("\xEF\xBB\xBF") + body, body}) {
    ID3DXEffect* effect = MakeEffect(device, text);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(Near(Draw(effect), Rgba{255, 0, 0, 255}, 0));
    LPCSTR name = nullptr;
    ASSERT_EQ(effect->GetString(effect->GetAnnotationByName("Color", "UIName"), &name), D3D_OK);
    EXPECT_STREQ(name, "\x95\x5C");
    effect->Release();
  }
}

}  // namespace
