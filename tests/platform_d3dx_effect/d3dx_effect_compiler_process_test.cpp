// The HLSL compiler runs in a process of its own: text it crashes, aborts or hangs on fails that
// effect with a message naming the file, and the next effect compiles as before. Unnamed
// parameters, which it crashes on, are named before it sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_effect_compiler_process.h"
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

const char kTechnique[] = "technique T{pass P{VertexShader=compile vs_3_0 VS();}}";
const char kRed[] =
    "float4 PS(float2 uv : TEXCOORD0) : COLOR { return float4(1, 0, 0, 1); }\n"
    "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";

class EffectCompilerProcessTest : public EffectTest {
 protected:
  void TearDown() override {
    D3DXInjectEffectCompilerFault(0);
    D3DXSetEffectCompileTimeLimit(0);
    EffectTest::TearDown();
  }
  // The messages of an effect that must fail.
  std::string Fails(const std::string& text) {
    std::string errors;
    ID3DXEffect* effect = MakeEffect(device, text, &errors);
    EXPECT_EQ(effect, nullptr) << text;
    if (effect) effect->Release();
    return errors;
  }
  void DrawsRed() {
    ID3DXEffect* effect = MakeEffect(device, kRed);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{255, 0, 0, 255}, 1)) << Draw(effect, "T");
    effect->Release();
  }
};

// Both shapes crash the library in this process; here each is one effect's error.
TEST_F(EffectCompilerProcessTest, TextTheCompilerCrashesOnFailsThatEffectOnly) {
  const std::string crashing[] = {
      std::string("float4 VS():POSITION{return float4(0++);}") + kTechnique,
      std::string("float4 VS():POSITION{return float4(0--);}") + kTechnique,
  };
  for (const std::string& text : crashing) {
    SCOPED_TRACE(text);
    const int before = D3DXEffectCompilerProcessId();
    EXPECT_EQ(Fails(text), "memory: error: the HLSL compiler failed on this file (it ended on signal 11 (Segmentation fault))");
    EXPECT_EQ(D3DXEffectCompilerProcessId(), -1);
    EXPECT_NE(before, getpid());
    DrawsRed();
    EXPECT_GT(D3DXEffectCompilerProcessId(), 0);
    EXPECT_NE(D3DXEffectCompilerProcessId(), getpid());
  }
}

TEST_F(EffectCompilerProcessTest, AnUnnamedParameterIsNamedAndCompiles) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"an entry's input", std::string("float4 VS(float4:POSITION):POSITION{return 0;}") + kTechnique},
      {"after a named one, with in",
       std::string("float4 VS(float4 p : POSITION, in float2 : TEXCOORD0):POSITION{return p;}") + kTechnique},
      {"a struct type", std::string("struct V { float4 p : POSITION; };\nfloat4 VS(V) : POSITION { return 0; }") +
                            kTechnique},
      {"a helper's", std::string("float H(float) { return 1; }\nfloat4 VS(float4 p : POSITION):POSITION{return p * H(2);}") +
                         kTechnique},
  };
  for (const Case& c : cases) {
    std::string errors;
    ID3DXEffect* effect = MakeEffect(device, c.text, &errors);
    EXPECT_NE(effect, nullptr) << c.what << ": " << errors;
    if (effect) effect->Release();
  }
  // Drawn: the unnamed texture coordinate is still the pixel shader's second input.
  const char text[] =
      "float4 PS(float4 c : COLOR0, float2 : TEXCOORD0) : COLOR { return float4(0, 1, 0, 1) * c; }\n"
      "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
  ID3DXEffect* effect = MakeEffect(device, text);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{0, 255, 0, 255}, 1)) << Draw(effect, "T");
  effect->Release();
}

TEST_F(EffectCompilerProcessTest, ACrashAbortOrHangOfTheCompilerIsTheEffectsError) {
  struct Case {
    int fault;
    const char* message;
  } cases[] = {
      {1, "memory: error: the HLSL compiler failed on this file (it ended on signal 11 (Segmentation fault))"},
      {2, "memory: error: the HLSL compiler failed on this file (it ended on signal 6 (Aborted))"},
      {3, "memory: error: the HLSL compiler failed on this file (it did not finish within 0.5 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A short limit only for the hang: a loaded machine may take longer to start the next process.
    D3DXSetEffectCompileTimeLimit(c.fault == 3 ? 500 : 0);
    D3DXInjectEffectCompilerFault(c.fault);
    // The preprocessor's run is the first job of an effect.
    EXPECT_EQ(Fails(kRed), c.message);
    D3DXInjectEffectCompilerFault(0);
    D3DXSetEffectCompileTimeLimit(0);
    DrawsRed();
  }
}

// A header the compiler asks for while it runs comes from this process: a header written after the
// compiler's process started is found, and a handler of the caller's is asked and closed here.
TEST_F(EffectCompilerProcessTest, HeadersWrittenAfterTheCompilerStartedAreFound) {
  DrawsRed();
  const std::string folder = testing::TempDir() + "qz_fx_late_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string header = folder + "/Late.fxh", main = folder + "/Main.fx";
  FILE* f = std::fopen(header.c_str(), "wb");
  std::fputs("#define LATE_GREEN 1.0\n", f);
  std::fclose(f);
  f = std::fopen(main.c_str(), "wb");
  std::fputs("#include \"Late.fxh\"\nfloat4 PS() : COLOR { return float4(0, LATE_GREEN, 0, 1); }\n"
             "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n",
             f);
  std::fclose(f);
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXCreateEffectFromFileA(device, main.c_str(), nullptr, nullptr, 0, nullptr, &effect, &errors), D3D_OK);
  if (errors) errors->Release();
  if (effect) {
    EXPECT_TRUE(Near(Draw(effect, "T"), Rgba{0, 255, 0, 255}, 1));
    effect->Release();
  }
  std::remove(header.c_str());
  std::remove(main.c_str());
  rmdir(folder.c_str());
}

// A program that forks compiles in a compiler process of its own; its parent's stays as it was.
TEST_F(EffectCompilerProcessTest, AForkedProgramHasACompilerProcessOfItsOwn) {
  DrawsRed();
  const int parents = D3DXEffectCompilerProcessId();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the compiler's job: the child does not touch its parent's GL context.
    std::string out, log;
    GlslangRun run = RunGlslangPreprocess("#define A 1\nfloat x = A;\n", "t.fx", "", nullptr, &out, &log);
    const int own = D3DXEffectCompilerProcessId();
    _exit(run == GlslangRun::Done && out.find("float x = 1;") != std::string::npos && own > 0 && own != parents ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(D3DXEffectCompilerProcessId(), parents);
  DrawsRed();
}

}  // namespace
