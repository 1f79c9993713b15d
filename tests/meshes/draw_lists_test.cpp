// The draw lists: which materials are listed where, the far-to-near order and the growth by 10.
#include <gtest/gtest.h>

#include "mesh_test_env.h"
#include "platform/d3d/d3dx_math.h"
#include "render/draw_lists.h"
#include "render/fixed_passes.h"

namespace {

// BuildDrawLists walks the placed objects and fills the opaque and transparent lists in
// g_renderer, which the tests then inspect by count, order, depth and capacity. The lists and the
// shader mode are global, so the fixture resets them around each test. Depth depends on the view
// matrix held by the recording device, so that is set before a build. The billboard test goes one
// step further and draws the lists through the fixed path.
class DrawListTest : public MeshEngineTest {
 protected:
  void SetUp() override {
    MeshEngineTest::SetUp();
    ResetDrawLists();
    // With an identity view, an entry's depth is simply its distance from the world origin.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    recorder->SetTransform(D3DTS_VIEW, &identity);
  }
  void TearDown() override {
    g_capacity.shaderMode = 0;
    ResetDrawLists();
    MeshEngineTest::TearDown();
  }
};

TEST_F(DrawListTest, MaterialsGoToTheOpaqueOrTheTransparentList) {
  struct Case {
    const char* what;
    float alpha;
    uint8_t alphaTest;
    int32_t textureIndex;
    D3DFORMAT textureFormat;  // of the texture's source image
    uint8_t reflection, listed;
    uint8_t shaderMode;
    int expected;  // 0 opaque, 1 transparent, -1 not listed
  } cases[] = {
      {"opaque colour, 24-bit texture", 255, 0, 1, D3DFMT_R8G8B8, 0, 1, 0, 0},
      {"alpha 254", 254, 0, 1, D3DFMT_R8G8B8, 0, 1, 0, 1},
      {"alpha test", 255, 1, 1, D3DFMT_R8G8B8, 0, 1, 0, 1},
      {"texture with alpha", 255, 0, 1, D3DFMT_A8R8G8B8, 0, 1, 0, 1},
      {"texture index outside the list", 255, 0, 5, D3DFMT_A8R8G8B8, 0, 1, 0, 0},
      {"reflection, fixed path", 255, 0, 1, D3DFMT_R8G8B8, 1, 1, 0, 0},
      {"reflection, shader mode", 255, 0, 1, D3DFMT_R8G8B8, 1, 1, 1, -1},
      {"draw flag clear", 255, 0, 1, D3DFMT_R8G8B8, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TestModel t;
    t.SetMaterials(1);
    SizeTextures(t.model, 2);
    t.model->textureCount = 2;
    t.AddBox(1);
    t.Activate(0);
    // The format is written straight into the runtime's image info after activation, so a case can
    // choose it without loading an image.
    GetModelRuntime(t.slot)->imageInfos[1].Format = c.textureFormat;
    ModelMaterial& m = t.Material(0);
    m.colour[3] = c.alpha;
    m.alphaTest = c.alphaTest;
    // Index 5 lies past the two textures, so the alpha format stored at index 1 must not make that
    // case transparent.
    m.textureIndex = c.textureIndex;
    m.reflection = c.reflection;
    m.visible = c.listed;
    g_capacity.shaderMode = c.shaderMode;
    const int32_t object = PlaceModel(t.slot, {0, 0, 5});
    BuildDrawLists();
    // A count other than 1 in both lists also reads as -1, so the sum check below is what tells
    // "not listed" from "listed twice".
    const int got = g_renderer.opaqueCount == 1 ? 0 : g_renderer.transparentCount == 1 ? 1 : -1;
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(g_renderer.opaqueCount + g_renderer.transparentCount, c.expected < 0 ? 0 : 1) << c.what;
    // The object is retired by hand because the next case builds the lists again and expects one
    // entry at most.
    Chara_Get(object)->inUse = 0;
    Chara_Get(object)->visible = 0;
    t.model->visible = 0;
  }
}

// Five objects are placed and four of them each fail for one reason: hidden, culled, no model
// slot, or a model that was never activated. The survivor yields one entry per material, while
// modelsDrawn counts it once.
TEST_F(DrawListTest, OnlyDrawableObjectsWithActiveModelsAreListed) {
  TestModel t;
  t.SetMaterials(2);
  t.AddBox(1);
  t.Activate(0);
  TestModel loading;  // never loaded
  loading.SetMaterials(1);
  const int32_t shown = PlaceModel(t.slot, {0, 0, 5});
  const int32_t hidden = PlaceModel(t.slot, {0, 0, 5});
  Chara_Get(hidden)->visible = 0;
  const int32_t culled = PlaceModel(t.slot, {0, 0, 5});
  Chara_Get(culled)->culled = 1;
  const int32_t none = PlaceModel(t.slot, {0, 0, 5});
  Chara_Get(none)->modelSlot = -1;
  PlaceModel(loading.slot, {0, 0, 5});
  BuildDrawLists();
  ASSERT_EQ(g_renderer.opaqueCount, 2);  // both materials of the one drawable object
  EXPECT_EQ(g_renderer.modelsDrawn, 1);
  EXPECT_EQ(g_renderer.opaque[0].object, shown);
  EXPECT_EQ(g_renderer.opaque[0].material, 0);
  EXPECT_EQ(g_renderer.opaque[1].material, 1);
}

TEST_F(DrawListTest, TransparentListRunsFarToNearAndKeepsTiesInOrder) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  t.Activate(0);
  t.Material(0).colour[3] = 128;
  t.Material(0).centre = {0, 0, 1};
  // The depth adds the material centre's z of 1 to the object's z: 2 + 1 = 3, 8 + 1 = 9 and 4 + 1
  // = 5 twice.
  const float zs[] = {2, 8, 4, 4};  // depths 3, 9, 5, 5
  std::vector<int32_t> objects;
  for (float z : zs) objects.push_back(PlaceModel(t.slot, {0, 0, z}));
  BuildDrawLists();
  ASSERT_EQ(g_renderer.transparentCount, 4);
  // The two objects at depth 5 keep their placement order, so objects[2] comes before objects[3].
  // A sort that swapped equal depths would fail here.
  const int32_t expected[] = {objects[1], objects[2], objects[3], objects[0]};
  const float depths[] = {9, 5, 5, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_renderer.transparent[i].object, expected[i]) << i;
    EXPECT_FLOAT_EQ(g_renderer.transparent[i].depth, depths[i]) << i;
    EXPECT_FLOAT_EQ(g_renderer.transparent[i].z, 1.0f);
  }
}

