// LWOB models through LoadModelFile: the shared files (a concave polygon of 66 corners, a sphere),
// fixtures from the chunk layout, hostile chunks, every truncation, and WriteLwoModel's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "../meshes/log_capture.h"
#include "foreign_model_builders.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_importers.h"
#include "model/model_store.h"
#include "foreign_model_test_env.h"

namespace {

double TriangleArea(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

const D3DVECTOR& Corner(const Model3* m, int f, int c) { return m->positions[m->faces[f].corners[c].position]; }

class LwoModelTest : public ForeignModelTest {
 protected:
  const Model3* Load(const std::vector<uint8_t>& bytes, const std::string& name = "m.lwo") {
    return ForeignModelTest::Load(bytes, name);
  }
};

// Three points and one triangle of surface 1 named "A" coloured (10, 20, 30).
LwoBuilder Triangle() {
  LwoBuilder b;
  b.Chunk("SRFS", LwoBuilder::Names({"A"}))
      .Chunk("PNTS", LwoBuilder::Points({1.5f, -2, 0.25f, 0, 1, 0, 1, 0, 0}))
      .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 1}))
      .Chunk("SURF", LwoBuilder::Surface("A", {{"COLR", {10, 20, 30, 0}}}));
  return b;
}

TEST_F(LwoModelTest, TheConcavePolygonIsClippedIntoTrianglesThatCoverItExactly) {
  const Model3* m = Load(SharedModelFile("lwo/ConcavePolygon.lwo"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->positionCount, 64);
  ASSERT_EQ(m->faceCount, 64);
  double area = 0;
  for (int f = 0; f < m->faceCount; ++f) {
    ASSERT_EQ(m->faces[f].cornerCount, 3);
    area += TriangleArea(Corner(m, f, 0), Corner(m, f, 1), Corner(m, f, 2));
  }
  EXPECT_NEAR(area, 24.55, 0.01);  // a fan from the first corner would cover 321.7
  ASSERT_EQ(m->materialCount, 1);
  EXPECT_EQ(m->materials[0].colour[0], 36);
  EXPECT_EQ(m->materials[0].colour[1], 47);
  EXPECT_EQ(m->materials[0].colour[2], 105);
  EXPECT_TRUE(IsModelLoaded(slot_));
}

TEST_F(LwoModelTest, TheSphereKeepsItsPointsTimesTenAndItsQuadsAndTriangles) {
  const std::vector<uint8_t> bytes = SharedModelFile("lwo/sphere_with_mat_gloss_10pc.lwo");
  const Model3* m = Load(bytes);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->positionCount, 266);
  EXPECT_EQ(m->faceCount, 288);
  int triangles = 0, quads = 0;
  for (int f = 0; f < m->faceCount; ++f) (m->faces[f].cornerCount == 3 ? triangles : quads) += 1;
  EXPECT_GT(triangles, 0);
  EXPECT_EQ(triangles + quads, 288);
  // The first point of PNTS, times ten.
  const size_t pnts = std::string(bytes.begin(), bytes.end()).find("PNTS") + 8;
  uint32_t bits = static_cast<uint32_t>(bytes[pnts]) << 24 | bytes[pnts + 1] << 16 | bytes[pnts + 2] << 8 | bytes[pnts + 3];
  float x;
  std::memcpy(&x, &bits, 4);
  EXPECT_FLOAT_EQ(m->positions[0].x, x * 10);
  ASSERT_EQ(m->materialCount, 1);
  const float* c = m->materials[0].colour;
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 128);
  EXPECT_EQ(c[2], 192);
  EXPECT_EQ(c[3], 255);
}

