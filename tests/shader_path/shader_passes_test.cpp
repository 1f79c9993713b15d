// The shader path's passes on the recording device: which target each pass draws into and in which
// order, which materials each pass draws, the values handed to HLSL_3D and the post effect's
// technique, time and quad.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/d3d/d3dx_effect.h"
#include "platform/d3d/d3dx_math.h"
#include "render/hlsl_2d.h"
#include "render/immediate_draw.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "shader_test_env.h"

namespace {

// Draws whole frames through DrawScene on a recording device and checks the records they leave.
// SetUp writes the work's effects and fixes the back buffer size and projection, MakeScene builds
// the box, and Frame turns the shader mode on, empties the records and draws. The tests then read
// those records directly, or replay them through Draws, Values and EffectCalls. The records cover
// the latest frame alone, so a value to be compared across frames must be copied out before Frame
// runs again.
class ShaderPassesTest : public ShaderRecordingTest {
 protected:
  void SetUp() override {
    ShaderRecordingTest::SetUp();
    work.WriteAll();
    // Set by hand as the recording device stands in for a real window; the post effect's quad is
    // later expected to reach exactly (640, 480).
    g_framework.backBufferWidth = 640;
    g_framework.backBufferHeight = 480;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 640.0f / 480.0f, 0.1f, 65000.0f);
    // The same matrix stays in the member, because the expected WVProj is multiplied from it
    // later.
    recorder->SetTransform(D3DTS_PROJECTION, &projection);
  }
  void TearDown() override {
    // Camera, back buffer size and post effect type are engine globals that outlive the fixture,
    // so a value left here would reach the next test.
    g_engineScene.cameraEye = {0, 0, -15};
    g_engineScene.cameraTarget = {0, 0, 0};
    g_framework.backBufferWidth = g_framework.backBufferHeight = 0;
    g_engineMain.postEffectType = 0;
    ShaderRecordingTest::TearDown();
  }
  // A box of three materials (one quad side each): red lit, green without a shadow-map byte, blue
  // in the bloom pass only.
  void MakeScene(TestModel& t) {
    t.SetMaterials(3);
    t.AddBox(1);
    // f % 3 deals the materials out in turn: faces 0 and 3 go to red, 1 and 4 to green, 2 and 5 to
    // blue.
    for (int32_t f = 0; f < 6; ++f) t.model->faces[static_cast<size_t>(f)].material = f % 3;
    const float colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Material colours run from 0 to 255, while the effect's "Diffuse" is recorded from 0 to 1, so
    // red's 255, 0, 0, 255 is looked for as 1, 0, 0, 1.
    for (int32_t m = 0; m < 3; ++m) std::memcpy(t.Material(m).colour, colours[m], sizeof colours[m]);
    t.Material(1).shadowMap = 0;
    // Without its fill mode blue stays out of the scene passes; the bloom byte on the next line
    // brings it into the bright pass.
    t.Material(2).fillMode = 0;
    t.Material(2).bloom = 1;
    t.Activate(3);
    PlaceModel(t.slot, {0, 0, 5});
  }
  void Frame() {
    g_capacity.shaderMode = 1;
    // Cleared just before drawing, so that counts and "first" or "last" lookups refer to one
    // frame.
    recorder->ClearRecords();
    DrawScene();
  }
  // The target each SetRenderTarget of the frame named.
  std::string TargetName(const void* surface, IDirect3DSurface9* back) {
    // Surfaces are told apart by pointer. One that matches nothing becomes "?", so an unexpected
    // target shows up as a mismatch in the compared order.
    if (surface == back) return "back";
    if (surface == g_shaderTargets.shadowSurface) return "shadow";
    for (int i = 0; i < kShaderTargetCount; ++i)
      if (surface == g_shaderTargets.surface[i]) return "S" + std::to_string(i);
    return "?";
  }
  // The state in force at one draw, copied by value because the replay goes on changing it.
  struct Drawn {
    std::string target, technique;
    std::vector<float> diffuse;
  };
  // Every draw with the target bound, the technique last begun and the "Diffuse" last set.
  std::vector<Drawn> Draws(IDirect3DSurface9* back) {
    std::vector<Drawn> out;
    // A frame begins with the back buffer bound, so draws before the first SetRenderTarget count
    // as "back".
    std::string target = "back", technique;
    std::vector<float> diffuse;
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::RenderTarget) target = TargetName(r.object, back);
      if (r.kind == RecordKind::EffectCall && r.call == "Begin") technique = r.name;
      // The value sticks until the next "Diffuse", so a quad drawn after the models still carries
      // the last material's colour.
      if (r.kind == RecordKind::EffectCall && r.call == "SetVector" && r.name == "Diffuse") diffuse = r.values;
      if (r.kind >= RecordKind::DrawPrimitive) out.push_back({target, technique, diffuse});
    }
    return out;
  }
  // The returned pointer is borrowed: the reference GetBackBuffer added is already given up, so
  // callers must not release it.
  IDirect3DSurface9* BackBuffer() {
    IDirect3DSurface9* back = nullptr;
    recorder->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    back->Release();  // the device keeps its own reference
    return back;
  }
  D3DXMATRIX projection;
};

