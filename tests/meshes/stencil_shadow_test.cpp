// Stencil shadow volumes on the recording device: what casts, the volume of each caster, the limits
// of the table and of the corner count, and the passes sent.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "mesh_test_env.h"
#include "render/scene_light.h"
#include "render/stencil_shadow.h"

namespace {

// Runs the stencil shadow code on a recording device and checks both the volume vertices it builds
// and the draws and render states it sends. SetUp turns on the two settings that shadows depend
// on, and TearDown puts back those settings and the light, since all three are globals shared with
// other tests. A test makes a caster, places it, sets the light, then builds the volumes alone or
// runs the whole pass, and reads the results through GetShadowVolume or the recorder. The light is
// read when the volumes are built, so it must be set before that.
class StencilShadowTest : public MeshEngineTest {
 protected:
  void SetUp() override {
    MeshEngineTest::SetUp();
    // Saved after the base SetUp and restored before the base TearDown, so the base fixture finds
    // the values it left.
    savedWish_ = g_capacity.stencilWish;
    savedLevel_ = g_engineMain.caps.skinningLevel;
    savedLight_ = g_sceneLight;
    g_capacity.stencilWish = 1;
    g_engineMain.caps.skinningLevel = 1;
  }
  void TearDown() override {
    // The volumes are held outside the fixture, so they are released here and not carried into the
    // next test.
    ReleaseStencilShadows();
    g_capacity.stencilWish = savedWish_;
    g_engineMain.caps.skinningLevel = savedLevel_;
    g_sceneLight = savedLight_;
    MeshEngineTest::TearDown();
  }
  static void Light(float x, float y, float z) { g_sceneLight.x = x, g_sceneLight.y = y, g_sceneLight.z = z; }
  // A caster of shadow type 4 built for the render type.
  static void Caster(TestModel& t, int32_t renderType) {
    t.SetMaterials(1);
    t.AddBox(1);
    t.model->shadowType = 4;
    t.Activate(renderType);
  }
  // A caster of n copies of one quad at z = 0.
  static void Quads(TestModel& t, int32_t n) {
    t.SetMaterials(1);
    t.AddPosition(0, 0, 0), t.AddPosition(0, 1, 0), t.AddPosition(1, 1, 0), t.AddPosition(1, 0, 0);
    // All faces share the same four positions, so n raises the corner count alone. A quad is two
    // triangles: 6 corners towards the limit and 2 * 18 = 36 volume vertices.
    for (int32_t i = 0; i < n; ++i) t.AddFace(0, {{0}, {1}, {2}, {3}});
    t.model->shadowType = 4;
    t.Activate(0);
  }
  int32_t VolumeCount(int32_t object) {
    // Starts at 0, so an object without a volume reads as 0 even if the call leaves the count
    // unwritten.
    int32_t count = 0;
    GetShadowVolume(object, &count);
    return count;
  }
  uint8_t savedWish_ = 0;
  int16_t savedLevel_ = 0;
  SceneLight savedLight_;
};

TEST_F(StencilShadowTest, WithoutTheWishOrSkinningNothingIsMadeOrSet) {
  TestModel t;
  Caster(t, 0);
  PlaceModel(t.slot, {0, 0, 0});
  Light(-50, 90, -50);
  for (int pass = 0; pass < 2; ++pass) {
    // Each turn switches off one condition and keeps the other on, which shows that either alone
    // is enough to stop the shadows.
    g_capacity.stencilWish = pass == 0 ? 0 : 1;
    g_engineMain.caps.skinningLevel = pass == 0 ? 1 : 0;
    recorder->ClearRecords();
    DrawStencilShadows();
    EXPECT_TRUE(recorder->Records().empty()) << pass;
    EXPECT_EQ(GetShadowQuad(), nullptr) << pass;
    EXPECT_EQ(VolumeCount(0), 0) << pass;
  }
}

TEST_F(StencilShadowTest, ALitCubeExtrudesThreeEdgesOfEachTriangleFacingAwayFromTheLight) {
  const D3DVECTOR light{-50, 90, -50};
  Light(light.x, light.y, light.z);
  for (int32_t renderType : {0, 3}) {
    for (const D3DVECTOR place : {D3DVECTOR{0, 0, 0}, D3DVECTOR{5, -2, 1}}) {
      SCOPED_TRACE(renderType);
      TestModel t;
      Caster(t, renderType);
      const int32_t object = PlaceModel(t.slot, place);
      recorder->ClearRecords();
      DrawStencilShadows();
      // The faces +x, -y and +z turn away from a light at -x, +y, -z: six triangles, 18 each.
      int32_t count = 0;
      const D3DVECTOR* v = GetShadowVolume(object, &count);
      ASSERT_EQ(count, 6 * 18);
      // Subtracting the place is enough because the object is only moved, not turned or scaled.
      // For the place (5, -2, 1) the light becomes (-55, 92, -51), which leaves the same three
      // faces turned away.
      const D3DVECTOR l{light.x - place.x, light.y - place.y, light.z - place.z};  // in model space
      // Six vertices per edge form two triangles: q1, q2, far q1, then q2, far q2, far q1. A far
      // point lies ten light vectors away from the light: with l.x = -50, a corner at x = 1 goes
      // to 1 + 500 = 501.
      for (int32_t e = 0; e < count; e += 6) {
        const D3DVECTOR q1 = v[e], q2 = v[e + 1];
        const bool sameFace = (q1.x == 1 && q2.x == 1) || (q1.y == -1 && q2.y == -1) || (q1.z == 1 && q2.z == 1);
        EXPECT_TRUE(sameFace) << e;
        EXPECT_NEAR(v[e + 2].x, q1.x - 10 * l.x, 1e-3f);
        EXPECT_NEAR(v[e + 2].y, q1.y - 10 * l.y, 1e-3f);
        EXPECT_NEAR(v[e + 2].z, q1.z - 10 * l.z, 1e-3f);
        EXPECT_EQ(v[e + 3].x, q2.x);
        EXPECT_NEAR(v[e + 4].y, q2.y - 10 * l.y, 1e-3f);
        EXPECT_EQ(v[e + 5].z, v[e + 2].z);
      }
      // Front faces count up, back faces down, then the quad where the count is 1 or more.
      const std::vector<const D3DRecord*> draws = recorder->Draws();
      ASSERT_EQ(draws.size(), 3u);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(draws[i]->kind, RecordKind::DrawPrimitiveUP);
        EXPECT_EQ(draws[i]->fvf, static_cast<DWORD>(D3DFVF_XYZ));
        // 6 * 18 = 108 vertices make 36 triangles, and both passes send the whole volume.
        EXPECT_EQ(draws[i]->primitiveCount, 36u);
        EXPECT_EQ(draws[i]->stride, 12u);
      }
      EXPECT_EQ(draws[2]->primitive, D3DPT_TRIANGLESTRIP);
      EXPECT_EQ(draws[2]->primitiveCount, 2u);
      std::vector<DWORD> passes;
      for (const D3DRecord& r : recorder->Records())
        if (r.kind == RecordKind::RenderState && r.state == D3DRS_STENCILPASS) passes.push_back(r.value);
      EXPECT_EQ(passes, (std::vector<DWORD>{D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP}));
      // Removes the caster before the next turn, where its volume would otherwise add to the
      // recorded draws.
      Chara_DestroyAll();
    }
  }
}

