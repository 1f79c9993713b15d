// PN-triangle tessellation: the per-level tables, the tessellated triangle as the recording device
// receives it (counts, flat and curved patches, colours), and the tessellated-model builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/engine_settings.h"
#include "log_capture.h"
#include "mesh_test_env.h"
#include "model/model_editing.h"
#include "render/immediate_draw.h"
#include "render/mesh_draw.h"
#include "render/pn_triangles.h"

namespace {

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }

PnCorner Corner(V3 p, V3 n, float r, float g, float b, float a, float u, float v, float sr = 0, float sg = 0, float sb = 0) {
  return PnCorner{{float(p.x), float(p.y), float(p.z)}, {float(n.x), float(n.y), float(n.z)}, {r, g, b, a}, {sr, sg, sb}, u, v};
}
V3 PositionOf(const ScratchVertex& v) { return {v.x, v.y, v.z}; }

class PnTest : public MeshEngineTest {
 protected:
  void SetUp() override {
    MeshEngineTest::SetUp();
    FreePnTables();
    ASSERT_TRUE(BuildPnTables());
  }
  void TearDown() override {
    FreePnTables();
    MeshEngineTest::TearDown();
  }
  // The vertices of the one draw that the tessellation of the triangle sends.
  std::vector<ScratchVertex> Tessellate(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level) {
    recorder->ClearRecords();
    TessellatePnTriangle(c0, c1, c2, level);
    const std::vector<const D3DRecord*> draws = recorder->Draws();
    EXPECT_EQ(draws.size(), 1u);
    if (draws.size() != 1) return {};
    const D3DRecord& d = *draws[0];
    EXPECT_EQ(d.kind, RecordKind::DrawPrimitiveUP);
    EXPECT_EQ(d.primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.stride, 40u);
    EXPECT_EQ(d.fvf, 0x1D2u);
    std::vector<ScratchVertex> out(d.primitiveCount * 3);
    EXPECT_EQ(d.vertices.size(), out.size() * sizeof(ScratchVertex));
    std::memcpy(out.data(), d.vertices.data(), std::min(d.vertices.size(), out.size() * sizeof(ScratchVertex)));
    return out;
  }
};

TEST_F(PnTest, TablesOfEachLevelCoverTheTriangleOnceWithItsWinding) {
  for (int32_t level : {1, 4, 8, 12}) {
    SCOPED_TRACE(level);
    const PnTable t = GetPnTable(level);
    const int32_t n = level + 2, points = n * (n + 1) / 2;
    ASSERT_NE(t.weights, nullptr);
    ASSERT_NE(t.indices, nullptr);
    EXPECT_EQ(t.weightRecords, points - 3);
    ASSERT_EQ(t.indexCount, 3 * (level + 1) * (level + 1));
    // Barycentric (u, v) of every point: the corners by their place, the others from their records.
    std::vector<std::pair<double, double>> uv(static_cast<size_t>(points));
    uv[0] = {1, 0};
    uv[static_cast<size_t>(points - n)] = {0, 0};
    uv[static_cast<size_t>(points - 1)] = {0, 1};
    int32_t record = 0;
    for (int32_t i = 1; i < points - 1; ++i) {
      if (i == points - n) continue;
      const float* w = t.weights + 12 * record++;
      const double u = w[10], v = w[11], c = 1 - u - v;
      uv[static_cast<size_t>(i)] = {u, v};
      // The ten cubic Bernstein weights of (c, u, v) in the record's order, summing to 1.
      const double expected[10] = {c * c * c, u * u * u, v * v * v, 3 * c * c * u, 3 * c * u * u,
                                   3 * u * u * v, 3 * u * v * v, 3 * c * v * v, 3 * c * c * v, 6 * c * u * v};
      double sum = 0;
      for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(w[k], expected[k], 1e-6) << "point " << i << " weight " << k;
        sum += w[k];
      }
      EXPECT_NEAR(sum, 1.0, 1e-5);
      EXPECT_GE(c, -1e-6);
    }
    EXPECT_EQ(record, t.weightRecords);
    // Row r of the numbering: u = 1 - r / (L + 1), v = k / (L + 1).
    for (int32_t r = 0, i = 0; r < n; ++r)
      for (int32_t k = 0; k <= r; ++k, ++i) {
        EXPECT_NEAR(uv[static_cast<size_t>(i)].first, 1.0 - double(r) / (level + 1), 1e-6) << i;
        EXPECT_NEAR(uv[static_cast<size_t>(i)].second, double(k) / (level + 1), 1e-6) << i;
      }
    // Every sub-triangle turns as (corner 0, corner 1, corner 2) does and has 1 / (L + 1)^2 of its
    // area, so together they tile it; every point is used.
    std::set<int> used;
    const double cell = 0.5 / double((level + 1) * (level + 1));
    for (int32_t s = 0; s < t.indexCount; s += 3) {
      double p[3][2];
      for (int c = 0; c < 3; ++c) {
        const uint16_t index = t.indices[s + c];
        ASSERT_LT(index, points);
        used.insert(index);
        p[c][0] = uv[index].first;
        p[c][1] = uv[index].second;
      }
      const double area = 0.5 * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
      EXPECT_NEAR(area, cell, 1e-6) << "sub-triangle " << s / 3;
    }
    EXPECT_EQ(static_cast<int>(used.size()), points);
  }
  EXPECT_EQ(GetPnTable(0).weights, nullptr);
  EXPECT_EQ(GetPnTable(13).weights, nullptr);
}