// Reads a COM reference count without changing it: AddRef raises it by one, and Release returns
// the count after taking that one off again.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST_F(ShaderPassesTest, PassesDrawIntoTheirTargetsInOrderAndTheBackBufferComesBack) {
  TestModel t;
  MakeScene(t);
  IDirect3DSurface9* back = BackBuffer();
  IDirect3DSurface9* depth = nullptr;
  recorder->GetDepthStencilSurface(&depth);
  depth->Release();
  Frame();  // the targets are made and the effects load
  // Counted after the warm-up frame, so that references taken while targets and effects are made
  // are part of the baseline; later frames must leave both counts as they are.
  const ULONG backRefs = References(back), depthRefs = References(depth);
  struct Case {
    uint8_t bloom;
    std::vector<std::string> order;
    // How far HLSL_3D's time moves in one frame, at 0.01 per run: three runs without bloom give
    // 0.03, and the extra bright pass makes it 0.04.
    float timeStep;
  } cases[] = {
      {0, {"shadow", "S4", "S4", "S0", "S5", "back"}, 0.03f},
      {1, {"shadow", "S4", "S4", "S0", "S2", "S3", "S5", "back"}, 0.04f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bloom));
    g_capacity.bloomFlag = c.bloom;
    Frame();
    std::vector<std::string> order;
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::RenderTarget) order.push_back(TargetName(r.object, back));
    EXPECT_EQ(order, c.order);
    IDirect3DSurface9* now = nullptr;
    recorder->GetRenderTarget(0, &now);
    EXPECT_EQ(now, back);
    // GetRenderTarget added a reference; unless it is dropped here, the count checked below would
    // be one too high.
    now->Release();
    recorder->GetDepthStencilSurface(&now);
    EXPECT_EQ(now, depth);
    now->Release();
    EXPECT_EQ(References(back), backRefs);
    EXPECT_EQ(References(depth), depthRefs);
    EXPECT_EQ(g_renderer.pass, kPassScene);

    // Pass 2 only around the shadow map (red alone has its byte), pass 1 only around the bright
    // parts (blue alone has its bloom byte); the scene passes draw red and green.
    std::map<std::string, std::vector<std::string>> drawn;
    // Groups what was drawn by target name. Both S4 bindings land in one list, so red and green
    // are expected once each over the two together.
    for (const Drawn& d : Draws(back)) {
      const char* colour = d.diffuse == std::vector<float>{1, 0, 0, 1}   ? "red"
                           : d.diffuse == std::vector<float>{0, 1, 0, 1} ? "green"
                           : d.diffuse == std::vector<float>{0, 0, 1, 1} ? "blue"
                                                                          : "quad";
      // The technique decides first, since "Diffuse" still holds a material's colour when the
      // bloom and blend quads are drawn.
      drawn[d.target].push_back(d.technique == "BloomTexTechnique" || d.technique == "BlendTechnique" ? "quad" : colour);
    }
    EXPECT_EQ(drawn["shadow"], (std::vector<std::string>{"red"}));
    EXPECT_EQ(drawn["S4"], (std::vector<std::string>{"red", "green"}));
    EXPECT_EQ(drawn["S0"], (std::vector<std::string>{"red", "green"}));
    EXPECT_EQ(drawn["S5"], (std::vector<std::string>{"quad"}));
    if (c.bloom) {
      EXPECT_EQ(drawn["S2"], (std::vector<std::string>{"blue"}));
      EXPECT_EQ(drawn["S3"], (std::vector<std::string>(4, "quad")));
    }
    // "Tex3" is handed over only with bloom.
    EXPECT_EQ(Values("SetTexture", "Tex3").size(), c.bloom ? 1u : 0u);

    // HLSL_3D's time: once per RenderHLSL_3D; the last "g_fTime" of a frame is HLSL_2D's.
    std::vector<std::vector<float>> before = Values("SetFloat", "g_fTime");
    // A second frame with the same settings; the difference between its first time and the earlier
    // frame's first time is one whole frame's advance.
    Frame();
    std::vector<std::vector<float>> after = Values("SetFloat", "g_fTime");
    ASSERT_EQ(before.size(), after.size());
    // One time per HLSL_3D run plus one for HLSL_2D: 3 + 1 without bloom, 4 + 1 with it.
    ASSERT_EQ(after.size(), c.bloom ? 5u : 4u);
    EXPECT_NEAR(after[0][0] - before[0][0], c.timeStep, 1e-5);
    EXPECT_NEAR(after[1][0] - after[0][0], 0.01f, 1e-5);
    EXPECT_NEAR(after.back()[0] - before.back()[0], 0.001f, 1e-6);
  }
}

