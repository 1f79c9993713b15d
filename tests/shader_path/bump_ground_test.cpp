// Render type 7 on the recording device: the bump ground loaded from a work's "BumpGround" folder
// (text and binary X files, texture names as works store them, the "..\" fallback, missing files),
// what BumpGround.fx is given, the fixed draw without it, and the data-folder rewrite.
#include <gtest/gtest.h>

#include <cmath>

#include "../platform_d3dx_mesh/x_file_builder.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "../platform_d3dx_texture/jpeg_fixtures.h"
#include "bump_work.h"
#include "platform/d3d/d3dx_math.h"
#include "render/bump_mapping.h"
#include "render/mesh_draw.h"
#include "shader_test_env.h"

namespace {

// Writes small works to disk, sends single render type 7 entries through DrawSubset and reads the
// outcome from the recording device, the log and the box count. MakeWork lays out image and mesh
// bytes and drops what was loaded before, MakeGroundModel places a model that selects the type,
// and Frame keeps only the latest entry's records. In a device lifetime the first Frame loads
// without drawing, so checks on draws or effect values need a second one. The engine's folder
// strings are global and have to be put back after a change.
std::vector<uint8_t> ColourJpeg() {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 16; ++i) samples.insert(samples.end(), {200, 100, 50});
  return EncodeJpeg(4, 4, JCS_RGB, 3, samples);
}

// The bytes go in as blue, green, red, the order a true-colour TGA stores, so Tga(255, 0, 0)
// pushes 0, 0, 255 sixteen times and means red.
std::vector<uint8_t> Tga(uint8_t r, uint8_t g, uint8_t b) {
  TgaSpec tga;
  tga.width = tga.height = 4;
  for (int i = 0; i < 16; ++i) tga.pixels.insert(tga.pixels.end(), {b, g, r});
  return MakeTga(tga);
}

// A quad of two triangles facing -z, one triangle per material, with the two texture names.
std::vector<uint8_t> GroundX(const std::string& texture0, const std::string& texture1, bool binary) {
  XMeshSpec quad;
  quad.positions = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
  quad.faces = {{0, 1, 2}, {0, 2, 3}};
  quad.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  quad.uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  // Face 0 takes material 0 and face 1 material 1, so the mesh splits into two subsets of one
  // triangle; the tests' draw counts of 2 rest on this.
  quad.faceMaterials = {0, 1};
  quad.materials = {{{1, 0.5, 0.25, 1}, texture0}, {{0.25, 0.5, 1, 1}, texture1}};
  XFileBuilder b;
  AddMesh(b, quad);
  return binary ? b.Binary() : b.Text();
}

class BumpGroundTest : public ShaderRecordingTest {
 protected:
  void TearDown() override {
    ground.reset();
    ShaderRecordingTest::TearDown();
  }
  // The ground's files in a fresh work; texture names of the two materials, BumpGround.fx or none.
  void MakeWork(const std::string& texture0 = "x.png", const std::string& texture1 = "up.tga", bool binary = false,
                bool effect = true) {
    // Without this reset, make_unique would build the new work while the old one still lived, and
    // the old destructor would run after the new constructor.
    ground.reset();
    ground = std::make_unique<BumpWork>();
    ground->Write("Data/BumpGround/BumpGround.jpg", ColourJpeg());
    ground->Write("Data/BumpGround/BumpGroundNormal.tga", Tga(128, 128, 255));
    ground->Write("Data/BumpGround/BumpGround.x", GroundX(texture0, texture1, binary));
    ground->Write("Data/x.png", MakePngRgba(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u)));
    ground->Write("up.tga", Tga(255, 0, 0));  // only one folder up from the working folder
    if (effect) ground->Write("Data/System/HLSL/BumpGround.fx", kBumpGroundEffect);
    // The next Frame has to start from these files, so the effects are marked for reading again
    // and the ground of an earlier case in the same test is given up.
    RequestEffectReloads();
    ReleaseBumpGround();
  }
  int32_t MakeGroundModel(TestModel& t) {
    t.SetMaterials(1);
    t.Material(0).fillMode = 4;
    const int32_t a = t.AddPosition(0, 0, 0), b = t.AddPosition(0, 1, 0), c = t.AddPosition(1, 0, 0);
    t.AddFace(0, {{a}, {b}, {c}});
    t.Activate(7);
    return PlaceModel(t.slot, {0, 0, 0});
  }
  // Clearing first makes Draws, EffectCalls and Values describe this one entry. The log and the
  // box count run on, so repeated checks compare with an earlier count.
  void Frame(int32_t object, int32_t slot) {
    recorder->ClearRecords();
    DrawSubset(DrawEntry{object, slot, 0, 0, 0, 0, 0});
  }
  // The ground's subsets arrive as indexed user-pointer draws. The pointers refer to the
  // recorder's records, so use them before the next Frame clears those.
  std::vector<const D3DRecord*> MeshDraws() {
    std::vector<const D3DRecord*> out;
    for (const D3DRecord* d : recorder->Draws())
      if (d->kind == RecordKind::DrawIndexedPrimitiveUP) out.push_back(d);
    return out;
  }
  // COM has no getter for the reference count. Release returns the count after its own decrement,
  // so a matched pair gives the figure from before the call and leaves it unchanged.
  int DeviceReferences() {
    recorder->AddRef();
    return static_cast<int>(recorder->Release());
  }
  std::unique_ptr<BumpWork> ground;
};

