// D3DXLoadMeshFromX on references by name and on frame chains: a Frame that names a Mesh places
// that mesh under the frame's transform once more; a material list that names a Material takes it
// wherever in the file it is defined; nested frames apply the inner transform first; comments of
// both kinds are passed over. Fixtures built here from the format's tables, in text and binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "x_file_builder.h"
#include "x_mesh_reading.h"

namespace {

bool Near(D3DVECTOR a, D3DVECTOR b, float e = 1e-5f) {
  return std::fabs(a.x - b.x) < e && std::fabs(a.y - b.y) < e && std::fabs(a.z - b.z) < e;
}

std::string Show(D3DVECTOR v) { return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z); }

void AddTriangle(XFileBuilder& b, const std::string& name, double z) {
  XMeshSpec tri;
  tri.name = name;
  tri.positions = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
  tri.faces = {{0, 1, 2}};
  AddMesh(b, tri);
}

void AddMatrix(XFileBuilder& b, std::initializer_list<double> m) { b.Object("FrameTransformMatrix").Floats(m).End(); }

constexpr std::initializer_list<double> kMoveX10 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};

TEST(XFileReferences, AFrameNamingATopLevelMeshPlacesItUnderTheFrame) {
  XFileBuilder b;
  AddTriangle(b, "tri", 0);
  b.Object("Frame", "moved");
  AddMatrix(b, kMoveX10);
  b.Reference("tri");
  b.Reference("nothing");  // a name no mesh has places nothing
  b.End();
  for (const std::vector<uint8_t>& file : {b.Text(), b.Binary()}) {
    const LoadedXMesh m = LoadXBytes(file);
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    // The mesh where it is defined, then its instance in the frame.
    ASSERT_EQ(m.vertices, 6u);
    EXPECT_EQ(m.faces, 2u);
    EXPECT_TRUE(Near(m.positions[1], {1, 0, 0})) << Show(m.positions[1]);
    EXPECT_TRUE(Near(m.positions[3], {10, 0, 0})) << Show(m.positions[3]);
    EXPECT_TRUE(Near(m.positions[4], {11, 0, 0})) << Show(m.positions[4]);
    EXPECT_EQ(m.indexes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.materialCount, 2u);  // each placement brings its mesh's materials
  }
}

TEST(XFileReferences, AMeshNamedBeforeItIsDefinedIsPlacedWhereItIsNamed) {
  XFileBuilder b;
  b.Object("Frame", "first");
  AddMatrix(b, kMoveX10);
  b.Reference("later");
  b.End();
  AddTriangle(b, "Later", 5);  // names compare ignoring case
  for (const std::vector<uint8_t>& file : {b.Text(), b.Binary()}) {
    const LoadedXMesh m = LoadXBytes(file);
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    ASSERT_EQ(m.vertices, 6u);
    EXPECT_TRUE(Near(m.positions[0], {10, 0, 5})) << Show(m.positions[0]);  // the reference came first
    EXPECT_TRUE(Near(m.positions[3], {0, 0, 5})) << Show(m.positions[3]);
  }
}