TEST_F(PnTest, SecondBuildKeepsTheTablesAndAFreedSetBuildsAgain) {
  const PnTable before = GetPnTable(4);
  std::vector<float> weights(before.weights, before.weights + 12 * before.weightRecords);
  EXPECT_FALSE(BuildPnTables());
  const PnTable after = GetPnTable(4);
  EXPECT_EQ(after.weights, before.weights);
  EXPECT_EQ(after.indices, before.indices);
  EXPECT_EQ(std::vector<float>(after.weights, after.weights + 12 * after.weightRecords), weights);
  EXPECT_TRUE(FreePnTables());
  for (int32_t level = 1; level <= kPnMaxTableLevel; ++level) EXPECT_EQ(GetPnTable(level).indices, nullptr);
  EXPECT_TRUE(BuildPnTables());
  EXPECT_EQ(GetPnTable(12).indexCount, 3 * 13 * 13);
}

TEST_F(PnTest, AFailedAllocationKeepsNothingAndTheNextBuildSucceeds) {
  for (int32_t failing : {0, 1, 9, 23}) {  // 24 allocations: two per level
    SCOPED_TRACE(failing);
    FreePnTables();
    SetPnTableAllocationFailureForTest(failing);
    EXPECT_FALSE(BuildPnTables());
    for (int32_t level = 1; level <= kPnMaxTableLevel; ++level) EXPECT_EQ(GetPnTable(level).weights, nullptr);
    EXPECT_TRUE(BuildPnTables());
    EXPECT_NE(GetPnTable(12).weights, nullptr);
  }
  // Without tables a triangle draws nothing.
  FreePnTables();
  recorder->ClearRecords();
  const PnCorner c = Corner({0, 0, 0}, {0, 0, -1}, 255, 255, 255, 255, 0, 0);
  TessellatePnTriangle(c, c, c, 4);
  EXPECT_TRUE(recorder->Draws().empty());
}

TEST_F(PnTest, LevelIsClampedToOneToEight) {
  const PnCorner c0 = Corner({0, 0, 0}, {0, 0, -1}, 255, 0, 0, 255, 0, 0);
  const PnCorner c1 = Corner({0, 1, 0}, {0, 0, -1}, 0, 255, 0, 255, 0, 1);
  const PnCorner c2 = Corner({1, 0, 0}, {0, 0, -1}, 0, 0, 255, 255, 1, 0);
  const struct {
    int32_t level, triangles;
  } cases[] = {{0, 4}, {-3, 4}, {1, 4}, {4, 25}, {8, 81}, {20, 81}};
  for (const auto& c : cases) EXPECT_EQ(Tessellate(c0, c1, c2, c.level).size(), size_t(3 * c.triangles)) << c.level;
}

