// Render type 6 on the recording device with a fixture BumpMap.fx: the first entry only loads, what
// the effect is given, the bump-map vertices of a material (fan order, normals, tangents, batches),
// one draw per material entry, and the models drawn as type 0 while the effect is missing.
#include <gtest/gtest.h>

#include <cstring>

#include "bump_work.h"
#include "model/model3.h"
#include "platform/d3d/d3dx_math.h"
#include "render/bump_mapping.h"
#include "render/mesh_draw.h"
#include "render/scene_light.h"
#include "shader_test_env.h"

namespace {

// Sends render type 6 entries through DrawSubset and checks the recorded effect calls, textures
// and vertex bytes. MakeModel builds quads whose position, face normal and corner normals differ
// enough to tell which source a vertex came from; Draw clears the records and sends one entry, and
// the remaining helpers search what was recorded. The first entry of a device lifetime only loads
// the effect, so the tests draw once before they look at a result. The scene light, the camera and
// the loaded effect are shared between tests or cases and are reset where a test changes them.
constexpr D3DVECTOR kCornerNormal{0, 0.6f, -0.8f};  // every corner's own normal, unlike the faces'

class BumpMapTest : public ShaderRecordingTest {
 protected:
  // The effect file has to exist before the first entry, since that entry is the one that loads
  // it. Tests of a missing or unusable effect replace or remove it later.
  void SetUp() override {
    ShaderRecordingTest::SetUp();
    work.Write("BumpMap.fx", kBumpMapEffect);
  }
  // Releases the fixture's own reference to each texture; the references given to model runtimes
  // are separate. The light is global, so a position set by one test would otherwise reach the
  // next.
  void TearDown() override {
    for (IDirect3DTexture9* t : textures)
      if (t) t->Release();
    ResetSceneLight();
    ShaderRecordingTest::TearDown();
  }
  // A unit quad per material at z = material index, face normal (0, 0, -1), corner normals
  // kCornerNormal; material m has textures 1 (colour) and 2 (normal map) of the model's three.
  int32_t MakeModel(TestModel& t, int32_t materials, int32_t fillMode = 4) {
    t.SetMaterials(materials);
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int32_t m = 0; m < materials; ++m) {
      int32_t p[4];
      for (int i = 0; i < 4; ++i) {
        // The texture coordinates are (x, 1 - y), so the corner at (0, 0) gets (0, 1). Every
        // material has its own four positions, and z tells them apart in the recorded vertices.
        p[i] = t.AddPosition(xy[i][0], xy[i][1], float(m), xy[i][0], 1 - xy[i][1]);
        t.model->normals[static_cast<size_t>(p[i])] = kCornerNormal;
      }
      t.AddFace(m, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
      SetBumpMaterial(t.Material(m), fillMode);
    }
    t.model->textureCount = 3;
    ModelRuntime* runtime = GetModelRuntime(t.slot);
    // The runtime's list must have its three places before the loop below writes to it by index.
    SizeModelRuntimeTextures(runtime, 3);
    for (int i = 1; i < 3; ++i) {
      // Created once and reused by later models of the same test, so pointers can be compared
      // across cases.
      if (!textures[i]) recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr);
      // The model runtime gets a reference of its own, and the fixture keeps the one from
      // CreateTexture until TearDown.
      textures[i]->AddRef();
      runtime->textures[static_cast<size_t>(i)] = textures[i];
    }
    t.Activate(6);
    return PlaceModel(t.slot, {0, 0, 0});
  }
  void Draw(int32_t object, int32_t slot, int32_t material = 0) {
    recorder->ClearRecords();
    DrawSubset(DrawEntry{object, slot, material, 0, 0, 0, 0});
  }
  // Type 6 draws arrive as non-indexed user-pointer draws. The pointers refer to the recorder's
  // records, so use them before the next Draw clears those.
  std::vector<const D3DRecord*> UpDraws() {
    std::vector<const D3DRecord*> out;
    for (const D3DRecord* d : recorder->Draws())
      if (d->kind == RecordKind::DrawPrimitiveUP) out.push_back(d);
    return out;
  }
  // Rebuilds vertices from the raw bytes of the draw: at the expected stride of 44, a quad's 264
  // bytes give 6. The empty check keeps memcpy away from null pointers.
  static std::vector<BumpMapVertex> Vertices(const D3DRecord& draw) {
    std::vector<BumpMapVertex> out(draw.vertices.size() / sizeof(BumpMapVertex));
    if (!out.empty()) std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(BumpMapVertex));
    return out;
  }
  // The texture bound to a device stage by the last call before the first draw.
  const void* StageBeforeDraw(DWORD stage) {
    const void* bound = nullptr;
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind >= RecordKind::DrawPrimitive) break;
      if (r.kind == RecordKind::Texture && r.stage == stage) bound = r.object;
    }
    return bound;
  }
  // Finds the first match, by call name too if one is given. A miss gives records.size(), which is
  // past the end, so make sure the record exists before using the result as an index.
  size_t IndexOf(RecordKind kind, const std::string& call = "") {
    const std::vector<D3DRecord>& records = recorder->Records();
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].kind == kind && (call.empty() || records[i].call == call)) return i;
    return records.size();
  }
  // Entry 0 stays null, so the expectation tables can use index 0 for no texture.
  IDirect3DTexture9* textures[3] = {};
};

