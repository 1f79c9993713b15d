// The mesh builders: the colour and fan rules, per-type vertex data, welding and index widths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_test_env.h"
#include "model/model_editing.h"

namespace {

// Builds small models in memory and checks what the mesh builders make of them. The colour and fan
// tests call the helper rules directly on bare records. The fixture tests fill a TestModel with
// materials, positions and faces, call Activate, and then read the slot's table or the Direct3D
// buffers of its runtime. The build runs inside Activate, so whatever it should see has to be set
// before that call. Many positions are chosen so that a coordinate tells which corner or face a
// vertex came from.
class MeshBuilderTest : public MeshEngineTest {};

TEST(MeshColourRule, ComponentsAreTimesTheModelColourAndSaturate) {
  struct Case {
    float material, modelColour;
    // A NaN has to come out as 0, like a negative value. Converting a NaN float to an integer is
    // undefined in C++, so it must be settled before the cast.
    uint8_t expected;
  } cases[] = {
      {255, 128, 128}, {255, 255, 255}, {128, 255, 128}, {100, 51, 20},  // 100 x 51 / 255 = 20
      {200, 128, 100},                                                    // 100.39 truncates toward zero
      {0, 255, 0},     {300, 255, 255},                                   // above 255 saturates
      {-20, 255, 0},   {std::numeric_limits<float>::quiet_NaN(), 255, 0},
  };
  for (const Case& c : cases) {
    Model3 m{};
    m.materialCount = 1;
    m.materials.resize(1);
    for (float& v : m.materials[0].colour) v = c.material;
    for (float& v : m.modelColour) v = c.modelColour;
    const uint32_t packed = PackMeshColour(MeshMaterialColour(m, 0));
    // Widened to unsigned first: a uint8_t promotes to signed int, where 255 << 24 does not fit.
    const uint32_t e = c.expected;
    // One value fills all four bytes, so this checks the arithmetic and not the channel order: 20
    // gives 0x14141414.
    EXPECT_EQ(packed, e << 24 | e << 16 | e << 8 | e) << c.material << " x " << c.modelColour;
  }
}

TEST(MeshColourRule, VertexColourFlagTakesTheCornerColourInArgbOrder) {
  Model3 m{};
  m.materialCount = 1;
  m.materials.resize(1);
  float mc[4] = {10, 20, 30, 40};
  std::memcpy(m.materials[0].colour, mc, sizeof mc);
  m.colours = {{1, 2, 3, 4}, {200, 100, 50, 255}};
  m.colourCount = 2;
  for (float& v : m.modelColour) v = 255;
  ModelFace face{};
  face.cornerCount = 3;
  // Corner 0 keeps colour index 0 from the zeroed face, so the two corners point at different
  // colours.
  face.corners[1].colour = 1;
  EXPECT_EQ(PackMeshColour(MeshCornerColour(m, face, 1)), 0x280A141Eu);  // material: A 40, R 10, G 20, B 30
  m.vertexColourFlag = 1;
  // Corner 1 reads colours[1]: alpha 255 goes on top as 0xFF, then 200, 100 and 50 as 0xC8, 0x64
  // and 0x32.
  EXPECT_EQ(PackMeshColour(MeshCornerColour(m, face, 1)), 0xFFC86432u);
  EXPECT_EQ(PackMeshColour(MeshCornerColour(m, face, 0)), 0x04010203u);
}

TEST(MeshFanRule, TrianglesOfEachCornerCount) {
  struct Case {
    uint8_t corners;
    int32_t triangles;
    std::vector<int32_t> fan;
  } cases[] = {
      {1, 0, {}}, {2, 0, {}}, {3, 1, {0, 1, 2}}, {4, 2, {0, 1, 2, 0, 2, 3}}, {9, 2, {0, 1, 2, 0, 2, 3}},  // clamped to 4
  };
  for (const Case& c : cases) {
    ModelFace face{};
    face.cornerCount = c.corners;
    ASSERT_EQ(FanTriangleCount(face), c.triangles) << int(c.corners);
    std::vector<int32_t> fan;
    // Triangle k is (0, k + 1, k + 2), so k = 1 gives 0, 2, 3.
    for (int32_t k = 0; k < c.triangles; ++k)
      for (int32_t i = 0; i < 3; ++i) fan.push_back(FanCorner(k, i));
    EXPECT_EQ(fan, c.fan) << int(c.corners);
  }
}

TEST_F(MeshBuilderTest, Type1VerticesFollowTheFanAndRememberTheirCorner) {
  TestModel t;
  t.SetMaterials(2);
  for (int i = 0; i < 4; ++i) t.AddPosition(float(i), float(i * 10), 0, 0.1f * i, 0.2f * i);
  t.AddFace(1, {{0}, {1}, {2}, {3}});
  t.AddFace(1, {{0}, {1}});  // a line adds nothing
  t.AddFace(0, {{3}, {2}, {1}});
  // Only red is lowered, and before the build, because the colour is baked into each vertex:
  // 0xFF80FFFF.
  t.Material(1).colour[0] = 128;
  t.Activate(1);
  ASSERT_EQ(t.model->renderType, 1);
  Type1Table* table = GetType1Table(t.slot);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->materials[0].vertexCount, 3);
  ASSERT_EQ(table->materials[1].vertexCount, 6);
  const int expectedCorners[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    const Type1Vertex& v = table->materials[1].vertices[i];
    EXPECT_EQ(v.face, 0);
    EXPECT_EQ(v.corner, expectedCorners[i]);
    EXPECT_EQ(v.vertex.x, float(expectedCorners[i]));
    EXPECT_FLOAT_EQ(v.vertex.u, 0.1f * expectedCorners[i]);
    EXPECT_EQ(v.vertex.diffuse, 0xFF80FFFFu);
  }
  // Face indices count through the whole model, lines included. The line is face 1, so material
  // 0's triangle belongs to face 2.
  EXPECT_EQ(table->materials[0].vertices[0].face, 2);
  // Skinning's refresh copies the skinned positions of each vertex's corner.
  t.model->skinnedPositions[2] = {7, 8, 9};
  // Position 2 is used by both materials. In material 1 it is corner 2 of face 0, and in material
  // 0 it is corner 1 of face 2, so both vertices below must pick up the new place.
  RefreshType1Positions(t.slot);
  EXPECT_EQ(table->materials[1].vertices[2].vertex.x, 7);
  EXPECT_EQ(table->materials[0].vertices[1].vertex.z, 9);
  ReleaseMeshType1(t.slot);
  EXPECT_EQ(GetType1Table(t.slot), nullptr);
}