TEST_F(BumpGroundTest, LoadsTextAndBinaryFilesWithStoredNamesAndTheFolderUp) {
  // A bare name, a drive prefix, a leading backslash and a full path must all end at Data/x.png,
  // so only the last path part may count.
  struct Case {
    const char* stored;  // material 0's texture name as the file stores it
    bool binary;
  } cases[] = {{"x.png", false}, {"C:\\x.png", false}, {"\\x.png", true}, {"C:\\work\\x.png", true}};
  for (const Case& c : cases) {
    MakeWork(c.stored, "up.tga", c.binary);
    TestModel t;
    const int32_t object = MakeGroundModel(t);
    Frame(object, t.slot);
    ASSERT_TRUE(IsBumpGroundLoaded()) << c.stored;
    EXPECT_TRUE(recorder->Draws().empty()) << "the loading entry draws nothing";
    for (int32_t mesh = 0; mesh < 3; ++mesh) {
      EXPECT_NE(BumpGroundMaterialTexture(mesh, 0), nullptr) << c.stored << " looked up as x.png, mesh " << mesh;
      EXPECT_NE(BumpGroundMaterialTexture(mesh, 1), nullptr) << "up.tga through \"..\\\", mesh " << mesh;
    }
    EXPECT_EQ(log->Count("*** Init Error ***"), 0);
    EXPECT_EQ(log->Count("*** Load Error ***"), 0);
    Frame(object, t.slot);
    const std::vector<const D3DRecord*> draws = MeshDraws();
    ASSERT_EQ(draws.size(), 2u) << "one subset per material of mesh 0";
    for (const D3DRecord* d : draws) EXPECT_EQ(d->primitiveCount, 1u);
    EXPECT_EQ(EffectCalls("Begin"), std::vector<std::string>{"Begin RenderScene"});
    EXPECT_EQ(Boxes(), 0u);
  }
}

// A missing texture is milder than a missing mesh: its slot stays null and the ground still counts
// as loaded. Three meshes name nowhere.tga, hence three log entries of each kind.
TEST_F(BumpGroundTest, AMissingMaterialTextureIsLoggedAndTheGroundStillDraws) {
  MakeWork("x.png", "nowhere.tga");
  TestModel t;
  const int32_t object = MakeGroundModel(t);
  Frame(object, t.slot);
  ASSERT_TRUE(IsBumpGroundLoaded());
  EXPECT_EQ(BumpGroundMaterialTexture(0, 1), nullptr);
  EXPECT_NE(BumpGroundMaterialTexture(0, 0), nullptr);
  EXPECT_EQ(log->Count("*** Init Error *** BUMP_GROUND()"), 3) << "once for each of the three meshes";
  EXPECT_EQ(log->Count("*** Load Error *** nowhere.tga"), 3);
  Frame(object, t.slot);
  EXPECT_EQ(MeshDraws().size(), 2u);
}

