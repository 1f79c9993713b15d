// Broken effects fail creation cleanly with the compiler's message, its file and line, in the error
// buffer and no effect (run under the sanitizer build too).
#include <cstdio>
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

const char kGood[] = R"(float4 Color = {1, 1, 1, 1};
float4 PS() : COLOR { return Color; }
technique T {
  pass P0 {
    PixelShader = compile ps_2_0 PS();
  }
}
)";

// The text is a std::string and not a char pointer because one case contains zero bytes.
struct BrokenCase {
  const char* what;
  std::string text;
  const char* message;  // a part of the error text
};

// Replaces the first match only. Without a match the text comes back unchanged, so a pattern that
// no longer fits kGood yields a working effect and its case fails.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<BrokenCase> Cases() {
  std::string good = kGood;
  return {
      {"syntax error", Replace(good, "return Color;", "return Color"), "memory(2): error"},
      {"undeclared name", Replace(good, "return Color;", "return Colour;"), "memory(2): error"},
      {"missing entry", Replace(good, "compile ps_2_0 PS()", "compile ps_2_0 Missing()"),
       "memory(5): error: entry point 'Missing' not found"},
      {"unknown profile", Replace(good, "ps_2_0", "ps_9_1"), "memory(5): error: profile ps_9_1 is above"},
      {"asm shader", Replace(good, "compile ps_2_0 PS()", "asm { ps_1_1 mov r0, c0 }"),
       "memory(5): error: asm shaders are not supported"},
      {"asm vertex shader over lines", Replace(good, "    PixelShader = compile ps_2_0 PS();",
                                                "    VertexShader = asm {\n      vs_1_1 // a comment\n"
                                                "      dcl_position v0\n      def c4, 1.0f, 0.5f, 0, 1\n"
                                                "      m4x4 oPos, v0, c0\n      mov oD0, c4\n    };"),
       "memory(5): error: asm shaders are not supported"},
      {"unknown state", Replace(good, "    PixelShader", "    Frobnicate = TRUE;\n    PixelShader"),
       "memory(5): error: unknown state 'Frobnicate'"},
      {"unknown state value", Replace(good, "    PixelShader", "    CullMode = SIDEWAYS;\n    PixelShader"),
       "memory(5): error: unknown value 'SIDEWAYS'"},
      {"compiled effect bytes", std::string("\x01\x09\xFF\xFE\x10\x00\x00\x00", 8), "compiled effects (.fxo)"},
      {"empty", "", "memory(1): error: the effect has no technique"},
      {"truncated", good.substr(0, good.find("PixelShader") + 11), "unexpected end of file"},
      {"shader of the other kind", Replace(good, "PixelShader = compile ps_2_0", "VertexShader = compile ps_2_0"),
       "shader of the other kind"},
  };
}

class EffectErrorsTest : public DeviceTest {};

TEST_F(EffectErrorsTest, BrokenEffectsFailWithTheirMessage) {
  std::string errors;
  // The unbroken text must compile first, or the cases below could fail for a reason that has
  // nothing to do with their change.
  ID3DXEffect* good = MakeEffect(device, kGood, &errors);
  ASSERT_NE(good, nullptr) << errors;
  good->Release();
  for (const BrokenCase& c : Cases()) {
    // A non-null value that is never dereferenced: the check for null below passes only if the
    // failing call itself cleared the pointer.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    ID3DXBuffer* buffer = nullptr;
    HRESULT hr = D3DXCreateEffect(device, c.text.data(), (UINT)c.text.size(), nullptr, nullptr, 0, nullptr, &effect,
                                  &buffer);
    EXPECT_NE(hr, D3D_OK) << c.what;
    EXPECT_EQ(effect, nullptr) << c.what;
    ASSERT_NE(buffer, nullptr) << c.what;
    std::string text(static_cast<const char*>(buffer->GetBufferPointer()));
    // The size counts the terminating zero. As text stops at the first zero, equality also shows
    // that none lies inside the message.
    EXPECT_EQ(buffer->GetBufferSize(), text.size() + 1) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    buffer->Release();
  }
}

TEST_F(EffectErrorsTest, AProfileAboveTheCapsFailsNamingIt) {
  // The override has to be in place when the device opens, so the fixture's device is closed and
  // another opened. The caps are reset right after, which keeps the override from later devices,
  // while this one must still report version 2.0.
  Close();
  D3DCAPS9 caps = D3D9DefaultCaps(D3DDEVTYPE_HAL);
  caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
  caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  D3D9OverrideCaps(D3DDEVTYPE_HAL, caps);
  Open(D3DFMT_D24S8, D3DMULTISAMPLE_NONE);
  D3D9ResetCaps();
  std::string errors;
  // A profile equal to the device's version is accepted; only one above it is refused.
  ID3DXEffect* ok = MakeEffect(device, kGood, &errors);
  EXPECT_NE(ok, nullptr) << errors;
  if (ok) ok->Release();
  EXPECT_EQ(MakeEffect(device, Replace(kGood, "ps_2_0", "ps_3_0"), &errors), nullptr);
  EXPECT_NE(errors.find("memory(5): error: profile ps_3_0 is above the device's shader version 2.0"), std::string::npos)
      << errors;
}

TEST_F(EffectErrorsTest, FilesAreReadThroughThePathRulesAndAMissingOneGivesNoMessages) {
  std::string path = testing::TempDir() + "qz_effect_broken.fx";
  std::string text = Replace(kGood, "return Color;", "return Color");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* buffer = nullptr;
  EXPECT_NE(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 1, nullptr, &effect, &buffer), D3D_OK);
  ASSERT_NE(buffer, nullptr);
  std::string message(static_cast<const char*>(buffer->GetBufferPointer()));
  // rfind with position 0 matches only at the start, so the message must begin with the path,
  // where effects from memory say "memory".
  EXPECT_EQ(message.rfind(path + "(2): error", 0), 0u) << message;
  buffer->Release();
  std::remove(path.c_str());
  // The released buffer's pointer is cleared, so that the null check below tells whether the
  // second call made a buffer.
  buffer = nullptr;
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 1, nullptr, &effect, &buffer),
            D3DERR_NOTFOUND);
  EXPECT_EQ(effect, nullptr);
  EXPECT_EQ(buffer, nullptr);
}

}  // namespace