TEST_F(ShaderPassesTest, EachPassClearsItsTargetAndReadsItsOwnTextures) {
  TestModel t;
  MakeScene(t);
  // Green is made reflective so that ReflectionModokiTechnique begins at all; the table below
  // requires that technique to appear.
  t.Material(1).reflection = 1;
  Frame();  // the targets are made and the effects load
  const int32_t saved[3] = {g_engineMain.backgroundColor[0], g_engineMain.backgroundColor[1], g_engineMain.backgroundColor[2]};
  // 0x10A keeps its low byte 0x0A, and 20 and 30 are 0x14 and 0x1E, which gives the expected S4
  // clear colour FF0A141E.
  g_engineMain.backgroundColor[0] = 0x10A;  // only the low bytes count
  g_engineMain.backgroundColor[1] = 20;
  g_engineMain.backgroundColor[2] = 30;
  g_capacity.bloomFlag = 1;
  Frame();
  // Put back right after the frame, because TearDown does not restore the background colour.
  std::memcpy(g_engineMain.backgroundColor, saved, sizeof saved);
  IDirect3DSurface9* back = BackBuffer();
  const ShaderTargets& st = g_shaderTargets;
  // The recorder keeps a texture as a DWORD, so the expected pointer goes through the same
  // narrowing before it is compared.
  auto texture = [&](int i) { return DWORD(uintptr_t(st.texture[i])); };

  // Every clear with the target it cleared: the colour and whether depth went with it.
  std::vector<std::string> clears;
  std::string target = "back";
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind == RecordKind::RenderTarget) target = TargetName(r.object, back);
    if (r.kind != RecordKind::Clear) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%s %08X%s", target.c_str(), unsigned(r.value), (r.state & D3DCLEAR_ZBUFFER) ? " z" : "");
    clears.push_back(text);
    EXPECT_TRUE(r.state & D3DCLEAR_TARGET) << text;
  }
  // S4 is cleared once although it is bound twice, so the second visit draws over the first. S2 is
  // the one entry without "z": its clear leaves depth alone.
  EXPECT_EQ(clears, (std::vector<std::string>{"shadow FFFFFFFF z", "S4 FF0A141E z", "S0 FF000000 z", "S2 FF000000",
                                              "S3 FF000000 z", "S5 FF000000 z"}));

  // The textures each technique reads when it begins.
  std::map<std::string, DWORD> textures;
  std::map<std::string, std::vector<std::map<std::string, DWORD>>> begun;
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind != RecordKind::EffectCall) continue;
    if (r.call == "SetTexture") textures[r.name] = r.value;
    // Copies the whole map, so a texture set for an earlier pass still counts if nothing has
    // replaced it since.
    if (r.call == "Begin") begun[r.name].push_back(textures);
  }
  struct Read {
    const char* technique;
    const char* parameter;
    DWORD texture;
  } reads[] = {
      {"ReflectionModokiTechnique", "Tex2", texture(kTargetScene)},
      {"DepthOfFieldTexTechnique", "Tex1", texture(kTargetDepthOfField)},
      {"BloomPolyTechnique", "Tex2", texture(kTargetDepthOfField)},
      {"BloomTexTechnique", "Tex1", texture(kTargetBloomBright)},
      {"BloomTexTechnique", "Tex2", texture(kTargetDepthOfField)},
      {"BlendTechnique", "Tex1", texture(kTargetDepthOfField)},
      {"BlendTechnique", "Tex2", texture(kTargetScene)},
      {"BlendTechnique", "Tex3", texture(kTargetBloomScaled)},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(std::string(read.technique) + " " + read.parameter);
    ASSERT_FALSE(begun[read.technique].empty());
    // at() throws when the parameter was never set, so a missing texture fails the test instead of
    // comparing as zero.
    for (const auto& set : begun[read.technique]) EXPECT_EQ(set.at(read.parameter), read.texture);
  }
  EXPECT_EQ(begun["BloomTexTechnique"].size(), 4u);

  // The four bloom quads into S3: from x 256 k, width and height of the target over 8, 16, 32, 48;
  // then the blend quad over S5, the target's width square.
  std::vector<std::array<float, 4>> quads;  // left, top, right, bottom
  target = "back";
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind == RecordKind::RenderTarget) target = TargetName(r.object, back);
    if (r.kind != RecordKind::DrawPrimitiveUP || (target != "S3" && target != "S5")) continue;
    ScreenVertex v[4];
    // Must hold before the memcpy, which reads four vertices from the record.
    ASSERT_EQ(r.vertices.size(), sizeof v);
    EXPECT_EQ(r.primitive, D3DPT_TRIANGLEFAN);
    std::memcpy(v, r.vertices.data(), sizeof v);
    // The fan runs left top, right top, right bottom, left bottom, so corners 0 and 2 give the
    // whole rectangle; the checks below tie corners 1 and 3 to it.
    quads.push_back({v[0].x, v[0].y, v[2].x, v[2].y});
    EXPECT_FLOAT_EQ(v[1].x, v[2].x);
    EXPECT_FLOAT_EQ(v[3].y, v[2].y);
    EXPECT_FLOAT_EQ(v[2].u, 1);
    EXPECT_FLOAT_EQ(v[2].v, 1);
  }
  const float w = float(st.width), h = float(st.height);
  ASSERT_EQ(w, 1024.0f);
  // Compared exactly. With a width of 1024 the second quad runs from 256 to 256 + 64 = 320, and
  // the last one uses the width for its height too.
  EXPECT_EQ(quads, (std::vector<std::array<float, 4>>{{0, 0, w / 8, h / 8},
                                                       {256, 0, 256 + w / 16, h / 16},
                                                       {512, 0, 512 + w / 32, h / 32},
                                                       {768, 0, 768 + w / 48, h / 48},
                                                       {0, 0, w, w}}));
}