TEST_F(BumpMapTest, TheFirstEntryOnlyLoadsThenEachEntryIsOnePassOfOneDraw) {
  TestModel t;
  const int32_t object = MakeModel(t, 1);
  Draw(object, t.slot);
  EXPECT_TRUE(recorder->Draws().empty()) << "the first entry only initialises";
  EXPECT_TRUE(EffectCalls("Begin").empty());
  EXPECT_FALSE(BumpMapEffectReloadRequested());
  // Counted once the effect is loaded, so the equal count at the end shows that a second lifetime
  // replaces what the first one made and adds nothing.
  const int resources = D3D9LiveResourceCount(recorder);

  Draw(object, t.slot);
  EXPECT_EQ(EffectCalls("SetTechnique"), std::vector<std::string>{"SetTechnique BumpMapDraw"});
  ASSERT_EQ(EffectCalls("Begin").size(), 1u);
  EXPECT_EQ(recorder->Records()[IndexOf(RecordKind::EffectCall, "Begin")].value, 0u) << "Begin flags";
  ASSERT_EQ(EffectCalls("Pass").size(), 1u);
  EXPECT_EQ(recorder->Records()[IndexOf(RecordKind::EffectCall, "Pass")].value, 0u) << "pass 0";
  ASSERT_EQ(UpDraws().size(), 1u);
  EXPECT_EQ(recorder->Draws().size(), 1u);
  EXPECT_EQ(UpDraws()[0]->stride, 44u);
  EXPECT_EQ(UpDraws()[0]->primitiveCount, 2u);
  EXPECT_LT(IndexOf(RecordKind::EffectCall, "Begin"), IndexOf(RecordKind::EffectCall, "Pass"));
  EXPECT_LT(IndexOf(RecordKind::EffectCall, "Pass"), IndexOf(RecordKind::DrawPrimitiveUP));
  EXPECT_LT(IndexOf(RecordKind::DrawPrimitiveUP), IndexOf(RecordKind::EffectCall, "End"));
  // Kept to compare after the reload: the same pointer must be bound again, so the declaration
  // outlives ReleaseShaderResources.
  const void* declaration = recorder->Records()[IndexOf(RecordKind::VertexDeclaration)].object;
  ASSERT_NE(declaration, nullptr);

  // A new device lifetime loads the effect again and keeps the one declaration.
  ReleaseShaderResources();
  Draw(object, t.slot);
  EXPECT_TRUE(recorder->Draws().empty());
  Draw(object, t.slot);
  ASSERT_EQ(UpDraws().size(), 1u);
  EXPECT_EQ(recorder->Records()[IndexOf(RecordKind::VertexDeclaration)].object, declaration);
  EXPECT_EQ(D3D9LiveResourceCount(recorder), resources);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(BumpMapTest, AQuadGivesSixFanVerticesWithTheFaceNormalTurnedForTangent) {
  // The tangent is the face normal turned a quarter about Y, (x, y, z) to (-z, y, x). So (0.6, 0,
  // -0.8) becomes (0.8, 0, 0.6).
  struct Case {
    D3DVECTOR faceNormal, tangent;
  } cases[] = {
      {{0, 0, -1}, {1, 0, 0}},
      {{0.6f, 0, -0.8f}, {0.8f, 0, 0.6f}},
      {{0, 1, 0}, {0, 1, 0}},  // the turn about Y keeps Y
  };
  for (const Case& c : cases) {
    TestModel t;
    const int32_t object = MakeModel(t, 1);
    t.model->faces[0].normal = c.faceNormal;
    Draw(object, t.slot);
    Draw(object, t.slot);
    ASSERT_EQ(UpDraws().size(), 1u);
    const std::vector<BumpMapVertex> v = Vertices(*UpDraws()[0]);
    ASSERT_EQ(v.size(), 6u);
    // Triangles share corner 0: (0, 1, 2) and (0, 2, 3). The corners are written out again for
    // each triangle because the draw has no indices.
    const int fan[6] = {0, 1, 2, 0, 2, 3};
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(v[i].x, xy[fan[i]][0]) << i;
      EXPECT_EQ(v[i].y, xy[fan[i]][1]) << i;
      EXPECT_EQ(v[i].u, xy[fan[i]][0]) << i;
      EXPECT_EQ(v[i].v, 1 - xy[fan[i]][1]) << i;
      EXPECT_EQ(v[i].ny, kCornerNormal.y) << "fill mode 4 takes the corner's normal";
      EXPECT_NEAR(v[i].tx, c.tangent.x, 1e-6f);
      EXPECT_NEAR(v[i].ty, c.tangent.y, 1e-6f);
      EXPECT_NEAR(v[i].tz, c.tangent.z, 1e-6f);
    }
  }
}

