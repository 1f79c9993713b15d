// The effect load rule (.fx, then .fxo, one "ERROR" box per device lifetime, the log lines) and
// the shader mode switching itself off before a frame that could not run it.
#include <gtest/gtest.h>

#include "platform/d3d/d3dx_effect.h"
#include "render/hlsl_2d.h"
#include "render/renderer.h"
#include "shader_test_env.h"

namespace {

const std::string kCompiledBytes("\x01\x09\xFF\xFE\x00\x00\x00\x00", 8);

enum class Fx { kOk, kBroken, kMissing };
enum class Fxo { kText, kCompiled, kAbsent };

class EffectLoadTest : public ShaderRecordingTest {
 protected:
  void WriteHlsl3D(Fx fx, Fxo fxo) {
    work.Remove("HLSL_3D.fx");
    work.Remove("HLSL_3D.fxo");
    if (fx == Fx::kOk) work.Write("HLSL_3D.fx", kHlsl3DEffect);
    if (fx == Fx::kBroken) work.Write("HLSL_3D.fx", kBrokenEffect);
    if (fxo == Fxo::kText) work.Write("HLSL_3D.fxo", kHlsl3DEffect);
    if (fxo == Fxo::kCompiled) work.Write("HLSL_3D.fxo", kCompiledBytes);
  }
  // Whether the frame cleared the back buffer itself (the fixed path) and drew into no shader target.
  bool FixedFrame() {
    bool cleared = false;
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::RenderTarget) return false;
      if (r.kind == RecordKind::Clear && r.value == D3DCOLOR_ARGB(255, 10, 20, 30)) cleared = true;
    }
    return cleared;
  }
  void Frame(bool shaderMode) {
    g_capacity.shaderMode = shaderMode ? 1 : 0;
    recorder->ClearRecords();
    DrawScene();
  }
  void SetUp() override {
    ShaderRecordingTest::SetUp();
    work.Write("HLSL_2D.fx", kHlsl2DEffect);
    g_engineMain.backgroundColor[0] = 10;
    g_engineMain.backgroundColor[1] = 20;
    g_engineMain.backgroundColor[2] = 30;
  }
};

TEST_F(EffectLoadTest, SourceThenCompiledFileOneBoxPerDeviceLifetime) {
  struct Case {
    Fx fx;
    Fxo fxo;
    bool loads;
    const char* inBox;  // a text of the box, when both fail
  } cases[] = {
      {Fx::kOk, Fxo::kAbsent, true, nullptr},
      {Fx::kOk, Fxo::kCompiled, true, nullptr},
      {Fx::kBroken, Fxo::kText, true, nullptr},
      {Fx::kMissing, Fxo::kText, true, nullptr},
      {Fx::kBroken, Fxo::kAbsent, false, "HLSL_3D.fx(3): error"},
      {Fx::kBroken, Fxo::kCompiled, false, "HLSL_3D.fx(3): error"},  // the .fx's message comes first
      {Fx::kMissing, Fxo::kCompiled, false, "compiled effects (.fxo) are not supported"},
      {Fx::kMissing, Fxo::kAbsent, false, "/System/HLSL/HLSL_3D.fxo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fx " << int(c.fx) << " fxo " << int(c.fxo));
    RequestEffectReloads();
    WriteHlsl3D(c.fx, c.fxo);
    auto before = boxes->Shown().size();
    const int errorLines = log->Count("*** ERROR *** HLSL_3D.fxo");
    ID3DXEffect* effect = LoadHlsl3DEffect();
    EXPECT_EQ(effect != nullptr, c.loads);
    ASSERT_EQ(boxes->Shown().size(), before + (c.loads ? 0 : 1));
    EXPECT_EQ(log->Count("*** ERROR *** HLSL_3D.fxo"), errorLines + (c.loads ? 0 : 1));
    if (!c.loads) {
      const MessageBoxRecord box = boxes->Shown().back();
      EXPECT_EQ(box.caption, "ERROR");
      EXPECT_EQ(box.type, MB_OK);
      EXPECT_NE(box.text.find(c.inBox), std::string::npos) << box.text;
      if (c.fx == Fx::kBroken) {
        EXPECT_GE(log->Count("HLSL_3D.fx(3): error"), 1) << "the compiler's word is logged too";
      }
    }
    // The next need does not try again, and shows nothing.
    EXPECT_EQ(LoadHlsl3DEffect(), effect);
    EXPECT_EQ(boxes->Shown().size(), before + (c.loads ? 0 : 1));
    EXPECT_EQ(EffectSlotFailed(kEffectHlsl3D), !c.loads);
  }
}