// The inner frame moves by (1, 0, 0), the outer one turns a quarter about z (x to y): a point goes
// through the inner transform first, so (0, 0, 0) ends at (0, 1, 0); the other order gives (1, 0, 0).
TEST(XFileReferences, NestedFramesApplyTheInnerTransformFirst) {
  XFileBuilder b;
  b.Object("Frame", "outer");
  AddMatrix(b, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  b.Object("Frame", "inner");
  AddMatrix(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
  AddTriangle(b, "tri", 0);
  b.End();
  b.End();
  for (const std::vector<uint8_t>& file : {b.Text(), b.Binary()}) {
    const LoadedXMesh m = LoadXBytes(file);
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    ASSERT_EQ(m.vertices, 3u);
    EXPECT_TRUE(Near(m.positions[0], {0, 1, 0})) << Show(m.positions[0]);
    EXPECT_TRUE(Near(m.positions[1], {0, 2, 0})) << Show(m.positions[1]);
    EXPECT_TRUE(Near(m.positions[2], {-1, 1, 0})) << Show(m.positions[2]);
  }
}

// Material lists of two meshes: the first defines "red" in its list and names "green", defined at
// the top level after both meshes; the second names "red".
TEST(XFileReferences, AMaterialNamedBeforeItsDefinitionOrInAnotherListResolvesToIt) {
  XFileBuilder b;
  for (int mesh = 0; mesh < 2; ++mesh) {
    b.Object("Mesh").Ints({3}).Floats({0, 0, 0}).Floats({1, 0, 0}).Floats({0, 1, 0});
    AddFaceList(b, {{0, 1, 2}});
    b.Object("MeshMaterialList").Ints({mesh == 0 ? 2 : 1}).Ints({1}).Ints({mesh == 0 ? 1 : 0});
    if (mesh == 0) {
      AddMaterial(b, {{1, 0, 0, 1}, "red.bmp"}, "red");
      b.Reference("green");
    } else {
      b.Reference("RED");
    }
    b.End().End();
  }
  AddMaterial(b, {{0, 1, 0, 0.5}, ""}, "green");
  for (const std::vector<uint8_t>& file : {b.Text(), b.Binary()}) {
    const LoadedXMesh m = LoadXBytes(file);
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    ASSERT_EQ(m.materialCount, 3u);
    EXPECT_FLOAT_EQ(m.materials[0].Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.materials[1].Diffuse.r, 0.0f);  // green, not white
    EXPECT_FLOAT_EQ(m.materials[1].Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(m.materials[1].Diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(m.materials[2].Diffuse.g, 0.0f);  // red from the first mesh's list
    EXPECT_EQ(m.textures, (std::vector<std::string>{"red.bmp", "", "red.bmp"}));
    EXPECT_EQ(m.attributes, (std::vector<DWORD>{1, 2}));
  }
}

TEST(XFileReferences, CommentsOfBothKindsArePassedOver) {
  const std::string text =
      "xof 0303txt 0032\n"
      "// a comment { Mesh { 9; } }\n"
      "# another one: 1.5, 2;\n"
      "Mesh tri { // after a brace\n"
      "  3; # vertex count\n"
      "  0.0; 0.0; 0.0;, // first\n"
      "  2.0; 0.0; 0.0;, # second { }\n"
      "  0.0; 3.0; 0.0;;\n"
      "  1; 3; 0, 1, 2;;\n"
      "}\n"
      "#\n"
      "//";
  const LoadedXMesh m = LoadXBytes(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(m.result, D3D_OK) << m.problem;
  ASSERT_EQ(m.vertices, 3u);
  EXPECT_EQ(m.faces, 1u);
  EXPECT_TRUE(Near(m.positions[1], {2, 0, 0}));
  EXPECT_TRUE(Near(m.positions[2], {0, 3, 0}));
}

// Many frames naming one large mesh would make a mesh far larger than the file: refused before
// anything is built. Binary tokens: Mesh big { [3] [9 floats] [1 << 18, then 3, 0, 1, 2 each] }
// Frame { { big } x 20 }.
TEST(XFileReferences, PlacementsBeyondTheTriangleLimitAreRefused) {
  std::vector<uint8_t> file;
  auto put = [&file](const void* p, size_t n) { file.insert(file.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
  auto u16 = [&put](uint16_t v) { put(&v, 2); };
  auto u32 = [&put](uint32_t v) { put(&v, 4); };
  auto name = [&](const char* text) { u16(1), u32(static_cast<uint32_t>(std::strlen(text))), put(text, std::strlen(text)); };
  constexpr uint32_t kTriangles = 1u << 18;  // 2^20 polygon entries per placement
  put("xof 0303bin 0032", 16);
  name("Mesh"), name("big"), u16(0x0a);
  u16(6), u32(1), u32(3);
  u16(7), u32(9);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put(&v, 4);
  u16(6), u32(1 + kTriangles * 4), u32(kTriangles);
  for (uint32_t f = 0; f < kTriangles; ++f) u32(3), u32(0), u32(1), u32(2);
  u16(0x0b);
  name("Frame"), u16(0x0a);
  for (int i = 0; i < 20; ++i) u16(0x0a), name("big"), u16(0x0b);
  u16(0x0b);
  const LoadedXMesh m = LoadXBytes(file, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
  EXPECT_EQ(m.result, D3DXERR_INVALIDDATA);
  EXPECT_NE(m.problem.find("too many triangles"), std::string::npos) << m.problem;
}

}  // namespace