TEST_F(BumpMapTest, AnAnimatedModelSendsItsSkinnedPositionsAndTheSkinnedNormalsOfTheirPositions) {
  TestModel t;
  const int32_t object = MakeModel(t, 1);
  // Each corner's normal index names the next position's normal: the model normals are looked
  // up by it, the skinned normals by the position.
  ModelFace& face = t.model->faces[0];
  // Shifting the normal index by one separates the two lookups. For corner 1 the animated model
  // must give nx 0.1, from position 1, and the still one ny 0.4, from normal 2.
  for (int c = 0; c < 4; ++c) face.corners[c].normal = (c + 1) % 4;
  for (int i = 0; i < 4; ++i) {
    const D3DVECTOR p = t.model->positions[static_cast<size_t>(i)];
    t.model->skinnedPositions[static_cast<size_t>(i)] = {p.x + 10, p.y + 20, p.z};
    // Skinned normals vary in x and model normals in y, with the other component 0, so a value
    // from the wrong array shows up in both checks.
    t.model->skinnedNormals[static_cast<size_t>(i)] = {0.1f * float(i), 0, -1};
    t.model->normals[static_cast<size_t>(i)] = {0, 0.2f * float(i), -1};
  }
  const int fan[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t animated : {1, 0}) {
    SCOPED_TRACE(animated);
    t.model->animated = animated;
    Draw(object, t.slot);
    Draw(object, t.slot);
    ASSERT_EQ(UpDraws().size(), 1u);
    const std::vector<BumpMapVertex> v = Vertices(*UpDraws()[0]);
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      const D3DVECTOR p = t.model->positions[static_cast<size_t>(fan[i])];
      EXPECT_EQ(v[i].x, p.x + (animated ? 10 : 0)) << i;
      EXPECT_EQ(v[i].y, p.y + (animated ? 20 : 0)) << i;
      EXPECT_FLOAT_EQ(v[i].nx, animated ? 0.1f * float(fan[i]) : 0) << i;
      EXPECT_FLOAT_EQ(v[i].ny, animated ? 0 : 0.2f * float((fan[i] + 1) % 4)) << i;
    }
  }
}

