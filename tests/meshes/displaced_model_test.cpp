// Render type 8: the model drawn as its subdivided copy, displaced along the face normals by the
// blue byte of its displacement texture; and baking that copy back into the model.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "log_capture.h"
#include "mesh_test_env.h"
#include "model/model_editing.h"
#include "render/mesh_draw.h"

namespace {

constexpr float kStrength = 2.0f;  // x 0.001 per unit of blue

class DisplacedModelTest : public MeshEngineTest {
 protected:
  // A plane of n x n unit quads at z = 0 facing -z, sharing its positions; u = x / n - 0.25 (the
  // first column lies left of 0) and v = y / n.
  void Plane(TestModel& t, int n) {
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) t.AddPosition(float(x), float(y), 0, float(x) / n - 0.25f, float(y) / n);
    auto at = [n](int x, int y) { return y * (n + 1) + x; };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) t.AddFace(0, {{at(x, y)}, {at(x, y + 1)}, {at(x + 1, y + 1)}, {at(x + 1, y)}});
    ModelMaterial& m = t.Material(0);
    m.displacement = 1;
    m.displacementTexture = 1;
    m.displacementStrength = kStrength;
  }
  // An 8 x 8 displacement texture whose blue byte is blue(column, row), as texture 1.
  void DisplacementTexture(TestModel& t, const std::function<uint8_t(int, int)>& blue) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(recorder->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        texel[0] = blue(x, y);
        texel[1] = texel[2] = 0x40;
        texel[3] = 0xFF;
      }
    texture->UnlockRect(0);
    t.model->textureCount = 2;
    SizeTextures(t.model, 2);
    t.model->textures[1].used = 1;
    t.model->textures[1].width = t.model->textures[1].height = 8;
    ModelRuntime* runtime = GetModelRuntime(t.slot);
    SizeModelRuntimeTextures(runtime, 2);
    runtime->textures[1] = texture;
  }
  static Model3* Linked(const TestModel& t) {
    const Type8Entry* entry = GetType8Entry(t.slot);
    return entry ? GetModel(entry->linkedSlot) : nullptr;
  }
  // The blue byte the build reads for a (wrapped) coordinate of an 8 x 8 texture.
  static int Column(float u) { return std::clamp(int(u * 8) - 1, 0, 7); }
  static int Row(float v) { return std::clamp(int(std::floor(v * 8)), 0, 7); }
};

TEST_F(DisplacedModelTest, PositionsRiseByTheBlueByteAlongTheFaceNormalOnce) {
  for (int16_t level : {1, 2}) {
    SCOPED_TRACE(level);
    TestModel t;
    Plane(t, 4);
    t.model->subdivisionLevel = level;
    DisplacementTexture(t, [](int x, int) { return uint8_t(30 * x); });
    t.Activate(8);
    ASSERT_EQ(t.model->renderType, 8);
    Model3* linked = Linked(t);
    ASSERT_NE(linked, nullptr);
    const int side = 4 << level;
    EXPECT_EQ(linked->faceCount, side * side);
    ASSERT_EQ(linked->positionCount, (side + 1) * (side + 1));  // subdivided and welded
    std::vector<int> seen(static_cast<size_t>(linked->positionCount), 0);
    for (int32_t f = 0; f < linked->faceCount; ++f)
      for (int c = 0; c < 4; ++c) {
        const ModelCorner& corner = linked->faces[f].corners[c];
        const D3DVECTOR p = linked->positions[static_cast<size_t>(corner.position)];
        const ModelUv uv = linked->uvs[static_cast<size_t>(corner.uv)];
        ASSERT_GE(uv.u, 0.0f);
        ASSERT_LE(uv.u, 1.0f);
        const float grid = p.x / 4 - 0.25f;  // the coordinate before wrapping
        EXPECT_FLOAT_EQ(uv.u, grid < 0 ? grid + 1 : grid) << p.x;
        // Moved once towards the viewer (the face normal is -z) by blue x strength x 0.001.
        const float blue = 30.0f * Column(uv.u);
        EXPECT_NEAR(p.z, -blue * kStrength * 0.001f, 1e-6f) << p.x << ", " << p.y;
        ++seen[static_cast<size_t>(corner.position)];
      }
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 4);  // shared by four faces
    // The x = 0 column had u = -0.25: stored 0.75, texel column 5.
    const ModelFace& first = linked->faces[0];
    EXPECT_EQ(linked->positions[static_cast<size_t>(first.corners[0].position)].x, 0.0f);
    EXPECT_EQ(linked->uvs[static_cast<size_t>(first.corners[0].uv)].u, 0.75f);
    EXPECT_NEAR(linked->positions[static_cast<size_t>(first.corners[0].position)].z, -150 * kStrength * 0.001f, 1e-6f);
    // The source keeps its own flat mesh, and the copy draws with its own normal list.
    EXPECT_EQ(t.model->positions[0].z, 0.0f);
    EXPECT_EQ(linked->materials[0].fillMode, 4);
    EXPECT_GT(linked->normalCount, 0);
    EXPECT_LT(first.corners[0].normal, linked->normalCount);
  }
}