TEST_F(LwoModelTest, FixturesOfTheChunkLayout) {
  {
    const Model3* m = Load(Triangle().Bytes());
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->positions[0].x, 15);
    EXPECT_FLOAT_EQ(m->positions[0].y, -20);
    EXPECT_FLOAT_EQ(m->positions[0].z, 2.5f);
    ASSERT_EQ(m->faceCount, 1);
    EXPECT_EQ(m->colours[m->faces[0].corners[2].colour].g, 20);
    EXPECT_EQ(m->faces[0].corners[1].uv, 0);
    EXPECT_EQ(std::string(m->file), windowsFolder_ + "\\m.lwo");
  }
  {  // The second surface named first in the SURF chunks; a triangle of surface 2.
    LwoBuilder b;
    b.Chunk("SRFS", LwoBuilder::Names({"One", "Two"}))
        .Chunk("PNTS", LwoBuilder::Points({0, 0, 0, 1, 0, 0, 0, 1, 0}))
        .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 2, 3, 0, 2, 1, 1}))
        .Chunk("SURF", LwoBuilder::Surface("Two", {{"COLR", {200, 0, 0, 0}}}))
        .Chunk("SURF", LwoBuilder::Surface("One", {{"COLR", {0, 0, 200, 0}}}));
    const Model3* m = Load(b.Bytes(), "named.lwo");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faceCount, 2);
    EXPECT_EQ(m->colours[m->faces[0].corners[0].colour].r, 200);
    EXPECT_EQ(m->faces[0].material, 1);
    EXPECT_EQ(m->colours[m->faces[1].corners[0].colour].b, 200);
    EXPECT_EQ(m->faces[1].material, 0);
  }
  {  // Two surfaces of equal colour: every face gets the second's material; an uncoloured one is grey.
    LwoBuilder b;
    b.Chunk("SRFS", LwoBuilder::Names({"A", "B", "C"}))
        .Chunk("PNTS", LwoBuilder::Points({0, 0, 0, 1, 0, 0, 0, 1, 0}))
        .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 1, 3, 0, 1, 2, 2, 3, 0, 1, 2, 3}))
        .Chunk("SURF", LwoBuilder::Surface("A", {{"COLR", {5, 6, 7, 0}}}))
        .Chunk("SURF", LwoBuilder::Surface("B", {{"COLR", {5, 6, 7, 0}}}));
    const Model3* m = Load(b.Bytes(), "equal.lwo");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faceCount, 3);
    EXPECT_EQ(m->faces[0].material, 1);
    EXPECT_EQ(m->faces[1].material, 1);
    EXPECT_EQ(m->materials[2].colour[0], 128);
  }
  // Only the F of "FORM" and the whole form type are compared.
  EXPECT_NE(Load(Triangle().Bytes("FXYZ"), "fxyz.lwo"), nullptr);
  EXPECT_EQ(Load(Triangle().Bytes("FORM", "LWOC"), "lwoc.lwo"), nullptr);
  EXPECT_EQ(Load(Triangle().Bytes("GORM"), "gorm.lwo"), nullptr);
}