TEST_F(BumpMapTest, FillModesFlatSmoothAndHidden) {
  struct Case {
    int32_t fillMode;
    size_t draws;
    bool shadeSet;      // SetFillMode ran
    bool faceNormals;
  } cases[] = {
      {3, 1, true, true},    // flat: the face normal at every corner
      {5, 0, true, false},   // PN tessellation elsewhere: the fill state set, nothing drawn
      {0, 0, false, false},  // hidden: skipped
      {4, 1, true, false},
  };
  for (const Case& c : cases) {
    TestModel t;
    const int32_t object = MakeModel(t, 1, c.fillMode);
    Draw(object, t.slot);
    Draw(object, t.slot);
    EXPECT_EQ(UpDraws().size(), c.draws) << "fill mode " << c.fillMode;
    bool shade = false;
    // A shade mode write in the records stands for SetFillMode having run. That separates mode 5,
    // which sets state and draws nothing, from mode 0, which is skipped before that point.
    for (const D3DRecord& r : recorder->Records()) shade |= r.kind == RecordKind::RenderState && r.state == D3DRS_SHADEMODE;
    EXPECT_EQ(shade, c.shadeSet) << "fill mode " << c.fillMode;
    if (c.draws == 1) {
      // The face normal has z -1 and the corner normal z -0.8, so z alone tells which of them was
      // used.
      for (const BumpMapVertex& v : Vertices(*UpDraws()[0]))
        EXPECT_EQ(v.nz, c.faceNormals ? -1.0f : kCornerNormal.z) << "fill mode " << c.fillMode;
    }
  }
}

TEST_F(BumpMapTest, ALargeMaterialIsDrawnWholeInBatches) {
  struct Case {
    int32_t triangles;
    // A full batch is 3333 triangles, or 9999 vertices, and the last one takes the rest: 7000 =
    // 3333 + 3333 + 334. The cases 3333 and 3334 sit on either side of the first split.
    std::vector<UINT> batches;
  } cases[] = {{3333, {3333}}, {3334, {3333, 1}}, {4000, {3333, 667}}, {7000, {3333, 3333, 334}}};
  for (const Case& c : cases) {
    TestModel t;
    t.SetMaterials(1);
    t.Material(0).fillMode = 4;
    for (int32_t k = 0; k < c.triangles; ++k) {
      // Triangle k runs from x = k to k + 1 with positions of its own, so the x values give its
      // number in the recorded batches.
      const int32_t a = t.AddPosition(float(k), 0, 0), b = t.AddPosition(float(k), 1, 0), d = t.AddPosition(float(k) + 1, 0, 0);
      t.AddFace(0, {{a}, {b}, {d}});
    }
    t.Activate(6);
    const int32_t object = PlaceModel(t.slot, {0, 0, 0});
    Draw(object, t.slot);
    Draw(object, t.slot);
    std::vector<UINT> batches;
    // Holds the number of the last triangle seen. Starting at -1 makes the first batch begin at x
    // 0; a batch ending with triangle 3332 has its last x at 3333, and the next must then begin at
    // 3333.
    float lastX = -1;
    for (const D3DRecord* d : UpDraws()) {
      batches.push_back(d->primitiveCount);
      EXPECT_LE(d->primitiveCount * 3, static_cast<UINT>(kBumpBatchVertices));
      const std::vector<BumpMapVertex> v = Vertices(*d);
      ASSERT_EQ(v.size(), d->primitiveCount * 3u);
      EXPECT_EQ(v[0].x, lastX + 1) << "batches follow each other without a gap";
      lastX = v.back().x - 1;
    }
    EXPECT_EQ(batches, c.batches) << c.triangles << " triangles";
  }
}

