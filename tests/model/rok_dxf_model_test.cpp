// .rok and DXF text models through LoadModelFile: fixtures from the line layouts, the shared DXF
// files, hostile values, CRLF, 0x1A and cut copies; and every foreign format through the loader
// thread.
#include <gtest/gtest.h>

#include <string>

#include "../meshes/log_capture.h"
#include "foreign_model_builders.h"
#include "foreign_model_test_env.h"
#include "model/lib_data_loader.h"
#include "model/model_importers.h"

namespace {

// Builds .rok and DXF texts in memory, writes them to files and checks the Model3 the loader
// returns: counts, corner order, colours, materials and box. Refused files come back as null, and
// where a LogCapture is open the tests also count one Load Error entry per refusal. A corner holds
// only indices, so coordinates are reached from face to corner to the position array. Most tests
// go through the fixture's Load; the cut DXF copies call the reader directly on one slot, and the
// last test sends five formats through the loader thread by bare file name.
const D3DVECTOR& CornerAt(const Model3* m, int f, int c) { return m->positions[m->faces[f].corners[c].position]; }

class TextModelTest : public ForeignModelTest {};

TEST_F(TextModelTest, RokFacesFromTheirEdgesInLfAndCrlf) {
  const std::string text = RokText(RokShape{});
  // All three copies must give the same model: plain line feeds, CRLF, and a text followed by
  // 0x1A, after which the garbage line must not be read.
  for (const std::string& copy : {text, WithCrLf(text), text + "\x1A" + "garbage\n"}) {
    const Model3* m = Load(TextBytes(copy), "m.rok");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faceCount, 3);
    EXPECT_EQ(m->positionCount, 12);  // four slots per face, a triangle's fourth unused
    EXPECT_EQ(m->colourCount, 12);
    const D3DVECTOR& p = CornerAt(m, 0, 0);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, -20);
    EXPECT_EQ(p.z, 30);
    // Edges (1, 2), (2, 3): points 1, 2, 3; edges (2, 1), (2, 3): points 1, 2, 3 as well.
    for (int f = 0; f < 2; ++f) {
      // The second face names its first edge backwards, so the corners must come from the point
      // both edges share, here 2, and not from the order in which an edge lists its ends.
      EXPECT_EQ(CornerAt(m, f, 1).x, 0);
      EXPECT_EQ(CornerAt(m, f, 2).x, 10);
      EXPECT_EQ(CornerAt(m, f, 0).z, 30);
    }
    // Only this face is a quad, so only here does the fourth slot hold a real corner that can be
    // checked.
    EXPECT_EQ(m->faces[2].cornerCount, 4);
    EXPECT_EQ(CornerAt(m, 2, 3).y, -10);
    // Colour 0 is the file's first entry (red); 13 the preset grey; 1 the second entry.
    const ModelColour red = m->colours[m->faces[0].corners[0].colour];
    // Colours are floats on a scale up to 255, alpha included, not fractions of 1.
    EXPECT_FLOAT_EQ(red.r, 255);
    EXPECT_FLOAT_EQ(red.g, 20);
    EXPECT_FLOAT_EQ(red.a, 255);
    const ModelColour grey = m->colours[m->faces[1].corners[0].colour];
    EXPECT_FLOAT_EQ(grey.r, 128);
    EXPECT_FLOAT_EQ(grey.b, 128);
    EXPECT_FLOAT_EQ(m->colours[m->faces[2].corners[0].colour].g, 255);
    EXPECT_EQ(m->materials[0].doubleSided, 1);
    EXPECT_EQ(m->materials[0].fillMode, 3);
    EXPECT_EQ(m->uvCount, 1);
    // The pointer m must not be used after this; the next pass loads its own copy under the same
    // name.
    DestroyAllModels();
  }
}