TEST_F(LwoModelTest, HostileChunksAndPolygons) {
  LogCapture log;
  {  // A chunk size past the file ends the read; POLS never came: refused.
    LwoBuilder b;
    b.Chunk("SRFS", LwoBuilder::Names({"A"})).Chunk("PNTS", LwoBuilder::Points({0, 0, 0}), 0x7FFFFFF0);
    EXPECT_EQ(Load(b.Bytes(), "past.lwo"), nullptr);
    EXPECT_GE(log.Count("*** Load Error ***"), 1);
  }
  {  // PNTS of 13 bytes: one point. A polygon of 500 corners runs past POLS: POLS ends before it.
    std::vector<uint8_t> points = LwoBuilder::Points({1, 2, 3});
    points.push_back(9);
    LwoBuilder b;
    b.Chunk("SRFS", LwoBuilder::Names({"A"}))
        .Chunk("PNTS", points)
        .Chunk("POLS", LwoBuilder::Values({1, 0, 1, 500, 0, 0, 1}));
    const Model3* m = Load(b.Bytes(), "short.lwo");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->positionCount, 1);
    ASSERT_EQ(m->faceCount, 1);
    EXPECT_EQ(m->faces[0].cornerCount, 1);  // a one-corner face, drawn as a point
  }
  {  // Index 40000 of 64 points, surfaces 0 and 99: skipped; surface -1: its detail polygon follows.
    std::vector<float> xyz(64 * 3, 0.0f);
    for (int i = 0; i < 64; ++i) xyz[i * 3] = static_cast<float>(i);
    LwoBuilder b;
    ByteBuilder pnts;
    for (float f : xyz) pnts.BigF32(f);
    b.Chunk("SRFS", LwoBuilder::Names({"A"}))
        .Chunk("PNTS", pnts.bytes)
        .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 40000, 1,  //
                                           3, 0, 1, 2, 0,       //
                                           3, 0, 1, 2, 99,      //
                                           2, 3, 4, -1, 1,      // a 2-corner face with one detail polygon
                                           4, 5, 6, 7, 8, 1}));
    const Model3* m = Load(b.Bytes(), "skip.lwo");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faceCount, 2);
    EXPECT_EQ(m->faces[0].cornerCount, 2);
    EXPECT_EQ(m->faces[0].corners[1].position, 4);
    EXPECT_EQ(m->faces[1].cornerCount, 4);
    EXPECT_GE(log.Count("読み飛ばしました"), 1);
  }
  {  // SURF before SRFS is ignored; a COLR of 300 bytes uses its first 3.
    std::vector<uint8_t> colr(300, 0);
    colr[0] = 1, colr[1] = 2, colr[2] = 3, colr[3] = 99;
    LwoBuilder b;
    b.Chunk("SURF", LwoBuilder::Surface("A", {{"COLR", {50, 50, 50, 0}}}))
        .Chunk("SRFS", LwoBuilder::Names({"A"}))
        .Chunk("PNTS", LwoBuilder::Points({0, 0, 0, 1, 0, 0, 0, 1, 0}))
        .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 1}))
        .Chunk("SURF", LwoBuilder::Surface("A", {{"COLR", colr}, {"DIFF", {1, 0}}}));
    const Model3* m = Load(b.Bytes(), "colr.lwo");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->materials[0].colour[0], 1);
    EXPECT_EQ(m->materials[0].colour[2], 3);
  }
  {  // 257 surfaces: refused.
    std::vector<uint8_t> names;
    for (int i = 0; i < 257; ++i) {
      const std::vector<uint8_t> one = LwoBuilder::Names({("S" + std::to_string(i)).c_str()});
      names.insert(names.end(), one.begin(), one.end());
    }
    LwoBuilder b;
    b.Chunk("SRFS", names).Chunk("PNTS", LwoBuilder::Points({0, 0, 0})).Chunk("POLS", LwoBuilder::Values({1, 0, 1}));
    EXPECT_EQ(Load(b.Bytes(), "many.lwo"), nullptr);
  }
}

TEST_F(LwoModelTest, EveryTruncationIsRefusedOrKeepsWholeRecords) {
  for (const std::vector<uint8_t>& whole :
       {Triangle().Bytes(), SharedModelFile("lwo/ConcavePolygon.lwo"), SharedModelFile("lwo/sphere_with_mat_gloss_10pc.lwo")}) {
    const Model3* full = Load(whole, "full.lwo");
    ASSERT_NE(full, nullptr);
    const int32_t faces = full->faceCount;
    // Read straight into one slot: a refused cut leaves the slot's model as the last whole read left it.
    const int32_t slot = AllocModelSlot();
    // Every cut of the small files; of the sphere, one in every dozen bytes or so.
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() > 4000 ? 13 : 1) {
      const std::string path = WriteFile("cut.lwo", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      if (ReadLwoModel(slot, path.c_str())) {
        EXPECT_LE(GetModel(slot)->faceCount, faces) << cut;
      }
    }
    DestroyAllModels();
  }
}