TEST_F(StencilShadowTest, AShadowMeshStandsInForTheModel) {
  Light(0, 0, 50);
  TestModel t;
  Caster(t, 0);
  ShadowMesh& mesh = t.model->shadowMesh;
  mesh.present = 1;
  mesh.vertexCount = 3;
  mesh.vertices = {{{0, 0, 7}, 0}, {{1, 0, 7}, 0}, {{0, 1, 7}, 0}};
  mesh.transformed = {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}};
  mesh.faceCount = 1;
  ShadowFace face{};
  face.cornerCount = 3;
  // In the order 0, 2, 1 the edges give (0, 1, 0) x (1, 0, 0) = (0, 0, -1), which points away from
  // the light at z = 50, so the triangle casts.
  face.corners[0].position = 0, face.corners[1].position = 2, face.corners[2].position = 1;
  mesh.faces = {face};
  const int32_t object = PlaceModel(t.slot, {0, 0, 0});
  for (int32_t animated : {0, 1}) {
    t.model->animated = animated;
    ShadowVolumeBuild();
    int32_t count = 0;
    const D3DVECTOR* v = GetShadowVolume(object, &count);
    // One triangle gives 18. The cube's own -z face would give 36 by itself, so the count also
    // shows that the model's faces are not used.
    ASSERT_EQ(count, 18);
    EXPECT_EQ(v[0].z, animated ? 9.0f : 7.0f);  // skinned shadow vertices when animated
  }
}