TEST_F(TextModelTest, RokFacesShowTheMaterialColourAndGetNoNormals) {
  const Model3* m = Load(TextBytes(RokText(RokShape{})), "m.rok");
  ASSERT_NE(m, nullptr);
  // The palette colours are stored, the flag that would show them stays 0, and the file's
  // missing normals are not made up.
  EXPECT_EQ(m->vertexColourFlag, 0);
  for (int f = 0; f < m->faceCount; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    EXPECT_EQ(face.normal.x, 0);
    EXPECT_EQ(face.normal.y, 0);
    EXPECT_EQ(face.normal.z, 0);
    // The loop stops at cornerCount, which leaves out the unused fourth slot of a triangle.
    for (int c = 0; c < face.cornerCount; ++c) {
      const D3DVECTOR n = m->normals[static_cast<size_t>(face.corners[c].normal)];
      // A sum of squares tests the three components at once, since a negative one cannot cancel a
      // positive one.
      EXPECT_EQ(n.x * n.x + n.y * n.y + n.z * n.z, 0.0f) << f << " " << c;
    }
  }
  DestroyAllModels();
}

// A palette entry is six numbers, two RGB triples one after the other, and the stored colour
// averages them channel by channel. For {255, 0, 100, 0, 255, 50} that is (255 + 0) / 2 = 127.5,
// (0 + 255) / 2 = 127.5 and (100 + 50) / 2 = 75. The half must survive, so an integer mean would
// fail.
TEST_F(TextModelTest, RokColoursAreTheMeanOfEachPair) {
  RokShape shape;
  // Entry 1 (colour 0): R from 255 and 0, G from 0 and 255, B from 100 and 50; entry 2: equal pairs.
  shape.palette = {{255, 0, 100, 0, 255, 50}, {10, 20, 30, 10, 20, 30}};
  const Model3* m = Load(TextBytes(RokText(shape)), "m.rok");
  ASSERT_NE(m, nullptr);
  struct Case {
    int face, corner;
    float r, g, b;
  } cases[] = {{0, 0, 127.5f, 127.5f, 75}, {2, 3, 10, 20, 30}};
  // The second case looks at the fourth corner of the quad, so the colour has to reach that slot
  // too.
  for (const Case& c : cases) {
    const ModelColour colour = m->colours[m->faces[c.face].corners[c.corner].colour];
    EXPECT_FLOAT_EQ(colour.r, c.r) << c.face;
    EXPECT_FLOAT_EQ(colour.g, c.g) << c.face;
    EXPECT_FLOAT_EQ(colour.b, c.b) << c.face;
    EXPECT_FLOAT_EQ(colour.a, 255) << c.face;
  }
  DestroyAllModels();
}

// Each case takes the default shape, which loads in the tests above, and spoils one thing, so the
// refusal can be put down to that change.
TEST_F(TextModelTest, RokSectionChecksRefuse) {
  LogCapture log;
  struct Case {
    const char* name;
    RokShape shape;
  };
  std::vector<Case> cases(6);
  cases[0].name = "edge 0";
  // Points are numbered from 1, so an edge end of 0 names no point.
  cases[0].shape.edges[0] = {0, 2};
  cases[1].name = "point number out of order";
  // All four numbers are present, only 2 and 3 are swapped; the reader insists on their order and
  // does not sort them.
  cases[1].shape.pointNumbers = {1, 3, 2, 4};
  cases[2].name = "12 palette entries";
  cases[2].shape.paletteEntries = 12;
  cases[3].name = "colour 14";
  // 13 is the preset grey, so 14 is the first number with no colour behind it.
  cases[3].shape.faces[0].colour = 14;
  cases[4].name = "edge number past the edges";
  cases[4].shape.faces[0].edges[1] = 7;
  cases[5].name = "five corners";
  cases[5].shape.faces[0] = {5, 0, {1, 2, 3, 4, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(TextBytes(RokText(c.shape)), "bad.rok"), nullptr);
  }
  EXPECT_EQ(Load(TextBytes("no sections\n"), "none.rok"), nullptr);
  // Six cases plus the file without sections make 7. The count is taken before the cut copies
  // below, whose refusals are not part of it.
  EXPECT_EQ(log.Count("*** Load Error ***"), 7);
  const std::string whole = RokText(RokShape{});
  // The longest copy tried is two bytes short of the whole; nothing is asserted about the one that
  // lacks only its last byte.
  for (size_t cut = 0; cut + 1 < whole.size(); ++cut) EXPECT_EQ(Load(TextBytes(whole.substr(0, cut)), "cut.rok"), nullptr) << cut;
}

