// D3DXLoadMeshFromX on X files that exporters wrote (testdata/models/x) and on fixtures built here
// from the format's tables in text, binary and compressed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

#include "x_file_builder.h"
#include "x_mesh_reading.h"

namespace {

bool Near(D3DVECTOR a, D3DVECTOR b, float e = 1e-5f) {
  return std::fabs(a.x - b.x) < e && std::fabs(a.y - b.y) < e && std::fabs(a.z - b.z) < e;
}

TEST(XFileLoad, TheThreeCubeFilesGiveOneMeshInTheRootFramesAxes) {
  LoadedXMesh text = LoadXBytes(ReadTestFile(SharedXFile("test_cube_text.x")));
  for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
    SCOPED_TRACE(name);
    const LoadedXMesh m = LoadXBytes(ReadTestFile(SharedXFile(name)));
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    EXPECT_EQ(m.vertices, 24u);
    EXPECT_EQ(m.faces, 12u);
    EXPECT_EQ(m.fvf, 0x112u);  // position, normal, one texture coordinate pair
    ASSERT_EQ(m.materialCount, 1u);
    EXPECT_NEAR(m.materials[0].Diffuse.r, 0.639216f, 1e-6);  // the binary files hold 163 / 255
    EXPECT_FLOAT_EQ(m.materials[0].Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(m.materials[0].Power, 96.078430f);
    EXPECT_EQ(m.textures[0], "");
    // File vertex 0 (-1, -1, 1) through the Root frame's y/z swap.
    EXPECT_TRUE(Near(m.positions[0], {-1, 1, -1})) << m.positions[0].x << " " << m.positions[0].y << " " << m.positions[0].z;
    // The bottom face's normal (0, -1, 0) turns with it.
    EXPECT_TRUE(Near(m.normals[0], {0, 0, -1}));
    EXPECT_EQ(std::vector<uint32_t>(m.indexes.begin(), m.indexes.begin() + 6), (std::vector<uint32_t>{0, 2, 1, 0, 1, 3}));
    EXPECT_EQ(m.vertexBytes, text.vertexBytes);  // the three forms hold the same mesh
    EXPECT_EQ(m.indexes, text.indexes);
  }
  // Each triangle shares its diagonal with its pair.
  EXPECT_EQ(text.adjacency.size(), 36u);
  EXPECT_EQ(text.adjacency[0 * 3 + 2], 1u);  // edge 1-0 of triangle 0 is edge 0-1 of triangle 1
  EXPECT_EQ(text.adjacency[1 * 3 + 0], 0u);
}

TEST(XFileLoad, VertexColoursMaterialListAndFrameOffsetOfAnExportedCube) {
  const LoadedXMesh m = LoadXBytes(ReadTestFile(SharedXFile("kwxport_test_cubewithvcolors.x")));
  ASSERT_EQ(m.result, D3D_OK) << m.problem;
  EXPECT_EQ(m.fvf, 0x152u);
  EXPECT_EQ(m.vertices, 24u);
  EXPECT_EQ(m.faces, 12u);
  EXPECT_EQ(m.colours[0], 0xFFFF0000u);
  EXPECT_EQ(m.colours[6], 0xFF00FF00u);
  EXPECT_EQ(m.attributes, (std::vector<DWORD>{0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));
  ASSERT_EQ(m.materialCount, 3u);
  EXPECT_EQ(m.textures[0], "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\bottom.tga");
  EXPECT_NE(m.textures[1].find("top.tga"), std::string::npos);
  EXPECT_NE(m.textures[2].find("updown.tga"), std::string::npos);
  EXPECT_FLOAT_EQ(m.materials[1].Power, 52.999996f);
  // The frame moves the box down by 0.492126; the object matrix comment changes nothing.
  EXPECT_TRUE(Near(m.positions[0], {-0.492126f, -0.492126f, -0.492126f}));
  EXPECT_TRUE(Near(m.positions[4], {-0.492126f, 0.984252f - 0.492126f, -0.492126f}));
  EXPECT_FLOAT_EQ(m.uvs[1][1], 1.0f);
}

TEST(XFileLoad, AnAnimatedSkinnedFileWithoutDeclarationsGivesItsMesh) {
  const LoadedXMesh m = LoadXBytes(ReadTestFile(SharedXFile("anim_test.x")));
  ASSERT_EQ(m.result, D3D_OK) << m.problem;
  EXPECT_EQ(m.vertices, 1720u);
  EXPECT_EQ(m.faces, 840u);
  ASSERT_EQ(m.materialCount, 1u);
  EXPECT_EQ(m.textures[0], "");  // TextureFileName "" names no texture
  EXPECT_FLOAT_EQ(m.materials[0].Diffuse.g, 0.4f);
}

TEST(XFileLoad, SkinWeightsNamingAMissingVertexArePassedOver) {
  const LoadedXMesh broken = LoadXBytes(ReadTestFile(SharedXFile("malformed_skinweights_oob.x")));
  const LoadedXMesh cube = LoadXBytes(ReadTestFile(SharedXFile("test_cube_text.x")));
  ASSERT_EQ(broken.result, D3D_OK) << broken.problem;
  EXPECT_EQ(broken.vertexBytes, cube.vertexBytes);
  EXPECT_EQ(broken.indexes, cube.indexes);
  EXPECT_EQ(broken.attributes, cube.attributes);
}

// The square fixture in every form.
struct Form {
  const char* name;
  std::vector<uint8_t> (*make)();
};

std::vector<uint8_t> SquareText() {
  XFileBuilder b;
  AddMesh(b, TwoMaterialSquare());
  return b.Text();
}
std::vector<uint8_t> SquareBinary() {
  XFileBuilder b;
  AddMesh(b, TwoMaterialSquare());
  return b.Binary();
}
std::vector<uint8_t> SquareTextCompressed() { return CompressXFile(SquareText(), 64); }
std::vector<uint8_t> SquareBinaryCompressed() { return CompressXFile(SquareBinary(), 48); }

TEST(XFileLoad, TheSquareFixtureReadsTheSameInEveryForm) {
  const Form forms[] = {{"text", SquareText},
                        {"binary", SquareBinary},
                        {"text, compressed", SquareTextCompressed},
                        {"binary, compressed", SquareBinaryCompressed}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const LoadedXMesh m = LoadXBytes(form.make());
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    EXPECT_EQ(m.fvf, 0x152u);
    EXPECT_EQ(m.vertices, 4u);
    EXPECT_EQ(m.faces, 2u);
    EXPECT_EQ(m.indexes, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.attributes, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(m.colours[0], 0x00FF0000u);  // alpha 0 kept as the file says
    EXPECT_EQ(m.colours[1], 0x800A141Eu);
    EXPECT_EQ(m.colours[2], 0xFFFFFFFFu);  // no entry: opaque white
    EXPECT_EQ(m.textures, (std::vector<std::string>{"", "wood.bmp"}));
    EXPECT_FLOAT_EQ(m.materials[1].Diffuse.b, 0.6f);
    EXPECT_FLOAT_EQ(m.uvs[3][0], 1.0f);
  }
  // Several blocks, each referring back into the one before: the dictionary matters.
  const std::vector<uint8_t> packed = SquareTextCompressed();
  EXPECT_GT(SquareText().size(), 64u * 4);
  EXPECT_LT(packed.size(), SquareText().size());
}

TEST(XFileLoad, MeshesMergeWithTheirMaterialsAndCornersSplitByNormal) {
  XFileBuilder b;
  b.Object("Material", "shared").Floats({0, 1, 0, 1}).Floats({1}).Floats({0, 0, 0}).Floats({0, 0, 0}).End();
  // A quad fanned into two triangles whose corner 0 carries two normals: it is split.
  XMeshSpec quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.faces = {{0, 1, 2, 3}, {0, 2, 1}};
  quad.normals = {{0, 0, -1}, {0, 0, 1}};
  b.Object("Frame", "f").Object("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}).End();
  b.Object("Mesh").Ints({4});
  for (const auto& p : quad.positions) b.Floats({p[0], p[1], p[2]});
  AddFaceList(b, quad.faces);
  b.Object("MeshNormals").Ints({2}).Floats({0, 0, -1}).Floats({0, 0, 1});
  AddFaceList(b, {{0, 0, 0, 0}, {1, 1, 1}});
  b.End();
  b.Object("MeshMaterialList").Ints({1}).Ints({1}).Ints({0}).Reference("shared").End();
  b.End().End();
  // A second mesh at the top level, without normals or materials.
  XMeshSpec second;
  second.positions = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  second.faces = {{0, 1, 2}};
  AddMesh(b, second);
  for (const std::vector<uint8_t>& file : {b.Text(), b.Binary()}) {
    const LoadedXMesh m = LoadXBytes(file);
    ASSERT_EQ(m.result, D3D_OK) << m.problem;
    EXPECT_EQ(m.fvf, 0x12u);
    EXPECT_EQ(m.faces, 4u);
    // Vertices 0-3 of the quad, then its copies of 0, 2 and 1 with +z, then the second mesh.
    ASSERT_EQ(m.vertices, 10u);
    EXPECT_EQ(m.indexes, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(Near(m.positions[0], {10, 0, 0}));  // through the frame
    EXPECT_TRUE(Near(m.normals[0], {0, 0, -1}));
    EXPECT_TRUE(Near(m.positions[4], {10, 0, 0}));
    EXPECT_TRUE(Near(m.normals[4], {0, 0, 1}));
    EXPECT_TRUE(Near(m.positions[7], {0, 0, 5}));  // outside any frame
    EXPECT_EQ(m.attributes, (std::vector<DWORD>{0, 0, 0, 1}));  // the second mesh's own white material
    ASSERT_EQ(m.materialCount, 2u);
    EXPECT_FLOAT_EQ(m.materials[0].Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(m.materials[1].Diffuse.r, 1.0f);
    // The copies keep the edges of their file vertices: edge 2-1 of triangle 2 is edge 1-2 of triangle 0.
    EXPECT_EQ(m.adjacency[2 * 3 + 1], 0u);
    EXPECT_EQ(m.adjacency[0 * 3 + 1], 2u);
    EXPECT_EQ(m.adjacency[3 * 3 + 0], 0xFFFFFFFFu);
  }
}

TEST(XFileLoad, FewerFaceMaterialsThanFacesRepeatTheLast) {
  XMeshSpec mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.faces = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}};
  mesh.faceMaterials = {1};
  mesh.materials = {{}, {}};
  XFileBuilder b;
  AddMesh(b, mesh);
  const LoadedXMesh m = LoadXBytes(b.Text());
  ASSERT_EQ(m.result, D3D_OK) << m.problem;
  EXPECT_EQ(m.attributes, (std::vector<DWORD>{1, 1, 1}));
}

TEST(XFileLoad, MoreThan65535VerticesNeed32BitIndexes) {
  // Binary tokens: Mesh { [65536] [x, 0, 0 ...] [1, 3, 0, 1, 2] }
  std::vector<uint8_t> file;
  auto put = [&file](const void* p, size_t n) { file.insert(file.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
  auto u16 = [&put](uint16_t v) { put(&v, 2); };
  auto u32 = [&put](uint32_t v) { put(&v, 4); };
  put("xof 0303bin 0032", 16);
  u16(1), u32(4), put("Mesh", 4), u16(0x0a);
  u16(6), u32(1), u32(65536);
  u16(7), u32(65536 * 3);
  for (int i = 0; i < 65536; ++i) {
    const float v[3] = {static_cast<float>(i), 0, 0};
    put(v, 12);
  }
  u16(6), u32(5);
  for (uint32_t v : {1u, 3u, 0u, 1u, 2u}) u32(v);
  u16(0x0b);
  const LoadedXMesh narrow = LoadXBytes(file);
  EXPECT_EQ(narrow.result, D3DXERR_INVALIDDATA);
  EXPECT_NE(narrow.problem.find("65535"), std::string::npos);
  const LoadedXMesh wide = LoadXBytes(file, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
  ASSERT_EQ(wide.result, D3D_OK) << wide.problem;
  EXPECT_EQ(wide.vertices, 65536u);
  EXPECT_FLOAT_EQ(wide.positions[65535].x, 65535.0f);
}

// Every file cut short is refused whole, unless it was cut where the file could have ended (after
// the last object that holds a mesh): then it reads as the whole file does.
TEST(XFileLoad, EveryTruncationOfTheSharedFilesIsRefusedOrWhole) {
  for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                           "kwxport_test_cubewithvcolors.x", "malformed_skinweights_oob.x", "anim_test.x"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = ReadTestFile(SharedXFile(name));
    const LoadedXMesh full = LoadXBytes(whole);
    ASSERT_EQ(full.result, D3D_OK);
    const size_t step = whole.size() > 20000 ? whole.size() / 150 : 1;
    int refused = 0;
    for (size_t n = 0; n < whole.size(); n += (n + step < whole.size() ? step : 1)) {
      const LoadedXMesh cut = LoadXBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
      if (FAILED(cut.result)) {
        ++refused;
        EXPECT_FALSE(cut.problem.empty());
        continue;
      }
      EXPECT_EQ(cut.vertexBytes, full.vertexBytes) << "cut at " << n;
      EXPECT_EQ(cut.indexes, full.indexes) << "cut at " << n;
    }
    EXPECT_GT(refused, 0);
  }
}

}  // namespace

// The adjacency of random meshes against a search of every pair of edges: each edge joins the
// first later edge of another triangle with the same two file vertices, both ways, and no more.
// The meshes fan polygons of three to five corners, repeat faces (three triangles on one edge),
// hold degenerate corners and split vertices by their corners' normals, in two meshes whose
// vertices never join.
TEST(XFileLoad, AdjacencyJoinsEachEdgeAsASearchOfAllEdgePairsDoes) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int points = 3 + static_cast<int>(random() % 12);
    XFileBuilder b;
    std::vector<std::array<uint32_t, 3>> triangles;  // by file vertex, numbered over both meshes
    for (int m = 0; m < 2; ++m) {
      XMeshSpec mesh;
      for (int p = 0; p < points; ++p) mesh.positions.push_back({double(p), double(p * p % 7), double(m)});
      const int polygons = 1 + static_cast<int>(random() % 30);
      for (int f = 0; f < polygons; ++f) {
        std::vector<int64_t> face;
        const int corners = 3 + static_cast<int>(random() % 3);
        for (int c = 0; c < corners; ++c) face.push_back(static_cast<int64_t>(random() % points));
        if (f > 0 && random() % 4 == 0) face = mesh.faces[random() % mesh.faces.size()];
        mesh.faces.push_back(face);
        for (size_t t = 0; t + 2 < face.size(); ++t)
          triangles.push_back({uint32_t(face[0] + m * points), uint32_t(face[t + 1] + m * points),
                               uint32_t(face[t + 2] + m * points)});
      }
      if (m == 0 && round % 2 == 0) {
        // Normals by corner, not by vertex, so that vertices are copied for their corners (in
        // every other round: the others keep each vertex its own file vertex).
        mesh.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
        b.Object("Mesh").Ints({points});
        for (const auto& p : mesh.positions) b.Floats({p[0], p[1], p[2]});
        AddFaceList(b, mesh.faces);
        b.Object("MeshNormals").Ints({3});
        for (const auto& n : mesh.normals) b.Floats({n[0], n[1], n[2]});
        std::vector<std::vector<int64_t>> normalFaces;
        for (const auto& face : mesh.faces) {
          normalFaces.emplace_back();
          for (size_t c = 0; c < face.size(); ++c) normalFaces.back().push_back(static_cast<int64_t>(random() % 3));
        }
        AddFaceList(b, normalFaces);
        b.End().End();
      } else {
        AddMesh(b, mesh);
      }
    }
    std::vector<DWORD> expected(triangles.size() * 3, 0xFFFFFFFFu);
    auto ends = [&](size_t e) {
      const uint32_t p = triangles[e / 3][e % 3], q = triangles[e / 3][(e % 3 + 1) % 3];
      return std::pair{std::min(p, q), std::max(p, q)};
    };
    for (size_t e = 0; e < expected.size(); ++e) {
      if (ends(e).first == ends(e).second) continue;
      bool first = true;
      for (size_t before = 0; before < e; ++before) first = first && ends(before) != ends(e);
      if (!first) continue;
      for (size_t later = e + 1; later < expected.size(); ++later)
        if (ends(later) == ends(e) && later / 3 != e / 3) {
          expected[e] = static_cast<DWORD>(later / 3);
          expected[later] = static_cast<DWORD>(e / 3);
          break;
        }
    }
    const LoadedXMesh loaded = LoadXBytes(b.Binary());
    ASSERT_EQ(loaded.result, D3D_OK) << loaded.problem;
    ASSERT_EQ(loaded.faces, triangles.size());
    EXPECT_EQ(loaded.adjacency, expected);
  }
}
