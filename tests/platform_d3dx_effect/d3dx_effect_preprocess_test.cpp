// The one preprocessor run over an effect before anything reads it: headers found as the file
// layer finds files, conditionals, macros with arguments and macros that stand for states and
// passes, one header included twice under different defines, #line, the caller's macros and
// include handler, and messages that name the header and the line.
#include <sys/stat.h>
#include <cstdio>
#include <map>
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A work's folder of effect files: names on disk in their own case, and CP932 names ("表\ソ.fxh")
// stored as the file layer stores them (UTF-8 on this system).
class EffectPreprocessTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    root = testing::TempDir() + "qz_fx_include_" + std::to_string(::getpid());
    for (const char* folder : {"", "/Common", "/\xE8\xA1\xA8"}) mkdir((root + folder).c_str(), 0755);
    WriteFile(root + "/Common/Light.FXH",
              "#include \"Inner.fxh\"\n"   // beside this header
              "#include \"Shared.fxh\"\n"  // not beside it: in the effect's folder
              "#define LIGHT_COLOR float4(RED, GREEN, 0, 1)\n");
    WriteFile(root + "/Common/Inner.fxh", "#define RED 1.0\n");
    WriteFile(root + "/Shared.fxh", "#define GREEN 0.5\n");
    WriteFile(root + "/System.fxh", "#define SYSTEM_INCLUDED 1\n");
    WriteFile(root + "/\xE8\xA1\xA8/\xE3\x82\xBD.fxh", "#define SO_VALUE 0.25\n#define SO_LEVEL 2\n");
    WriteFile(root + "/Pass.fxh",
              "technique PASS_NAME { pass P0 { OPAQUE_STATES PixelShader = compile ps_2_0 PS(PASS_K); } }\n");
  }
  void TearDown() override {
    for (const char* file : {"/Common/Light.FXH", "/Common/Inner.fxh", "/Shared.fxh", "/System.fxh",
                             "/\xE8\xA1\xA8/\xE3\x82\xBD.fxh", "/Pass.fxh", "/Main.fx", "/Broken.fxh"})
      std::remove((root + file).c_str());
    for (const char* folder : {"/Common", "/\xE8\xA1\xA8", ""}) rmdir((root + folder).c_str());
    EffectTest::TearDown();
  }

  // Creates root/Main.fx from text (CP932); null with the messages in *errors when it fails.
  ID3DXEffect* FromFile(const std::string& text, std::string* errors, const D3DXMACRO* macros = nullptr) {
    WriteFile(root + "/Main.fx", text);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    std::string path = root + "/Main.fx";
    D3DXCreateEffectFromFileA(device, path.c_str(), macros, nullptr, 0, nullptr, &effect, &buffer);
    *errors = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
    if (buffer) buffer->Release();
    return effect;
  }

  std::string root;
};

const char kMain[] =
    "#include \"common\\light.fxh\"\n"  // '\' a separator, the names in any case
    "#include <System.fxh>\n"
    "#include \"\x95\x5C\\\x83\x5C.fxh\"\n"  // 表\ソ.fxh in CP932
    "#if defined(LIGHT_COLOR) && SO_LEVEL > 1 && SYSTEM_INCLUDED\n"
    "float4 Color = LIGHT_COLOR;\n"
    "#elif 1\n"
    "#error the headers were not read\n"
    "#endif\n"
    "#define TEMP 1\n"
    "#undef TEMP\n"
    "#ifdef TEMP\n"
    "#error TEMP is still defined\n"
    "#endif\n"
    "#define SCALE(a, b) ((a) * (b))\n"
    "#define OPAQUE_STATES AlphaBlendEnable = false; ZEnable = false;\n"
    "float4 PS(uniform float k) : COLOR { return Color * SCALE(k, SO_VALUE * 4); }\n"
    "#define PASS_NAME First\n"
    "#define PASS_K 1.0\n"
    "#include \"Pass.fxh\"\n"
    "#undef PASS_NAME\n"
    "#undef PASS_K\n"
    "#define PASS_NAME Second\n"
    "#define PASS_K 0.5\n"
    "#include \"Pass.fxh\"\n";

TEST_F(EffectPreprocessTest, HeadersConditionalsAndMacrosAreExpandedBeforeTheEffectIsRead) {
  std::string errors;
  ID3DXEffect* effect = FromFile(kMain, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  // One header, included twice, made two techniques; each pass's states came from a macro.
  EXPECT_TRUE(Near(Draw(effect, "First"), Rgba{255, 128, 0, 255}, 1)) << Draw(effect, "First");
  EXPECT_TRUE(Near(Draw(effect, "Second"), Rgba{128, 64, 0, 255}, 1)) << Draw(effect, "Second");
  DWORD blend = 1;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, 0u);  // restored by End to the default
  effect->Release();
}

// A header of one name beside the including header and in the effect's folder: the one beside it.
TEST_F(EffectPreprocessTest, AHeaderBesideTheIncludingFileWinsOverTheEffectsFolder) {
  WriteFile(root + "/Inner.fxh", "#define RED 0.0\n");
  std::string errors;
  ID3DXEffect* effect = FromFile(kMain, &errors);
  ASSERT_NE(effect, nullptr) << errors;
  EXPECT_TRUE(Near(Draw(effect, "First"), Rgba{255, 128, 0, 255}, 1)) << Draw(effect, "First");
  effect->Release();
  std::remove((root + "/Inner.fxh").c_str());
}