// A last chunk that the end of the file cuts: its whole records are read and nothing past the
// file's last byte (the bytes are read into a buffer of exactly the file's size; the asan build
// would stop on a read past it).
TEST_F(LwoModelTest, ALastChunkCutByTheFileEndKeepsItsWholeRecordsOnly) {
  const std::vector<uint8_t> points = LwoBuilder::Points({1.5f, -2, 0.25f, 0, 1, 0, 1, 0, 0});
  const std::vector<uint8_t> surface = LwoBuilder::Surface("A", {{"COLR", {10, 20, 30, 0}}});
  const std::vector<uint8_t> twoTriangles = LwoBuilder::Values({3, 0, 1, 2, 1, 3, 2, 1, 0, 1});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t dropped;  // bytes cut from the end
    int32_t faces;
    float red;  // of the one material
  } cases[] = {
      {"the second triangle cut in its corners",
       LwoBuilder().Chunk("SRFS", LwoBuilder::Names({"A"})).Chunk("PNTS", points).Chunk("SURF", surface).Chunk("POLS", twoTriangles).Bytes(),
       5, 1, 10},
      {"the second triangle cut after its count",
       LwoBuilder().Chunk("SRFS", LwoBuilder::Names({"A"})).Chunk("PNTS", points).Chunk("SURF", surface).Chunk("POLS", twoTriangles).Bytes(),
       8, 1, 10},
      {"the colour cut after two of its bytes",
       LwoBuilder().Chunk("SRFS", LwoBuilder::Names({"A"})).Chunk("PNTS", points).Chunk("POLS", twoTriangles).Chunk("SURF", surface).Bytes(),
       2, 2, 128},
      {"the surface cut inside its name",
       LwoBuilder().Chunk("SRFS", LwoBuilder::Names({"A"})).Chunk("PNTS", points).Chunk("POLS", twoTriangles).Chunk("SURF", surface).Bytes(),
       surface.size() - 1, 2, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.end() - static_cast<std::ptrdiff_t>(c.dropped));
    const Model3* m = Load(cut);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->positionCount, 3);
    EXPECT_EQ(m->faceCount, c.faces);
    ASSERT_GE(m->materialCount, 1);
    EXPECT_EQ(m->materials[0].colour[0], c.red);
  }
}

TEST_F(LwoModelTest, TheWriterFollowsTheChunkLayoutAndReadsBack) {
  const Model3* m = Load(Triangle().Bytes());
  ASSERT_NE(m, nullptr);
  const std::string out = folder_ + "/out.lwo";
  ASSERT_TRUE(WriteLwoModel(slot_, ToWindows(out).c_str()));
  const std::vector<uint8_t> bytes = ReadBack("out.lwo");
  LwoBuilder expected;
  ByteBuilder sman;
  sman.BigF32(0.7766715f);
  expected.Chunk("SRFS", LwoBuilder::Names({"QZ0"}))
      .Chunk("PNTS", LwoBuilder::Points({1.5f, -2, 0.25f, 0, 1, 0, 1, 0, 0}))
      .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 1}))
      .Chunk("SURF", LwoBuilder::Surface("QZ0", {{"COLR", {10, 20, 30, 0}},
                                                {"FLAG", {1, 4}},
                                                {"SMAN", sman.bytes},
                                                {"DIFF", {1, 0}},
                                                {"TRAN", {0, 0}},
                                                {"SPEC", {0, 0}},
                                                {"GLOS", {0, 0}}}));
  EXPECT_EQ(bytes, expected.Bytes());
  // Read back: the same points, faces and colour.
  const int32_t again = LoadModelFile(-1, ToWindows(out).c_str());
  ASSERT_GE(again, 0);
  const Model3* r = GetModel(again);
  ASSERT_EQ(r->faceCount, 1);
  EXPECT_FLOAT_EQ(r->positions[0].x, 15);
  EXPECT_FLOAT_EQ(r->positions[0].z, 2.5f);
  EXPECT_EQ(r->materials[0].colour[1], 20);
}

TEST_F(LwoModelTest, TheWriterRefusesMoreThan65536PositionsAndWritesNoFile) {
  const Model3* m = Load(Triangle().Bytes());
  ASSERT_NE(m, nullptr);
  Model3* edit = GetModel(slot_);
  edit->positions.resize(65537, D3DVECTOR{0, 0, 0});
  edit->positionCount = 65537;
  const std::string out = folder_ + "/big.lwo";
  EXPECT_FALSE(WriteLwoModel(slot_, ToWindows(out).c_str()));
  struct stat st;
  EXPECT_NE(stat(out.c_str(), &st), 0);
}

}  // namespace