TEST_F(BumpGroundTest, AFailedLoadReleasesWhatItMadeAndIsTriedOncePerDeviceLifetime) {
  struct Case {
    const char* removed;  // under the executable folder; null: a broken X file
    const char* logged;
  } cases[] = {
      {"Data/BumpGround/BumpGround.x", "*** Init Error *** BUMP_GROUND()"},
      {nullptr, "*** Init Error *** BUMP_GROUND()"},
      {"Data/BumpGround/BumpGroundNormal.tga", "*** Init Error *** BUMP_GROUND()"},
      {"Data/BumpGround/BumpGround.jpg", "*** Load Error *** BumpGround\\BumpGround.jpg"},
  };
  for (const Case& c : cases) {
    MakeWork();
    // A null name selects the broken file, which announces four vertices and then ends, so the
    // failure comes from parsing and not from the file lookup.
    if (c.removed) ground->Remove(c.removed);
    else ground->Write("Data/BumpGround/BumpGround.x", std::string("xof 0303txt 0032\nMesh { 4;"));
    TestModel t;
    const int32_t object = MakeGroundModel(t);
    // The log runs on through the cases and three of them share one message, so only the
    // difference from this count is meaningful.
    const int loggedBefore = log->Count(c.logged);
    const int resources = D3D9LiveResourceCount(recorder);
    Frame(object, t.slot);  // loads the effect, then tries the ground
    EXPECT_EQ(D3D9LiveResourceCount(recorder), resources) << "the attempt released what it made";
    // Measured after the first frame, so whatever the effect load holds is already in the figure
    // and only growth over the ten further frames shows.
    const int references = DeviceReferences();
    for (int frame = 0; frame < 10; ++frame) {
      Frame(object, t.slot);
      EXPECT_FALSE(IsBumpGroundLoaded());
      EXPECT_TRUE(recorder->Draws().empty());
      EXPECT_EQ(D3D9LiveResourceCount(recorder), resources) << (c.removed ? c.removed : "broken") << " frame " << frame;
      EXPECT_EQ(DeviceReferences(), references) << "no mesh left holding the device";
    }
    EXPECT_EQ(log->Count(c.logged) - loggedBefore, 1) << "tried once";
    if (!c.removed) {
      EXPECT_GE(log->Count("BumpGround.x: "), 1) << "the reason is logged";
    }
    // The failed attempt is remembered until this call; the entry after it tries again and brings
    // the message count from 1 to 2.
    ReleaseShaderResources();
    Frame(object, t.slot);
    EXPECT_EQ(log->Count(c.logged) - loggedBefore, 2) << "tried again in a new device lifetime";
  }
}

TEST_F(BumpGroundTest, WhatBumpGroundFxIsGiven) {
  MakeWork();
  TestModel t;
  const int32_t object = MakeGroundModel(t);
  D3DXMATRIX world, view, projection, wv, wvp;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  D3DXMatrixTranslation(&view, 0, -5, 20);
  D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 0.1f, 100.0f);
  recorder->SetTransform(D3DTS_WORLD, &world);
  recorder->SetTransform(D3DTS_VIEW, &view);
  recorder->SetTransform(D3DTS_PROJECTION, &projection);
  Frame(object, t.slot);
  Frame(object, t.slot);
  const float t0 = Values("SetFloat", "g_fTime").at(0)[0];
  D3DXMatrixMultiply(&wv, &world, &view);
  D3DXMatrixMultiply(&wvp, &wv, &projection);
  // This product uses the device's own world, (1, 2, 3), and not the ground's placement, which
  // reaches the effect separately as g_mWorld.
  const std::vector<float> m = Values("SetMatrix", "g_mWorldViewProjection").at(0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[static_cast<size_t>(i)], (&wvp._11)[i], 1e-5f) << i;
  const std::vector<float> placement = Values("SetMatrix", "g_mWorld").at(0);
  // With row vectors the translation sits in the fourth row, so elements 13 and 14 are _42 and
  // _43, the fields checked for the fixed draw.
  EXPECT_EQ(placement[13], 19.0f);
  EXPECT_EQ(placement[14], -55.0f);
  EXPECT_EQ(Values("SetMatrix", "g_mWorldInv").at(0), placement);
  // The light circles the ground; G only translates, so both directions are the light's own.
  const float len = std::sqrt(2500.0f + 100.0f);
  const std::vector<float> light = Values("SetVector", "vLightDir").at(0);
  EXPECT_NEAR(light[0], 50 * std::sin(5 * t0) / len, 1e-5f);
  EXPECT_NEAR(light[1], -10 / len, 1e-5f);
  EXPECT_NEAR(light[2], -50 * std::cos(5 * t0) / len, 1e-5f);
  EXPECT_FLOAT_EQ(light[3], -0.3f);
  EXPECT_EQ(Values("SetVector", "vLightInv").at(0), light);
  // The eye: the origin of the placed view's space, with z fixed at -10.
  const std::vector<float> eye = Values("SetVector", "vEyePos").at(0);
  EXPECT_NEAR(eye[0], 0, 1e-4f);
  // Placement and view add up to y 19 - 5 = 14, and the inverse puts the origin at -14. The same
  // path would give z 55 - 20 = 35, so the exact -10 shows an overwritten value.
  EXPECT_NEAR(eye[1], 5 - 19, 1e-4f);
  EXPECT_EQ(eye[2], -10.0f);
  EXPECT_NEAR(eye[3], 1, 1e-6f);
  // One more drawn entry advances the time by a fixed 0.01, which turns the light by 5 * 0.01 =
  // 0.05 radians.
  Frame(object, t.slot);
  EXPECT_NEAR(Values("SetFloat", "g_fTime").at(0)[0] - t0, 0.01f, 1e-6f);
  for (const char* name : {"g_txScene", "g_tex_nor"}) {
    const std::vector<std::string> calls = EffectCalls("SetTexture");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("SetTexture ") + name), 2) << "once per material";
  }
}