TEST_F(PnTest, FlatTriangleStaysInItsPlaneWithItsArea) {
  // A tilted triangle, wound clockwise seen from its normal's far side, normals equal to the face normal.
  const V3 p0{0.5, -1, 2}, p1{-0.3, 1.2, 2.6}, p2{1.7, 0.4, 1.1};
  V3 normal = Cross(p1 - p0, p2 - p1);
  const double inputArea = 0.5 * Length(normal);
  normal = (1 / Length(normal)) * normal;
  for (int32_t level : {1, 4, 8}) {
    SCOPED_TRACE(level);
    const std::vector<ScratchVertex> v = Tessellate(Corner(p0, normal, 10, 20, 30, 40, 0, 0),
                                                    Corner(p1, normal, 50, 60, 70, 80, 0, 1),
                                                    Corner(p2, normal, 90, 100, 110, 120, 1, 0), level);
    double area = 0;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      const V3 a = PositionOf(v[i]), b = PositionOf(v[i + 1]), c = PositionOf(v[i + 2]);
      for (const V3& p : {a, b, c}) EXPECT_NEAR(Dot(p - p0, normal), 0.0, 1e-6);
      const V3 n = Cross(b - a, c - b);
      EXPECT_GT(Dot(n, normal), 0) << "sub-triangle " << i / 3 << " turned over";
      area += 0.5 * Length(n);
    }
    EXPECT_NEAR(area, inputArea, 1e-5 * inputArea);
  }
}

// The cubic patch of the curved PN-triangle method at barycentric (w, u, v) of corners 0, 1, 2,
// written from the method's control net: b300, b030, b003, the edge points
// b_ij = (2 P_i + P_j - ((P_j - P_i) . N_i) N_i) / 3 and b111 = E + (E - V) / 2.
V3 Bernstein(const V3 p[3], const V3 n[3], double w, double u, double v) {
  auto b = [&](int i, int j) { return (1.0 / 3) * (2.0 * p[i] + p[j] - Dot(p[j] - p[i], n[i]) * n[i]); };
  const V3 b210 = b(0, 1), b120 = b(1, 0), b021 = b(1, 2), b012 = b(2, 1), b102 = b(2, 0), b201 = b(0, 2);
  const V3 e = (1.0 / 6) * (b210 + b120 + b021 + b012 + b102 + b201);
  const V3 vv = (1.0 / 3) * (p[0] + p[1] + p[2]);
  const V3 b111 = e + 0.5 * (e - vv);
  return (w * w * w) * p[0] + (u * u * u) * p[1] + (v * v * v) * p[2] + (3 * w * w * u) * b210 + (3 * w * u * u) * b120 +
         (3 * u * u * v) * b021 + (3 * u * v * v) * b012 + (3 * w * v * v) * b102 + (3 * w * w * v) * b201 +
         (6 * w * u * v) * b111;
}