// DXF text is pairs of lines, a group code and then its value. Codes 10, 20, 30 are x, y, z of the
// first corner, 11, 21, 31 of the second, and so on to 13, 23, 33. Both faces repeat the third
// corner as the fourth, the DXF way to write a triangle; they lie at z = 0 and z = 2.
const char* const kTwoFaces =
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\n3DFACE\n  8\nLayer 1\n 62\n     1\n"
    " 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n0.0\n 31\n0.0\n 12\n1.0\n 22\n1.0\n 32\n0.0\n 13\n1.0\n 23\n1.0\n 33\n0.0\n"
    "  0\n3DFACE\n  8\n0\n"
    " 10\n0.0\n 20\n0.0\n 30\n2.0\n 11\n1.0\n 21\n0.0\n 31\n2.0\n 12\n1.0\n 22\n1.0\n 32\n2.0\n 13\n1.0\n 23\n1.0\n 33\n2.0\n"
    "  0\nENDSEC\n  0\nEOF\n";

TEST_F(TextModelTest, DxfFacesOfTheLayoutInLfCrlfAndAnyOrder) {
  std::string reordered = kTwoFaces;  // the second face with its corners written last to first
  // The inner find gives the first 3DFACE, and starting one character later makes the outer find
  // land on the second.
  const size_t second = reordered.find("3DFACE", reordered.find("3DFACE") + 1);
  const size_t end = reordered.find("  0\nENDSEC");
  // The code line before the entity name lies outside the replaced range and stays, so the new
  // text starts with the name itself.
  reordered.replace(second, end - second,
                    "3DFACE\n  8\n0\n 13\n1.0\n 23\n1.0\n 33\n2.0\n 12\n1.0\n 22\n1.0\n 32\n2.0\n 11\n1.0\n 21\n0.0\n 31\n2.0\n"
                    " 10\n0.0\n 20\n0.0\n 30\n2.0\n");
  // The last copy has another 3DFACE behind 0x1A, and the face count must still be 2.
  for (const std::string& copy : {std::string(kTwoFaces), WithCrLf(kTwoFaces), reordered, std::string(kTwoFaces) + "\x1A  0\n3DFACE\n"}) {
    const Model3* m = Load(TextBytes(copy), "m.dxf");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->faceCount, 2);
    ASSERT_EQ(m->positionCount, 8);
    // Corners 0..3 hold P2, P1, P0, P3; the fourth repeats the third: still four corners.
    EXPECT_EQ(m->faces[0].cornerCount, 4);
    // For the first face P2 is (1, 1, 0), P1 is (1, 0, 0) and P0 is (0, 0, 0), so corners 0, 1 and
    // 2 show y = 1, x = 1 with y = 0, and x = 0.
    EXPECT_EQ(CornerAt(m, 0, 0).y, 1);
    EXPECT_EQ(CornerAt(m, 0, 1).x, 1);
    EXPECT_EQ(CornerAt(m, 0, 1).y, 0);
    EXPECT_EQ(CornerAt(m, 0, 2).x, 0);
    EXPECT_EQ(CornerAt(m, 1, 3).z, 2);
    EXPECT_EQ(CornerAt(m, 1, 2).x, 0);
    EXPECT_EQ(m->materials[0].colour[0], 200);
    EXPECT_EQ(m->materials[0].doubleSided, 1);
    EXPECT_EQ(m->materials[0].fillMode, 3);
    DestroyAllModels();
  }
}

TEST_F(TextModelTest, TheSharedDxfFiles) {
  const Model3* egg = Load(SharedModelFile("dxf/PinkEggFromLW.dxf"), "egg.dxf");
  ASSERT_NE(egg, nullptr);
  EXPECT_EQ(egg->faceCount, 288);
  // Four positions are stored per face with no sharing between faces: 288 * 4 = 1152.
  EXPECT_EQ(egg->positionCount, 1152);
  EXPECT_NEAR(egg->boxMin.x, -2.15f, 1e-3);
  EXPECT_NEAR(egg->boxMin.y, -2.1f, 1e-3);
  EXPECT_NEAR(egg->boxMin.z, -2.5f, 1e-3);
  EXPECT_NEAR(egg->boxMax.x, 2.15f, 1e-3);
  EXPECT_NEAR(egg->boxMax.y, 2.1f, 1e-3);
  EXPECT_NEAR(egg->boxMax.z, 2.6f, 1e-3);
  // The same egg as the LWOB sphere: its box / 10 with z mirrored.
  const Model3* sphere = Load(SharedModelFile("lwo/sphere_with_mat_gloss_10pc.lwo"), "sphere.lwo");
  ASSERT_NE(sphere, nullptr);
  EXPECT_NEAR(sphere->boxMin.x / 10, -2.15f, 1e-3);
  // Mirroring swaps the ends of the z range: the egg's minimum of -2.5 becomes the sphere's
  // maximum of 2.5, and 2.6 becomes -2.6.
  EXPECT_NEAR(sphere->boxMax.z / 10, 2.5f, 1e-3);
  EXPECT_NEAR(sphere->boxMin.z / 10, -2.6f, 1e-3);
  const Model3* lines = Load(SharedModelFile("dxf/lineTest.dxf"), "lines.dxf");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->faceCount, 2);
  EXPECT_EQ(lines->positionCount, 8);
  EXPECT_EQ(Load(SharedModelFile("dxf/points.dxf"), "points.dxf"), nullptr);
}