TEST_F(MeshBuilderTest, Type2BufferHoldsThreeVerticesPerTriangle) {
  TestModel t;
  t.SetMaterials(2);
  for (int i = 0; i < 4; ++i) t.AddPosition(float(i), 1, 2, 0.5f, 0.25f);
  t.AddFace(0, {{0}, {1}, {2}, {3}});
  t.Activate(2);
  ModelRuntime* runtime = GetModelRuntime(t.slot);
  ASSERT_EQ(runtime->materialBuffers[0].count, 6);
  EXPECT_EQ(runtime->materialBuffers[1].count, 0);  // no triangles: nothing to draw
  D3DVERTEXBUFFER_DESC desc{};
  runtime->materialBuffers[0].vertexBuffer->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 6u * 36u);
  // Position 0x002, normal 0x010, diffuse 0x040 and one UV set 0x100, which take 12 + 12 + 4 + 8 =
  // 36 bytes.
  EXPECT_EQ(desc.FVF, 0x152u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  MeshVertex* v = nullptr;
  ASSERT_EQ(runtime->materialBuffers[0].vertexBuffer->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_READONLY), D3D_OK);
  const float xs[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]);
    EXPECT_EQ(v[i].nz, -1);
    EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].v, 0.25f);
  }
  runtime->materialBuffers[0].vertexBuffer->Unlock();
}

TEST_F(MeshBuilderTest, Type3And9WeldByPositionAndUvAlone) {
  for (int type : {3, 9}) {
    TestModel t;
    t.SetMaterials(1);
    const int a = t.AddPosition(0, 0, 0, 0, 0), b = t.AddPosition(1, 0, 0, 1, 0), c = t.AddPosition(0, 1, 0, 0, 1);
    const int d = t.AddPosition(1, 1, 0, 1, 1);
    const int a2 = t.AddPosition(0, 0, 0, 0, 0);  // same place and UV as a, another normal and colour
    const int a3 = t.AddPosition(0, 0, 0, 0.5f, 0);  // same place, another UV
    // The normal and colour of a2 now differ from those of a, so a weld that compared them would
    // give a sixth vertex.
    t.model->normals[a2] = {1, 0, 0};
    t.model->colours[a2] = {1, 1, 1, 1};
    t.AddFace(0, {{a}, {c}, {b}});
    t.AddFace(0, {{a2}, {c}, {d}, {b}});
    t.AddFace(0, {{a3}, {c}, {d}});
    t.Activate(type);
    ASSERT_EQ(t.model->renderType, type);
    std::vector<FaceRecord> faces;
    int vertexCount = 0;
    D3DVECTOR firstNormal{};
    if (type == 3) {
      Type3Material& m = GetType3Table(t.slot)->materials[0];
      faces.assign(m.faces.begin(), m.faces.begin() + m.faceCount);
      vertexCount = m.vertexCount;
      firstNormal = m.normals[0];
      EXPECT_EQ(m.triangleCount, 4);
      // The position array holds one entry more than the welded vertices in use.
      EXPECT_EQ(m.positions.size(), static_cast<size_t>(vertexCount) + 1);
    } else {
      Type9Material& m = GetType9Table(t.slot)->materials[0];
      faces.assign(m.faces.begin(), m.faces.begin() + m.faceCount);
      vertexCount = m.vertexCount;
      firstNormal = {m.vertices[0].nx, m.vertices[0].ny, m.vertices[0].nz};
      // Capacity is counted before welding: 4 triangles x 3 corners.
      EXPECT_EQ(m.vertexCapacity, 12);
      EXPECT_EQ(m.indexCount, 12);
      // Vertices are numbered as first met: a 0, c 1, b 2, d 3, a3 4. The quad (a2, c, d, b)
      // becomes 0, 1, 3, 2, and its fan gives 0, 1, 3 and 0, 3, 2.
      const std::vector<int32_t> expected = {0, 1, 2, 0, 1, 3, 0, 3, 2, 4, 1, 3};
      EXPECT_EQ(std::vector<int32_t>(m.indices.begin(), m.indices.begin() + m.indexCount), expected);
    }
    EXPECT_EQ(vertexCount, 5) << type;
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[1].cornerCount, 4);
    const int32_t welded[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(faces[1].vertex[k], welded[k]) << type;
    EXPECT_EQ(faces[2].vertex[0], 4);
    EXPECT_EQ(firstNormal.z, -1) << "the first corner's normal is kept";
  }
}