TEST_F(BumpMapTest, EachMaterialEntryDrawsItsOwnMaterialOnce) {
  TestModel t;
  const int32_t object = MakeModel(t, 3);
  Draw(object, t.slot);  // loads
  // The records are cleared once and DrawSubset is called directly, because Draw would wipe the
  // previous material's records. Loading is not repeated for each material, so all three entries
  // draw.
  recorder->ClearRecords();
  for (int32_t m = 0; m < 3; ++m) DrawSubset(DrawEntry{object, t.slot, m, 0, 0, 0, 0});
  const std::vector<const D3DRecord*> draws = UpDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(EffectCalls("Begin").size(), 3u);
  for (int32_t m = 0; m < 3; ++m)
    for (const BumpMapVertex& v : Vertices(*draws[static_cast<size_t>(m)])) EXPECT_EQ(v.z, float(m));
}

TEST_F(BumpMapTest, WhatTheEffectIsGiven) {
  TestModel t;
  const int32_t object = MakeModel(t, 1);
  D3DXMATRIX world, turn, move, view, projection, wv, wvp;
  D3DXMatrixRotationY(&turn, D3DX_PI / 2);
  D3DXMatrixTranslation(&move, 1, 2, 3);
  D3DXMatrixMultiply(&world, &turn, &move);
  D3DXMatrixTranslation(&view, 0, 0, 5);
  D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 0.1f, 100.0f);
  recorder->SetTransform(D3DTS_WORLD, &world);
  recorder->SetTransform(D3DTS_VIEW, &view);
  recorder->SetTransform(D3DTS_PROJECTION, &projection);
  SetLightPosition(-50, 90, -50);
  g_engineScene.cameraEye = {4, 5, -6};
  Draw(object, t.slot);
  Draw(object, t.slot);
  D3DXMatrixMultiply(&wv, &world, &view);
  D3DXMatrixMultiply(&wvp, &wv, &projection);
  const std::vector<float> m = Values("SetMatrix", "mWVP").at(0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[static_cast<size_t>(i)], (&wvp._11)[i], 1e-5f) << i;
  // The light as a direction in the model's space: the turn undone, the translation not applied.
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &world);
  D3DXVECTOR3 light(-50, 90, -50), expected;
  // TransformNormal leaves out the translation row. Undoing the quarter turn takes (-50, 90, -50)
  // to (50, 90, -50), and dividing by its length of about 114.46 gives roughly (0.437, 0.786,
  // -0.437).
  D3DXVec3TransformNormal(&expected, &light, &inverse);
  D3DXVec3Normalize(&expected, &expected);
  const std::vector<float> l = Values("SetVector", "vLightDir").at(0);
  EXPECT_NEAR(l[0], expected.x, 1e-5f);
  EXPECT_NEAR(l[1], expected.y, 1e-5f);
  EXPECT_NEAR(l[2], expected.z, 1e-5f);
  EXPECT_FLOAT_EQ(l[3], 0.8f);
  // The eye is passed on as the camera has it, with w 0; unlike the light it isn't brought into
  // the model's space.
  EXPECT_EQ(Values("SetVector", "vEyePos").at(0), (std::vector<float>{4, 5, -6, 0}));
  // The camera is global, so it must not stay at (4, 5, -6) for the tests that follow.
  g_engineScene.cameraEye = {0, 0, -15};
  EXPECT_EQ(StageBeforeDraw(0), textures[1]) << "the colour texture on device stage 0";
  EXPECT_EQ(StageBeforeDraw(1), textures[2]) << "the normal map through its sampler";
  // The normal map is the only texture that goes through the effect; the colour texture is bound
  // on the device directly.
  EXPECT_TRUE(EffectCalls("SetTexture").size() == 1 && EffectCalls("SetTexture")[0] == "SetTexture NormalMap");
}