TEST_F(DisplacedModelTest, ALevelPastTheCapacityStopsSubdividingOnceAndDraws) {
  TestModel t;
  Plane(t, 4);
  t.model->subdivisionLevel = 30;
  DisplacementTexture(t, [](int, int) { return uint8_t(100); });
  LogCapture log;
  t.Activate(8);
  EXPECT_EQ(log.Count("SubdivideModel"), 1);
  ASSERT_EQ(t.model->renderType, 8);
  Model3* linked = Linked(t);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->faceCount, 16 << (2 * 5));  // five passes fit 65000 faces, a sixth would not
  const int32_t object = PlaceModel(t.slot, {0, 0, 0});
  recorder->ClearRecords();
  DrawSubset({object, t.slot, 0, 0, 0, 0, 0});
  UINT triangles = 0;
  for (const D3DRecord* draw : recorder->Draws()) triangles += draw->primitiveCount;
  EXPECT_EQ(triangles, 2u * linked->faceCount);
}

TEST_F(DisplacedModelTest, ANanCoordinateReadsTheFirstTexel) {
  TestModel t;
  t.SetMaterials(1);
  t.AddPosition(0, 0, 0, 0.9f, 0.9f), t.AddPosition(0, 1, 0, 0.9f, 0.9f);
  t.AddPosition(1, 1, 0, 0.9f, 0.9f), t.AddPosition(1, 0, 0, 0.9f, 0.9f);
  t.AddFace(0, {{0}, {1}, {2}, {3}});
  ModelMaterial& m = t.Material(0);
  m.displacement = 1;
  m.displacementTexture = 1;
  m.displacementStrength = kStrength;
  t.model->uvs[0] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  t.model->subdivisionLevel = 0;
  DisplacementTexture(t, [](int x, int y) { return uint8_t(x == 0 && y == 0 ? 200 : 0); });
  t.Activate(8);
  Model3* linked = Linked(t);
  ASSERT_NE(linked, nullptr);
  const ModelCorner& corner = linked->faces[0].corners[0];
  EXPECT_EQ(linked->uvs[static_cast<size_t>(corner.uv)].u, 0.0f);
  EXPECT_EQ(linked->uvs[static_cast<size_t>(corner.uv)].v, 0.0f);
  EXPECT_NEAR(linked->positions[static_cast<size_t>(corner.position)].z, -200 * kStrength * 0.001f, 1e-6f);
  EXPECT_EQ(linked->positions[static_cast<size_t>(linked->faces[0].corners[2].position)].z, 0.0f);
}

TEST_F(DisplacedModelTest, AMissingTextureOrSlotFallsBackToTypeZero) {
  {
    TestModel t;
    Plane(t, 1);
    DisplacementTexture(t, [](int, int) { return uint8_t(0); });
    t.Material(0).displacementTexture = 5;  // past the two textures
    LogCapture log;
    t.Activate(8);
    EXPECT_EQ(t.model->renderType, 0);
    EXPECT_EQ(log.Count("Displacement用Tex == NULL"), 1);
  }
  DestroyAllModels();
  TestModel t;
  Plane(t, 1);
  DisplacementTexture(t, [](int, int) { return uint8_t(0); });
  while (AllocModelSlot() >= 0) {
  }
  t.Activate(8);
  EXPECT_EQ(t.model->renderType, 0);
  EXPECT_EQ(GetType8Entry(t.slot), nullptr);
}

TEST_F(DisplacedModelTest, BakingTakesTheDisplacedMeshAndSetsTypeZero) {
  TestModel t;
  Plane(t, 2);
  t.model->subdivisionLevel = 1;
  DisplacementTexture(t, [](int, int) { return uint8_t(50); });
  t.Activate(8);
  const Model3* linked = Linked(t);
  ASSERT_NE(linked, nullptr);
  BakeDisplacement(t.slot);
  EXPECT_EQ(t.model->renderType, 0);
  EXPECT_EQ(t.model->rebuildRequest, 1);
  EXPECT_EQ(t.model->materials[0].displacement, 0);
  ASSERT_EQ(t.model->positionCount, 25);
  EXPECT_EQ(t.model->faceCount, 16);
  EXPECT_NEAR(t.model->positions[static_cast<size_t>(t.model->faces[5].corners[1].position)].z, -0.1f, 1e-6f);
  EXPECT_EQ(t.model->normalCount, linked->normalCount);
  // Once baked there is nothing left to bake.
  BakeDisplacement(t.slot);
  EXPECT_EQ(t.model->positionCount, 25);
}

}  // namespace