TEST_F(DrawListTest, DepthIsTheViewSpaceDistanceOfPositionPlusCentre) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  t.Activate(0);
  t.Material(0).centre = {3, 0, 0};
  // Position plus centre is (3, 4, -10), which is (3, 4, 0) seen from this eye. The length is 5,
  // whereas the view-space z alone would be 0.
  D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  recorder->SetTransform(D3DTS_VIEW, &view);
  PlaceModel(t.slot, {0, 4, -10}, {90, 0, 0});  // the rotation does not turn the centre
  BuildDrawLists();
  ASSERT_EQ(g_renderer.opaqueCount, 1);
  EXPECT_FLOAT_EQ(g_renderer.opaque[0].depth, 5.0f);
}

TEST_F(DrawListTest, ListsGrowByTenAndNeverShrink) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  t.Activate(0);
  const int32_t first = PlaceModel(t.slot, {0, 0, 5});
  BuildDrawLists();
  EXPECT_EQ(g_renderer.opaqueCapacity, 10);
  // Ten more objects make 11 entries, one past the first block of 10, so the capacity moves to 20.
  for (int i = 0; i < 10; ++i) PlaceModel(t.slot, {0, 0, 5});
  BuildDrawLists();
  EXPECT_EQ(g_renderer.opaqueCount, 11);
  EXPECT_EQ(g_renderer.opaqueCapacity, 20);
  // Hiding six of the eleven leaves 5 entries, which would fit in 10 again, yet the capacity stays
  // at 20. The loop relies on the objects having consecutive indices from first.
  for (int i = 0; i < 6; ++i) Chara_Get(first + i)->visible = 0;
  BuildDrawLists();
  EXPECT_EQ(g_renderer.opaqueCount, 5);
  EXPECT_EQ(g_renderer.opaqueCapacity, 20);
}

TEST_F(DrawListTest, AnEmptyStoreListsNothing) {
  ASSERT_EQ(GetModelCount(), 0);
  BuildDrawLists();
  EXPECT_EQ(g_renderer.opaqueCount, 0);
  EXPECT_EQ(g_renderer.transparentCount, 0);
}


TEST_F(DrawListTest, BillboardsFaceTheEyeAtTheirObjectsPlace) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  t.Activate(0);
  t.model->billboard = 1;
  // The camera is global state. It is put back right after the draw and before the assertions,
  // since a failing ASSERT leaves the test at once.
  const D3DVECTOR savedEye = g_engineScene.cameraEye, savedTarget = g_engineScene.cameraTarget;
  g_engineScene.cameraEye = {3, 0, -4};
  g_engineScene.cameraTarget = {0, 0, 0};
  // The rotation here and the scale of 3 below are there to be ignored: only the position may
  // reach the billboard's world matrix.
  const int32_t object = PlaceModel(t.slot, {1, 2, 3}, {40, 10, 20});
  Chara_SetScale(Chara_Get(object), 3, 3, 3);
  Chara_UpdateWorld(object);
  BuildDrawLists();
  // Clearing after the build leaves only what DrawListsFixed sends, and the search below takes the
  // first world matrix among it.
  recorder->ClearRecords();
  DrawListsFixed();
  g_engineScene.cameraEye = savedEye;
  g_engineScene.cameraTarget = savedTarget;
  const D3DRecord* world = nullptr;
  for (const D3DRecord& r : recorder->Records())
    if (r.kind == RecordKind::Transform && r.state == D3DTS_WORLD && !world) world = &r;
  ASSERT_NE(world, nullptr);
  // Eye minus target is (3, 0, -4) with length 5, so the matrix's third row, its Z axis, is (0.6,
  // 0, -0.8).
  EXPECT_NEAR(world->matrix._31, 0.6f, 1e-5);  // +Z from the target towards the eye
  EXPECT_NEAR(world->matrix._32, 0.0f, 1e-5);
  EXPECT_NEAR(world->matrix._33, -0.8f, 1e-5);
  EXPECT_NEAR(world->matrix._22, 1.0f, 1e-5);  // unscaled, upright
  EXPECT_FLOAT_EQ(world->matrix._41, 1);
  EXPECT_FLOAT_EQ(world->matrix._42, 2);
  EXPECT_FLOAT_EQ(world->matrix._43, 3);
  EXPECT_EQ(recorder->Draws().size(), 1u);
}

}  // namespace