// The list must hold at least 16 floats, in the matrix's own memory order.
D3DXMATRIX Matrix(const std::vector<float>& values) {
  D3DXMATRIX m;
  std::memcpy(&m, values.data(), sizeof m);
  return m;
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(std::isfinite((&a._11)[i]));
    // The tolerance grows with the expected value: 0.0001 around 0, about 0.02 around 200.
    EXPECT_NEAR((&a._11)[i], (&b._11)[i], 1e-4f * (1 + std::fabs((&b._11)[i]))) << "element " << i;
  }
}

TEST_F(ShaderPassesTest, SceneAndLightValuesMatchWhatTheCameraAndLightMake) {
  TestModel t;
  MakeScene(t);
  g_engineScene.cameraEye = {3, 4, -20};
  g_engineScene.cameraTarget = {1, 0, 2};
  SetLightPosition(-50, 90, -50);
  SetLightTarget(10, 0, 5);
  SetAmbientColor(0.25f, 0.5f, 0.75f);
  Frame();

  D3DXVECTOR3 eye(3, 4, -20), at(1, 0, 2), up(0, 1, 0);
  D3DXMATRIX view, wvp;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // No world matrix takes part, although the box is placed at z 5.
  D3DXMatrixMultiply(&wvp, &view, &projection);
  ExpectMatrixNear(Matrix(Values("SetMatrix", "WVProj").at(0)), wvp);

  // The light looks from 200 units behind it along its direction (60, -90, 55) towards its target.
  const float length = std::sqrt(60.0f * 60 + 90 * 90 + 55 * 55);
  const float d[3] = {60 / length, -90 / length, 55 / length};
  // The length is about 121.35, so 200 units back from (-50, 90, -50) puts the eye near (-148.9,
  // 238.3, -140.6).
  D3DXVECTOR3 lightEye(-50 - 200 * d[0], 90 - 200 * d[1], -50 - 200 * d[2]), lightAt(10, 0, 5);
  D3DXMATRIX lightView, lightProjection, lightVProj;
  D3DXMatrixLookAtLH(&lightView, &lightEye, &lightAt, &up);
  D3DXMatrixPerspectiveLH(&lightProjection, 1, 1, 1, 1000);
  D3DXMatrixMultiply(&lightVProj, &lightView, &lightProjection);
  ExpectMatrixNear(Matrix(Values("SetMatrix", "LightVProj").at(0)), lightVProj);

  const std::vector<float> lightDir = Values("SetVector", "vLightDir").at(0);
  ASSERT_EQ(lightDir.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(lightDir[i], d[i], 1e-5f);
  EXPECT_FLOAT_EQ(lightDir[3], 0.3f);
  EXPECT_EQ(Values("SetVector", "Ambient").at(0), (std::vector<float>{0.25f, 0.5f, 0.75f, 0}));
  EXPECT_EQ(Values("SetVector", "LightColor").at(0), (std::vector<float>{0, 0, 0, 0.2f}));
  EXPECT_EQ(Values("SetFloat", "Margin").at(0), (std::vector<float>{0.001f}));
  // The recorder stores integer parameters as floats too, hence the float lists here.
  EXPECT_EQ(Values("SetInt", "LightFlag").at(0), (std::vector<float>{1}));
  EXPECT_EQ(Values("SetInt", "ShadowMapFlag").at(0), (std::vector<float>{1}));
  EXPECT_EQ(Values("SetFloat", "bloom_power").at(0), (std::vector<float>{1}));

  // A light straight above its target, and one on it: finite matrices all the same.
  for (D3DVECTOR light : {D3DVECTOR{10, 50, 5}, D3DVECTOR{10, 0, 5}}) {
    // The target is still (10, 0, 5). The first light looks straight down, parallel to the up
    // vector, and the second has a direction of length zero; a plain look-at or normalise would
    // divide by zero for both.
    SetLightPosition(light.x, light.y, light.z);
    Frame();
    const std::vector<float> matrix = Values("SetMatrix", "LightVProj").at(0);
    const std::vector<float> direction = Values("SetVector", "vLightDir").at(0);
    for (float v : matrix) EXPECT_TRUE(std::isfinite(v));
    for (float v : direction) EXPECT_TRUE(std::isfinite(v));
  }
  // The light and ambient colour are global and TearDown leaves them alone, so they are put back
  // here.
  ResetSceneLight();
  SetLightTarget(0, 0, 0);
  SetAmbientColor(0.125f, 0.125f, 0.125f);
}

TEST_F(ShaderPassesTest, ReflectionMaterialsAreDrawnOnlyInTheReflectionPass) {
  TestModel t;
  MakeScene(t);
  t.Material(1).reflection = 1;
  t.Material(1).reflectivity = 0.5f;
  Frame();
  std::map<std::string, int> green;
  for (const Drawn& d : Draws(BackBuffer()))
    if (d.diffuse == std::vector<float>{0, 1, 0, 1}) ++green[d.technique];
  // The whole map is compared, so a green draw under any other technique would fail as an extra
  // entry.
  EXPECT_EQ(green, (std::map<std::string, int>{{"ReflectionModokiTechnique", 1}}));
  // Its reflectivity is handed over before its draw, and the pass reads the scene it draws over.
  EXPECT_EQ(Values("SetFloat", "Reflectivity"), (std::vector<std::vector<float>>{{0.5f}}));
  bool readsScene = false;
  for (const D3DRecord& r : recorder->Records())
    readsScene |= r.kind == RecordKind::EffectCall && r.call == "SetTexture" && r.name == "Tex2" &&
                  r.value == DWORD(uintptr_t(g_shaderTargets.texture[kTargetScene]));
  EXPECT_TRUE(readsScene);
  // Red and blue remain; green has left the opaque list for the reflection pass.
  EXPECT_EQ(g_renderer.opaqueCount, 2);
  // The fixed path lists it with the others.
  g_capacity.shaderMode = 0;
  // Done by hand because Frame() would switch the shader mode back on.
  recorder->ClearRecords();
  DrawScene();
  EXPECT_EQ(g_renderer.opaqueCount, 3);
}

TEST_F(ShaderPassesTest, PostEffectTypesChooseTheirTechniqueAndCopyT5OverTheBackBuffer) {
  TestModel t;
  MakeScene(t);
  const char* names[7] = {"RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique",
                          "RenderReverseTechnique", "RenderShadeTechnique", "RenderMosaicTechnique",
                          "RenderYuraYuraTechnique"};
  // 0 to 6 each have a technique; 7 and -1 lie just outside the range and must choose none.
  for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    SCOPED_TRACE(type);
    // A fresh HLSL_2D, whose current technique is its first.
    if (g_effectSlots[kEffectHlsl2D].effect) g_effectSlots[kEffectHlsl2D].effect->Release();
    // The chosen technique stays with the effect, so without a fresh one type 7 would begin with
    // type 6's choice. The old effect is released first, as clearing the slot drops the pointer.
    g_effectSlots[kEffectHlsl2D] = EffectSlot{};
    g_engineMain.postEffectType = type;
    Frame();
    const bool listed = type >= 0 && type < 7;
    std::vector<std::string> chosen;
    // The "Render" prefix picks out the post effect's techniques from those set for the other
    // passes.
    for (const std::string& call : EffectCalls("SetTechnique"))
      if (call.rfind("SetTechnique Render", 0) == 0) chosen.push_back(call);
    EXPECT_EQ(chosen, listed ? std::vector<std::string>{std::string("SetTechnique ") + names[type]}
                             : std::vector<std::string>{});
    std::vector<std::string> begun = EffectCalls("Begin");
    ASSERT_FALSE(begun.empty());
    // The post effect is the frame's last pass, so its technique is the last one begun, and an
    // unlisted type falls back to the first.
    EXPECT_EQ(begun.back(), std::string("Begin ") + (listed ? names[type] : names[0]));
  }
  // The quad, the first draw after HLSL_2D's last pass: the whole back buffer, T5 on stage 0.
  const D3DRecord* quad = nullptr;
  const void* stage0 = nullptr;
  bool afterPass = false;
  // These records come from the loop's last frame, type -1. Textures count only after the pass has
  // begun, and the search ends at the first draw, so stage0 is what that draw sees.
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind == RecordKind::EffectCall && r.call == "Pass" && r.name.rfind("Render", 0) == 0) afterPass = true;
    if (afterPass && r.kind == RecordKind::Texture && r.stage == 0) stage0 = r.object;
    if (afterPass && r.kind >= RecordKind::DrawPrimitive) {
      quad = &r;
      break;
    }
  }
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(stage0, g_shaderTargets.texture[kTargetBlend]);
  EXPECT_EQ(quad->primitive, D3DPT_TRIANGLEFAN);
  ScreenVertex corners[4];
  ASSERT_EQ(quad->vertices.size(), sizeof corners);
  std::memcpy(corners, quad->vertices.data(), sizeof corners);
  EXPECT_FLOAT_EQ(corners[2].x, 640);
  EXPECT_FLOAT_EQ(corners[2].y, 480);
  EXPECT_FLOAT_EQ(corners[2].u, 1);
  EXPECT_EQ(quad->fvf, kScreenVertexFvf);
  EXPECT_EQ(Values("SetFloatArray", "op").back(), (std::vector<float>{0, 0, 0}));
}

}  // namespace