TEST_F(TextModelTest, DxfHostileFilesAreRefused) {
  LogCapture log;
  const std::string whole = kTwoFaces;
  std::string missing = whole;
  missing.erase(missing.find(" 30\n"), 4);  // a code missing: its value is read as the next code
  std::string word = whole;
  // The first 1.0 in the text is the value of code 11, so a coordinate of the first face is no
  // longer a number.
  word.replace(word.find("1.0"), 3, "abc");
  // The first text has a section but no face, and the last breaks off after the entity name,
  // before any corner.
  for (const std::string& text : {std::string("  0\nSECTION\n  0\nEOF\n"), missing, word, std::string("  0\nSECTION\n  0\n3DFACE\n")})
    EXPECT_EQ(Load(TextBytes(text), "bad.dxf"), nullptr);
  EXPECT_EQ(log.Count("*** Load Error ***"), 4);
  // Every cut of the small files, read straight into one slot; of the egg, one in every 300 bytes.
  const int32_t slot = AllocModelSlot();
  for (const std::vector<uint8_t>& file : {TextBytes(whole), SharedModelFile("dxf/lineTest.dxf"), SharedModelFile("dxf/PinkEggFromLW.dxf")})
    for (size_t cut = 0; cut < file.size(); cut += file.size() > 4000 ? 300 : 1) {
      const std::string path = WriteFile("cut.dxf", std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
      // A cut may fall behind a complete face and still be accepted, so success is allowed; the
      // bound is the egg's 288 faces, the largest count among the three files.
      if (ReadDxfModel(slot, path.c_str())) {
        EXPECT_LE(GetModel(slot)->faceCount, 288);
      }
    }
}

TEST_F(TextModelTest, EveryFormatThroughTheLoaderThread) {
  StartLoader();
  EnterFolder();
  MxBuilder mx;
  mx.faces.resize(1);
  const std::string mqo =
      "Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
      "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\nEof\n";
  LwoBuilder lwo;
  // The POLS values are a corner count of 3, the point indices 0, 1, 2, and surface 1, which
  // counts from 1 and so means "A".
  lwo.Chunk("SRFS", LwoBuilder::Names({"A"}))
      .Chunk("PNTS", LwoBuilder::Points({0, 0, 0, 1, 0, 0, 0, 1, 0}))
      .Chunk("POLS", LwoBuilder::Values({3, 0, 1, 2, 1}));
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t faces;
  };
  for (const File& f : {File{"a.lwo", lwo.Bytes(), 1}, File{"a.mx", mx.Bytes(), 1}, File{"a.mqo", TextBytes(mqo), 1},
                        File{"a.rok", TextBytes(RokText(RokShape{})), 3}, File{"a.dxf", TextBytes(kTwoFaces), 2}}) {
    SCOPED_TRACE(f.name);
    WriteFile(f.name, f.bytes);
    const int32_t slot = LoadModelSync(f.name);
    // A failed load gives a negative slot, so the test must stop here before the slot is used to
    // fetch a model.
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(IsModelLoaded(slot));
    EXPECT_EQ(GetModel(slot)->faceCount, f.faces);
  }
  // The bad file comes after five good ones, on the loader that is already running, and must
  // report -1 to the waiting caller.
  WriteFile("bad.dxf", TextBytes("  0\nEOF\n"));
  EXPECT_EQ(LoadModelSync("bad.dxf"), -1);
  LeaveFolder();
}

}  // namespace