TEST_F(StencilShadowTest, AnAnimatedCasterCastsFromItsSkinnedCorners) {
  // The cube's skinned corners stand 5 above its own; types 0 and 2 pull them 0.01 along the
  // skinned normal inwards, type 3 takes its records' skinned positions as they are.
  Light(-50, 90, -50);
  for (int32_t renderType : {0, 2, 3}) {
    SCOPED_TRACE(renderType);
    TestModel t;
    Caster(t, renderType);
    t.model->animated = 1;
    std::vector<D3DVECTOR> corners;
    for (int32_t i = 0; i < t.model->positionCount; ++i) {
      const D3DVECTOR p = t.model->positions[static_cast<size_t>(i)];
      const D3DVECTOR n = t.model->normals[static_cast<size_t>(i)];
      t.model->skinnedPositions[static_cast<size_t>(i)] = {p.x, p.y + 5, p.z};
      t.model->skinnedNormals[static_cast<size_t>(i)] = n;
      corners.push_back(renderType == 3 ? D3DVECTOR{p.x, p.y + 5, p.z}
                                        : D3DVECTOR{p.x - 0.01f * n.x, p.y + 5 - 0.01f * n.y, p.z - 0.01f * n.z});
    }
    if (renderType == 3) {
      Type3Material& material = GetType3Table(t.slot)->materials[0];
      // Type 3 has its own skinned positions in each material, so raising the model's corners
      // alone would not move this caster.
      material.skinnedPositions = material.positions;
      for (D3DVECTOR& p : material.skinnedPositions) p.y += 5;
    }
    const int32_t object = PlaceModel(t.slot, {0, 0, 0});
    ShadowVolumeBuild();
    int32_t count = 0;
    const D3DVECTOR* v = GetShadowVolume(object, &count);
    ASSERT_EQ(count, 6 * 18);
    for (int32_t e = 0; e < count; e += 6) {
      // Only the near ends of an edge are corners of the caster; the extruded points are left out.
      // The tolerance of 1e-5 is far below the 0.01 pull, so a corner that was not pulled in fails
      // for types 0 and 2.
      for (const D3DVECTOR& q : {v[e], v[e + 1]}) {
        bool found = false;
        for (const D3DVECTOR& c : corners)
          found |= std::fabs(q.x - c.x) < 1e-5f && std::fabs(q.y - c.y) < 1e-5f && std::fabs(q.z - c.z) < 1e-5f;
        EXPECT_TRUE(found) << e << ": " << q.x << ", " << q.y << ", " << q.z;
      }
    }
    Chara_DestroyAll();
  }
}

TEST_F(StencilShadowTest, ThePassesAndTheQuadLeaveTheStatesTheFrameExpects) {
  TestModel t;
  Caster(t, 0);
  PlaceModel(t.slot, {0, 0, 0});
  Light(-50, 90, -50);
  // Every value here is the opposite of what the phases expect, so a state that the code forgets
  // to set shows up as a failure.
  auto scramble = [this] {
    recorder->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    recorder->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    recorder->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    recorder->SetRenderState(D3DRS_ZENABLE, FALSE);
    recorder->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    recorder->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  };
  const struct {
    const char* name;
    void (*draw)();
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
  } phases[] = {
      // Gouraud, counter-clockwise culling, Z writes, no stencil, no blend.
      {"the two volume passes",
       [] { StencilShadowPasses(); },
       {{D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE}}},
      // The quad included: the Z-buffer on and the stencil off again.
      {"the whole pass",
       DrawStencilShadows,
       {{D3DRS_ZENABLE, TRUE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}}},
  };
  // StencilShadowPasses is called by itself in the first phase, so the volumes are built
  // beforehand.
  ShadowVolumeBuild();
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    scramble();
    phase.draw();
    for (const auto& [state, want] : phase.states) {
      DWORD value = 0;
      recorder->GetRenderState(state, &value);
      EXPECT_EQ(value, want) << "state " << state;
    }
  }
}

TEST_F(StencilShadowTest, ObjectsPastTheTableCastNothing) {
  Light(0, 0, 0);
  TestModel t;
  Caster(t, 0);
  // A new object takes its own index as its model slot, so without the -1 one of these could name
  // the caster's slot and cast inside the table.
  for (int i = 0; i < 300; ++i) Chara_Get(Chara_Create())->modelSlot = -1;  // objects without a model
  const int32_t object = PlaceModel(t.slot, {0, 0, 0});
  ASSERT_EQ(object, 300);
  recorder->ClearRecords();
  DrawStencilShadows();
  for (const D3DRecord* draw : recorder->Draws()) EXPECT_NE(draw->kind, RecordKind::DrawPrimitiveUP);
  EXPECT_EQ(VolumeCount(object), 0);
  EXPECT_EQ(GetShadowVolumeStorage(), 0u);
}

TEST_F(StencilShadowTest, CornersStopBelowTheSixteenBitLimitAndEachVolumeIsSizedByItsOwn) {
  Light(0, 0, 0);  // every triangle counts as facing away
  TestModel a, b, c;
  Quads(a, 10000);
  Quads(b, 2000);
  Quads(c, 10);
  // The three share one corner count in object order: the first fits whole, the second is cut
  // short and the third finds no room.
  const int32_t first = PlaceModel(a.slot, {0, 0, 0});
  const int32_t second = PlaceModel(b.slot, {0, 0, 0});
  const int32_t third = PlaceModel(c.slot, {0, 0, 0});
  ShadowVolumeBuild();
  // 60000 corners, then quads while the count stays below 64994: 833 more, 64998 in all.
  EXPECT_EQ(VolumeCount(first), 20000 * 18);
  EXPECT_EQ(VolumeCount(second), 833 * 2 * 18);
  EXPECT_EQ(VolumeCount(third), 0);
  // The second volume takes room for the 1666 triangles it kept, not for the 4000 of its model.
  EXPECT_EQ(GetShadowVolumeStorage(), (20000 + 1666) * 18 * sizeof(D3DVECTOR));
}

}  // namespace