TEST_F(EffectLoadTest, EachSlotWritesItsOwnLogLines) {
  // HLSL_2D's line goes to the silent level; the compiler's messages go to the log for both.
  work.Write("HLSL_2D.fx", kBrokenEffect);
  EXPECT_EQ(LoadHlsl2DEffect(), nullptr);
  EXPECT_EQ(log->Count("*** ERROR *** HLSL_2D.fxo"), 0);
  EXPECT_GE(log->Count("HLSL_2D.fx(3): error"), 1);
  WriteHlsl3D(Fx::kMissing, Fxo::kAbsent);
  EXPECT_EQ(LoadHlsl3DEffect(), nullptr);
  EXPECT_EQ(log->Count("*** ERROR *** HLSL_3D.fxo"), 1);
  EXPECT_EQ(Boxes(), 2u);
  // The unused slot never loads and never asks.
  EXPECT_EQ(LoadEffectSlot(kEffectSlotUnused, EffectLoadLog{}), nullptr);
  EXPECT_EQ(Boxes(), 2u);
}

TEST_F(EffectLoadTest, ABrokenHlsl3DCostsOneBoxThenTheFixedPathUntilTheNextDeviceLifetime) {
  WriteHlsl3D(Fx::kBroken, Fxo::kAbsent);
  Frame(true);
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(g_capacity.shaderMode, 0);
  EXPECT_EQ(log->Count("HLSL_3D.fx が使用できないため、シェーダーモードを使用できません。"), 1);
  EXPECT_TRUE(FixedFrame()) << "the very frame that found the effect broken draws its 3D on the fixed path";
  // A movie setting the flag again in the same device lifetime: no second box, fixed frames.
  Frame(true);
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(g_capacity.shaderMode, 0);
  EXPECT_TRUE(FixedFrame());
  // A device reset starts a new lifetime: the effect is tried (and fails) once more.
  ReleaseShaderResources();
  Frame(true);
  EXPECT_EQ(Boxes(), 2u);
  EXPECT_TRUE(FixedFrame());
  // Mended, it loads after the next reset and the frame runs the shader path.
  WriteHlsl3D(Fx::kOk, Fxo::kAbsent);
  ReleaseShaderResources();
  Frame(true);
  EXPECT_EQ(Boxes(), 2u);
  EXPECT_EQ(g_capacity.shaderMode, 1);
  EXPECT_FALSE(FixedFrame());
}

TEST_F(EffectLoadTest, AMissingHlsl2DSwitchesTheModeOffNamingIt) {
  WriteHlsl3D(Fx::kOk, Fxo::kAbsent);
  work.Remove("HLSL_2D.fx");
  Frame(true);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_NE(boxes->Shown()[0].text.find("HLSL_2D.fxo"), std::string::npos);
  EXPECT_EQ(g_capacity.shaderMode, 0);
  EXPECT_EQ(log->Count("HLSL_2D.fx が使用できないため、シェーダーモードを使用できません。"), 1);
  EXPECT_TRUE(FixedFrame());
}

TEST_F(EffectLoadTest, TargetsCountAsMadeOnlyWhenAllExist) {
  WriteHlsl3D(Fx::kOk, Fxo::kAbsent);
  struct Case {
    std::vector<std::pair<D3DFORMAT, DWORD>> refused;
    bool runs;
    D3DFORMAT shadowFormat;
    const char* line;  // a log line the frame writes
  } cases[] = {
      {{}, true, D3DFMT_R32F, "ShadowMap D3DFMT_R32F"},
      {{{D3DFMT_R32F, 0}}, true, D3DFMT_R16F, "ShadowMap D3DFMT_R16F"},
      {{{D3DFMT_R32F, 0}, {D3DFMT_R16F, 0}}, false, D3DFMT_UNKNOWN, "ShadowMap 未対応のため、シェーダーモードを使用できません。"},
      {{{D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET}}, false, D3DFMT_UNKNOWN, "Shader 描画ターゲット が使用できないため"},
      {{{D3DFMT_D24X8, 0}}, false, D3DFMT_UNKNOWN, "Shader 描画ターゲット が使用できないため"},
      {{{D3DFMT_D16, 0}}, false, D3DFMT_UNKNOWN, "Shader 描画ターゲット が使用できないため"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ReleaseShaderResources();
    D3D9ClearCreateFailures();
    for (auto [format, usage] : c.refused) D3D9InjectCreateFailure(format, usage);
    const int lines = log->Count(c.line);
    Frame(true);
    EXPECT_EQ(log->Count(c.line), lines + 1);
    EXPECT_EQ(g_capacity.shaderMode, c.runs ? 1 : 0);
    EXPECT_EQ(ShaderTargetsMade(), c.runs);
    EXPECT_EQ(FixedFrame(), !c.runs);
    if (c.runs) {
      D3DSURFACE_DESC desc{};
      g_shaderTargets.shadowMap->GetLevelDesc(0, &desc);
      EXPECT_EQ(desc.Format, c.shadowFormat);
      EXPECT_EQ(desc.Width, 1024u);
    } else {
      EXPECT_EQ(g_shaderTargets.shadowMap, nullptr) << "a refused set is freed again";
      EXPECT_EQ(g_shaderTargets.texture[kTargetScene], nullptr);
    }
  }
  EXPECT_EQ(Boxes(), 0u);
}

}  // namespace