TEST_F(MeshBuilderTest, Type3IndexWidthSwitchesAboveTenThousandFaceRecords) {
  struct Case {
    int faces;
    D3DFORMAT format;
  } cases[] = {{10000, D3DFMT_INDEX16}, {10001, D3DFMT_INDEX32}};
  for (const Case& c : cases) {
    TestModel t;
    t.SetMaterials(1);
    for (int f = 0; f < c.faces; ++f) {
      // A different x per face keeps the faces from welding with each other.
      const int p = t.AddPosition(float(f), 0, 0);
      t.AddFace(0, {{p}, {p}, {p}});  // one welded vertex per face
    }
    t.Activate(3);
    const MaterialBuffer& b = GetModelRuntime(t.slot)->materialBuffers[0];
    ASSERT_NE(b.indexBuffer, nullptr);
    D3DINDEXBUFFER_DESC desc{};
    b.indexBuffer->GetDesc(&desc);
    // The number of faces decides, not the largest index: 10001 vertices would still fit 16-bit
    // indices.
    EXPECT_EQ(desc.Format, c.format) << c.faces;
    // 10000 faces take 3 x 10000 x 2 = 60000 bytes, and 10001 take 3 x 10001 x 4 = 120012.
    EXPECT_EQ(desc.Size, static_cast<UINT>(3 * c.faces * (c.format == D3DFMT_INDEX16 ? 2 : 4)));
    EXPECT_EQ(b.count, 3 * c.faces);
    EXPECT_EQ(GetType3Table(t.slot)->materials[0].vertexCount, c.faces);
  }
}

TEST_F(MeshBuilderTest, Type4IndexWidthSwitchesAt65536Indices) {
  struct Case {
    int triangles;
    D3DFORMAT format;
  } cases[] = {{21845, D3DFMT_INDEX16}, {21846, D3DFMT_INDEX32}};
  for (const Case& c : cases) {
    TestModel t;
    t.SetMaterials(1);
    t.AddPosition(0, 0, 0);
    t.AddFace(0, {{0}, {0}, {0}});
    ModelMaterial& m = t.Material(0);
    m.subVertexCount = 3;
    m.subPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.subNormals.assign(3, {0, 0, -1});
    m.subUvs.assign(3, {0.5f, 0.5f});
    m.subColours.assign(3, {255, 255, 255, 255});
    m.subFaces.assign(static_cast<size_t>(c.triangles), ModelFace{});
    for (ModelFace& f : m.subFaces) {
      f.cornerCount = 3;
      f.corners[0].position = 2, f.corners[1].position = 1, f.corners[2].position = 0;
    }
    // The count goes with the array and is set by hand. 21845 triangles make 65535 indices and
    // 21846 make 65538, while the sub-mesh has three vertices in both cases, so it is the number
    // of indices that switches the width.
    m.subFaceCount = c.triangles;
    t.Activate(4);
    const MaterialBuffer& b = GetModelRuntime(t.slot)->materialBuffers[0];
    ASSERT_NE(b.indexBuffer, nullptr);
    D3DINDEXBUFFER_DESC desc{};
    b.indexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.format) << c.triangles;
    EXPECT_EQ(b.count, 3 * c.triangles);
  }
}

TEST_F(MeshBuilderTest, SweepingAndRebuildingReleaseTheTables) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  t.Activate(3);
  ASSERT_NE(GetType3Table(t.slot), nullptr);
  // The new type is set first, because the build is given only the model and the slot.
  SetRenderType(t.model, 9);
  BuildRenderResources(t.model, t.slot);
  EXPECT_EQ(GetType3Table(t.slot), nullptr);  // released before the rebuild
  ASSERT_NE(GetType9Table(t.slot), nullptr);
  ReleaseSlotRenderResources(t.slot);
  EXPECT_EQ(GetType9Table(t.slot), nullptr);
}

}  // namespace