TEST_F(PnTest, SphereCornersBulgeToTheMethodsPatchAndKeepTheirValues) {
  const V3 p[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // on the unit sphere, radial normals
  const PnCorner c0 = Corner(p[0], p[0], 255, 0, 0, 255, 0, 0, 12, 34, 56);
  const PnCorner c1 = Corner(p[1], p[1], 0, 255, 0, 128, 1, 0, 200, 200, 200);
  const PnCorner c2 = Corner(p[2], p[2], 0, 0, 255, 0, 0, 1, 99, 99, 99);
  // Level 2 has a grid point at the centre (1/3, 1/3, 1/3); level 5 as well.
  for (int32_t level : {2, 5}) {
    SCOPED_TRACE(level);
    const std::vector<ScratchVertex> v = Tessellate(c0, c1, c2, level);
    ASSERT_EQ(v.size(), size_t(3 * (level + 1) * (level + 1)));
    const V3 centre = Bernstein(p, p, 1.0 / 3, 1.0 / 3, 1.0 / 3);
    int atCentre = 0;
    for (const ScratchVertex& x : v) {
      EXPECT_EQ(x.specular, 0x000C2238u) << "every vertex has corner 0's specular, alpha 0";
      if (Length(PositionOf(x) - centre) < 1e-5) {
        ++atCentre;
        EXPECT_NEAR(x.nx, 1.0 / 3, 1e-6);  // normals blend linearly
        EXPECT_NEAR(x.u, 1.0 / 3, 1e-6);
        // Colours blend linearly and truncate: alpha (255 + 128 + 0) / 3, red, green and blue 255 / 3.
        const int expected[4] = {127, 85, 85, 85};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(int(x.diffuse >> (24 - 8 * k) & 0xFF), expected[k], 1) << k;
      }
      // Every vertex lies on the patch at its own weights: those follow from its UV here.
      const V3 expected = Bernstein(p, p, 1 - x.u - x.v, x.u, x.v);
      EXPECT_LT(Length(PositionOf(x) - expected), 1e-5);
    }
    EXPECT_GT(atCentre, 0) << "no vertex at the patch's centre";
    // The patch bulges out of the flat triangle (its plane is x + y + z = 1) towards the sphere.
    EXPECT_GT(centre.x + centre.y + centre.z, 1.1);
    // Corners keep their own colours and texture coordinates.
    int corners = 0;
    for (const ScratchVertex& x : v) {
      for (int c = 0; c < 3; ++c) {
        if (Length(PositionOf(x) - p[c]) > 1e-7) continue;
        ++corners;
        const uint32_t diffuse[3] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu};
        const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        EXPECT_EQ(x.diffuse, diffuse[c]) << c;
        EXPECT_EQ(x.u, uv[c][0]) << c;
        EXPECT_EQ(x.v, uv[c][1]) << c;
      }
    }
    EXPECT_GE(corners, 3);
  }
}

TEST_F(PnTest, RenderTypeZeroHandsEachScratchTriangleToTheTessellation) {
  for (uint8_t mirror : {0, 1}) {
    SCOPED_TRACE(int(mirror));
    TestModel t;
    t.SetMaterials(1);
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) t.AddPosition(xy[i][0] + 2, xy[i][1], 2, 0.25f * i, 0);
    t.AddFace(0, {{0}, {1}, {2}, {3}});
    t.Material(0).fillMode = kFillSolidSmooth;
    t.Material(0).mirror = mirror;
    t.model->subdivisionLevel = 4;
    t.Activate(0);
    recorder->ClearRecords();
    g_renderer.facesDrawn = 0;
    DrawSubset(DrawEntry{0, t.slot, 0, 0, 0, 0, 0});
    const std::vector<const D3DRecord*> draws = recorder->Draws();
    ASSERT_EQ(draws.size(), mirror ? 4u : 2u);  // one list per input triangle
    for (const D3DRecord* d : draws) {
      EXPECT_EQ(d->primitiveCount, 25u);
      EXPECT_EQ(d->fvf, 0x1D2u);
    }
    EXPECT_EQ(g_renderer.facesDrawn, mirror ? 4 : 2);
    // The first fan triangle (corners 0, 1, 2): its corners appear with their own UVs.
    const auto* v = reinterpret_cast<const ScratchVertex*>(draws[0]->vertices.data());
    std::set<float> cornerUs;
    for (UINT i = 0; i < draws[0]->primitiveCount * 3; ++i) {
      EXPECT_EQ(v[i].specular, 0x00404040u) << "the material's specular without alpha";
      for (int c = 0; c < 3; ++c)
        if (v[i].x == xy[c][0] + 2 && v[i].y == xy[c][1]) cornerUs.insert(v[i].u);
    }
    EXPECT_EQ(cornerUs, (std::set<float>{0.0f, 0.25f, 0.5f}));
    if (mirror)  // the face's front triangles, then their mirror copies
      for (size_t d = 2; d < 4; ++d) {
        const auto* m = reinterpret_cast<const ScratchVertex*>(draws[d]->vertices.data());
        for (UINT i = 0; i < draws[d]->primitiveCount * 3; ++i) EXPECT_LT(m[i].x, 0) << "the mirror copy";
      }
  }
}