TEST_F(BumpMapTest, TextureIndicesOutsideTheModelsTexturesMeanNone) {
  // With three textures the usable indices are 1 and 2: 0 means none, and 3 or a negative index
  // must bind nothing instead of reading outside the list.
  struct Case {
    int32_t textureIndex, normalMap, uvKeyTexture;  // uvKeyTexture -1: no UV track
    int colour, normal;                             // which of textures[] (0: none)
  } cases[] = {
      {1, 2, -1, 1, 2}, {0, 0, -1, 0, 0}, {3, 3, -1, 0, 0}, {-1, -2, -1, 0, 0},
      {1, 2, 2, 2, 2},   // the UV key chooses the colour texture
      {1, 2, 0, 0, 2},   // key texture 0: none
      {1, 2, 5, 0, 2},   // past the textures: none
  };
  for (const Case& c : cases) {
    TestModel t;
    const int32_t object = MakeModel(t, 1);
    t.Material(0).textureIndex = c.textureIndex;
    t.Material(0).normalMapTexture = static_cast<int16_t>(c.normalMap);
    // With -1 the model gets no motion and the material's own index counts. Otherwise a single
    // current key supplies the colour texture, even when it names none; the normal map is
    // unaffected.
    if (c.uvKeyTexture >= 0) {
      t.model->motions.resize(1);
      t.model->motionCount = 1;
      t.model->currentMotion = 0;
      MaterialUvTrack& track = t.model->motions[0].uvTracks[0];
      track.keyCount = 1;
      track.currentKey = 0;
      track.keys[0].texture = c.uvKeyTexture;
    }
    Draw(object, t.slot);
    Draw(object, t.slot);
    ASSERT_EQ(UpDraws().size(), 1u);
    EXPECT_EQ(StageBeforeDraw(0), c.colour ? textures[c.colour] : nullptr) << c.textureIndex << " " << c.uvKeyTexture;
    EXPECT_EQ(StageBeforeDraw(1), c.normal ? textures[c.normal] : nullptr) << c.normalMap;
  }
}

TEST_F(BumpMapTest, WithoutAUsableEffectTheModelIsDrawnAsTypeZero) {
  struct Case {
    const char* effect;  // null: no file
    size_t boxes;
    const char* logged;
  } cases[] = {
      {nullptr, 1, "BumpMap.fx: no effect"},
      {"technique Other { pass P0 { } }\n", 0, "no technique BumpMapDraw"},
  };
  for (const Case& c : cases) {
    // An earlier case has already settled whether the effect is usable, so a reload must be
    // requested before the changed file is looked at.
    RequestEffectReloads();
    if (c.effect) work.Write("BumpMap.fx", c.effect);
    else work.Remove("BumpMap.fx");
    // Boxes and log lines add up over both cases, so each case measures from its own starting
    // point.
    const size_t boxesBefore = Boxes();
    const int loggedBefore = log->Count(c.logged);
    TestModel t;
    const int32_t object = MakeModel(t, 1);
    Draw(object, t.slot);
    for (int frame = 0; frame < 10; ++frame) {
      Draw(object, t.slot);
      ASSERT_EQ(recorder->Draws().size(), 1u);
      EXPECT_EQ(recorder->Draws()[0]->stride, 40u) << "the scratch vertices of type 0";
      EXPECT_EQ(recorder->Draws()[0]->fvf, 0x1D2u);
      EXPECT_TRUE(EffectCalls("Begin").empty());
    }
    EXPECT_EQ(StageBeforeDraw(0), textures[1]) << "with its colour texture";
    // The fallback is chosen while drawing and the model keeps type 6, so it can return to the
    // effect once one loads.
    EXPECT_EQ(t.model->renderType, 6);
    EXPECT_EQ(Boxes() - boxesBefore, c.boxes) << "one box over ten frames";
    EXPECT_EQ(log->Count(c.logged) - loggedBefore, 1);
    // A new device lifetime tries again, once.
    ReleaseShaderResources();
    for (int frame = 0; frame < 3; ++frame) Draw(object, t.slot);
    // The new lifetime adds one more report to the ten frames' one. For the file without the
    // technique the box count stays 0 and only the log grows.
    EXPECT_EQ(Boxes() - boxesBefore, 2 * c.boxes);
    EXPECT_EQ(log->Count(c.logged) - loggedBefore, 2);
    EXPECT_EQ(recorder->Draws().size(), 1u);
  }
}

}  // namespace