TEST_F(BumpGroundTest, WithoutBumpGroundFxMeshZeroIsDrawnFixedAtItsPlacement) {
  MakeWork("x.png", "up.tga", false, false);
  TestModel t;
  const int32_t object = MakeGroundModel(t);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  recorder->SetTransform(D3DTS_WORLD, &world);
  // The box and the log line belong to this loading entry; the three drawn frames after it must
  // add neither.
  Frame(object, t.slot);
  EXPECT_EQ(Boxes(), 1u) << "the effect's one box";
  EXPECT_EQ(log->Count("BumpGround.fx: no effect"), 1);
  for (int frame = 0; frame < 3; ++frame) {
    Frame(object, t.slot);
    ASSERT_EQ(MeshDraws().size(), 2u);
    const D3DMATRIX* placed = nullptr;
    const void* stage0 = nullptr;
    // Keeps the last value seen before the first draw, which is the state that draw used. The
    // break relies on RecordKind listing the draw kinds from DrawPrimitive on.
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind >= RecordKind::DrawPrimitive) break;
      if (r.kind == RecordKind::Transform && r.state == D3DTS_WORLD) placed = &r.matrix;
      if (r.kind == RecordKind::Texture && r.stage == 0) stage0 = r.object;
    }
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->_42, 19.0f);
    EXPECT_EQ(placed->_43, -55.0f);
    EXPECT_EQ(stage0, BumpGroundColourTexture());
    EXPECT_EQ(MeshDraws()[0]->fvf, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    D3DMATRIX after;
    recorder->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(after._41, 1.0f) << "the world transform is given back";
  }
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(log->Count("BumpGround.fx: no effect"), 1);
}

TEST_F(BumpGroundTest, TheDataFolderIsRewrittenFromTheExecutableFolderWhenItFits) {
  MakeWork();
  TestModel t;
  const int32_t object = MakeGroundModel(t);
  const std::string expected = std::string(g_engineMain.dataFolder);
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", "elsewhere");
  Frame(object, t.slot);
  EXPECT_EQ(std::string(g_engineMain.dataFolder), expected);
  EXPECT_NE(EffectInSlot(kEffectBumpGround), nullptr);

  // An executable folder that leaves no room for "\Data": no effect, the data folder kept.
  ReleaseShaderResources();
  char saved[256];
  std::memcpy(saved, g_engineMain.executableFolder, sizeof saved);
  // 252 characters and the five of "\Data" make 257 before the terminator, which must be refused
  // and not cut short.
  std::memset(g_engineMain.executableFolder, 'a', 252);
  g_engineMain.executableFolder[252] = '\0';
  Frame(object, t.slot);
  // Put back before the checks, so that an ASSERT that returns early can't leave the long folder
  // behind for other tests.
  std::memcpy(g_engineMain.executableFolder, saved, sizeof saved);
  EXPECT_EQ(std::string(g_engineMain.dataFolder), expected);
  EXPECT_EQ(EffectInSlot(kEffectBumpGround), nullptr);
  // The request is used up although nothing was loaded, so the next entry doesn't try again.
  // Unlike a missing effect file, this refusal is logged without a box.
  EXPECT_FALSE(BumpGroundEffectReloadRequested());
  EXPECT_EQ(log->Count("executable folder is too long"), 1);
  EXPECT_EQ(Boxes(), 0u);
  ASSERT_TRUE(IsBumpGroundLoaded());
  Frame(object, t.slot);
  EXPECT_EQ(MeshDraws().size(), 2u) << "drawn without the effect";
}

}  // namespace