class PnModelTest : public PnTest {
 protected:
  void TearDown() override {
    SetVertexCapacity(65000);
    PnTest::TearDown();
  }
  // Slot 0: n triangles side by side at z = 2 (one quad when quad is set), two materials.
  void MakeSource(TestModel& t, int triangles, bool quad) {
    ASSERT_EQ(t.slot, 0);
    t.SetMaterials(2);
    t.Material(1).colour[0] = 17;
    t.model->subdivisionLevel = 4;
    if (quad) {
      for (int i = 0; i < 4; ++i) t.AddPosition(float(i == 2 || i == 3), float(i == 1 || i == 2), 2, 0, 0);
      t.AddFace(1, {{0}, {1}, {2}, {3}});
      return;
    }
    for (int i = 0; i < triangles; ++i) {
      const int32_t a = t.AddPosition(float(i), 0, 2), b = t.AddPosition(float(i), 1, 2), c = t.AddPosition(float(i) + 1, 0, 2);
      t.AddFace(0, {{a}, {b}, {c}});
    }
  }
};

TEST_F(PnModelTest, BuilderTessellatesSlotZeroAndCopiesItBack) {
  TestModel t;
  MakeSource(t, 0, true);
  t.model->colours[2] = {0, 100, 200, 255};
  ASSERT_TRUE(BuildPnTessellatedModel());
  const int32_t slot = GetPnModelSlot();
  ASSERT_GT(slot, 0);
  const Model3* built = GetModel(slot);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->faceCount, 2 * 25);       // the quad's two fan triangles, 25 each at level 4
  EXPECT_EQ(built->positionCount, 2 * 21);   // 21 points per patch
  EXPECT_EQ(built->materialCount, 2);
  bool sawCornerColour = false;
  for (int32_t f = 0; f < built->faceCount; ++f) {
    const ModelFace& face = built->faces[static_cast<size_t>(f)];
    EXPECT_EQ(face.cornerCount, 3);
    EXPECT_EQ(face.material, 1);
    EXPECT_NEAR(face.normal.z, -1.0f, 1e-6) << "wound as the source quad";
    for (int c = 0; c < 3; ++c) {
      ASSERT_LT(face.corners[c].position, built->positionCount);
      const D3DVECTOR& p = built->positions[static_cast<size_t>(face.corners[c].position)];
      EXPECT_NEAR(p.z, 2.0f, 1e-6);
      const ModelColour& colour = built->colours[static_cast<size_t>(face.corners[c].colour)];
      sawCornerColour |= p.x == 1 && p.y == 1 && colour.g == 100 && colour.b == 200;
    }
  }
  EXPECT_TRUE(sawCornerColour);
  EXPECT_TRUE(IsPnModelReady());

  ASSERT_TRUE(CopyPnModel());
  EXPECT_EQ(t.model->faceCount, 50);
  EXPECT_EQ(t.model->materialCount, 2);
  EXPECT_EQ(t.model->materials[1].colour[0], 17);
  EXPECT_EQ(t.model->slotIndex, 0);
  EXPECT_NEAR(t.model->faces[7].normal.z, -1.0f, 1e-6);

  // A second build releases the first builder slot for the sweep instead of leaving it to the store.
  ASSERT_TRUE(BuildPnTessellatedModel());
  EXPECT_NE(GetPnModelSlot(), slot);
  EXPECT_EQ(GetModel(slot)->release.Load(), 1);
  SweepModels();
  EXPECT_EQ(GetModel(slot), nullptr);
  EXPECT_EQ(GetModel(GetPnModelSlot())->faceCount, 50 * 25);
}

TEST_F(PnModelTest, BuilderStopsAtTheFaceCapacityWithALogLine) {
  SetVertexCapacity(10000);  // 10000 faces: 400 triangles of 25 sub-triangles each
  TestModel t;
  MakeSource(t, 403, false);
  LogCapture log;
  EXPECT_FALSE(BuildPnTessellatedModel());
  EXPECT_EQ(log.Count("PN model: the capacities are full"), 1);
  const Model3* built = GetModel(GetPnModelSlot());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->faceCount, 10000);
  EXPECT_EQ(built->positionCount, 400 * 21);
}

TEST_F(PnModelTest, BuilderWithoutASourceModelBuildsNothing) {
  EXPECT_FALSE(BuildPnTessellatedModel());
  EXPECT_FALSE(CopyPnModel());
}

}  // namespace