TEST_F(EffectPreprocessTest, TheCallersMacrosComeFirst) {
  // The headers define them only where the caller did not.
  WriteFile(root + "/Shared.fxh", "#ifndef GREEN\n#define GREEN 0.5\n#endif\n");
  WriteFile(root + "/\xE8\xA1\xA8/\xE3\x82\xBD.fxh",
            "#ifndef SO_VALUE\n#define SO_VALUE 0.25\n#endif\n#ifndef SO_LEVEL\n#define SO_LEVEL 2\n#endif\n");
  const D3DXMACRO small[] = {{"SO_LEVEL", "1"}, {nullptr, nullptr}};
  std::string errors;
  EXPECT_EQ(FromFile(kMain, &errors, small), nullptr);  // the #if is false: the file's #error names its line
  EXPECT_NE(errors.find("Main.fx(7): error"), std::string::npos) << errors;
  EXPECT_NE(errors.find("the headers were not read"), std::string::npos) << errors;
  const D3DXMACRO half[] = {{"SO_VALUE", "0.5"}, {"GREEN", "1.0"}, {nullptr, nullptr}};
  ID3DXEffect* effect = FromFile(kMain, &errors, half);
  ASSERT_NE(effect, nullptr) << errors;
  EXPECT_TRUE(Near(Draw(effect, "Second"), Rgba{255, 255, 0, 255}, 1)) << Draw(effect, "Second");
  effect->Release();
}

struct MessageCase {
  const char* what;
  std::string header;  // root/Broken.fxh
  std::string main;    // root/Main.fx
  const char* message;
};

TEST_F(EffectPreprocessTest, MessagesNameTheHeaderAndItsLine) {
  const std::string ps = "float4 PS() : COLOR { return 1; }\ntechnique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
  const MessageCase cases[] = {
      {"our front end", "\n\nfloat4 Bad = unknown(1);\n", "#include \"Broken.fxh\"\n" + ps,
       "Broken.fxh(3): error: cannot evaluate the initialiser of 'Bad'"},
      {"glslang", "\nfloat4 F() { return missing; }\n", "#include \"Broken.fxh\"\n" + ps, "Broken.fxh(2): error"},
      {"the preprocessor", "\n#error stop here\n", "\n#include \"Broken.fxh\"\n" + ps,
       "Broken.fxh(2): error: '#error' : stop here"},
      {"a missing header", "", "\n\n#include \"Missing.fxh\"\n" + ps, "Main.fx(3): error"},
      {"after the header", "#define X 1\n", "#include \"Broken.fxh\"\nfloat4 A = nothing;\n" + ps,
       "Main.fx(2): error: cannot evaluate the initialiser of 'A'"},
      {"#line", "", "#line 40 \"Renamed.fx\"\nfloat4 A = nothing;\n" + ps,
       "Renamed.fx(40): error: cannot evaluate the initialiser of 'A'"},
  };
  for (const MessageCase& c : cases) {
    WriteFile(root + "/Broken.fxh", c.header);
    std::string errors;
    ID3DXEffect* effect = FromFile(c.main, &errors);
    EXPECT_EQ(effect, nullptr) << c.what;
    if (effect) effect->Release();
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
  }
}

// A handler of the caller's: asked for each header with its kind and the data of the file that
// includes it, closed once for each header it opened.
struct MemoryIncludes : ID3DXInclude {
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
  std::vector<const void*> parents;
  int open = 0;
  HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR name, const void* parent, const void** data, UINT* bytes) override {
    auto found = files.find(name);
    opened.push_back(std::string(type == D3DXINC_SYSTEM ? "<" : "\"") + name);
    parents.push_back(parent);
    if (found == files.end()) return E_FAIL;
    *data = found->second.data();
    *bytes = (UINT)found->second.size();
    ++open;
    return D3D_OK;
  }
  HRESULT Close(const void*) override {
    --open;
    return D3D_OK;
  }
};

TEST_F(EffectPreprocessTest, TheCallersIncludeHandlerGivesTheHeaders) {
  MemoryIncludes includes;
  includes.files["outer.fxh"] = "#include \"inner.fxh\"\n#define OUTER 0.5\n";
  includes.files["inner.fxh"] = "#define INNER 1.0\n";
  const std::string text =
      "#include <outer.fxh>\n"
      "float4 PS() : COLOR { return float4(INNER, OUTER, 0, 1); }\n"
      "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* buffer = nullptr;
  ASSERT_EQ(D3DXCreateEffect(device, text.data(), (UINT)text.size(), nullptr, &includes, 0, nullptr, &effect, &buffer),
            D3D_OK);
  ASSERT_GE(includes.opened.size(), 2u);
  EXPECT_EQ(includes.opened[0], "<outer.fxh");
  EXPECT_EQ(includes.parents[0], nullptr);
  EXPECT_EQ(includes.opened.back(), "\"inner.fxh");
  EXPECT_EQ(includes.parents.back(), includes.files["outer.fxh"].data());
  EXPECT_EQ(includes.open, 0);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{255, 128, 0, 255}, 1));
  effect->Release();
}

}  // namespace
