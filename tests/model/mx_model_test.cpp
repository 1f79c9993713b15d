// .mx models through LoadModelFile: records built from the layout, hostile sizes and indices, files
// cut short, textures from the model's folder, and WriteMxModel's bytes read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "../meshes/log_capture.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "foreign_model_builders.h"
#include "foreign_model_test_env.h"
#include "model/model_importers.h"

namespace {

// Face records made here go through MxBuilder into file bytes, which Load turns into a model; the
// tests then follow faces, corners and indices through the Model3. The two writing tests save that
// model again and look at the raw bytes by offset, where the first face record comes after a
// 32-byte header and a 60-byte object block. Positions and normals stand last corner first in a
// record, and both are read with y and z negated. Only positions are turned back on writing, so
// the expectations for the two differ.
MxFace Quad(int16_t material, int16_t texture) {
  MxFace f;
  // A unit square in corner order; no two corners are alike, so a swapped pair would show.
  const float xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int k = 0; k < 4; ++k) {
    // Slot s of the record holds corner 3 - s.
    std::memcpy(f.positions[k], xyz[k], sizeof xyz[k]);
    f.normals[k][2] = 1;
    // Stored UVs count 256 to the full texture, so the (256, 256) of corner 2 is read as (1, 1).
    f.uvs[k][0] = xyz[k][0] * 256, f.uvs[k][1] = xyz[k][1] * 256;
  }
  // Red 255, green 128, blue 0. The top byte is 0, yet the colour is read with alpha 255.
  f.colour = 0x00FF8000;
  f.material = material;
  f.texture = texture;
  return f;
}

const ModelFace& FaceOf(const Model3* m, int f) { return m->faces[f]; }

// memcpy takes a value at any offset, aligned or not, in the byte order of the host. Nothing is
// checked here, so the tests assert the size of the bytes first.
template <typename T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t at) {
  T v;
  std::memcpy(&v, &bytes[at], sizeof v);
  return v;
}
// Goes through the corner's index, because welding lets several corners share one position.
D3DVECTOR PositionOf(const Model3* m, int f, int c) { return m->positions[m->faces[f].corners[c].position]; }

class MxModelTest : public ForeignModelTest {};

TEST_F(MxModelTest, RecordsOfTheLayout) {
  MxBuilder b;
  MxFace f = Quad(0, 0);
  // The first position slot (offset 0) is corner 3's; the builder fills slot 48 - 16k with corner k.
  f.positions[3][0] = 1, f.positions[3][1] = 2, f.positions[3][2] = 3;
  f.uvs[1][0] = 128, f.uvs[1][1] = 64;
  // Corner 3 of the first quad was moved to (1, 2, 3), so the two records have corners 0 to 2 in
  // common for the weld.
  b.faces = {f, Quad(1, 2)};
  b.names = {"wood", "", "stone"};
  const Model3* m = Load(b.Bytes(), "m.mx");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->faceCount, 2);
  EXPECT_EQ(FaceOf(m, 0).cornerCount, 4);
  const D3DVECTOR p = PositionOf(m, 0, 3);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, -2);
  EXPECT_EQ(p.z, -3);
  const ModelUv uv = m->uvs[FaceOf(m, 0).corners[1].uv];
  EXPECT_EQ(uv.u, 0.5f);
  EXPECT_EQ(uv.v, 0.25f);
  const ModelColour c = m->colours[FaceOf(m, 0).corners[0].colour];
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 255);
  // The weld merged the shared corners of the two equal quads.
  EXPECT_LT(m->positionCount, 8);
  ASSERT_EQ(m->textureCount, 4);
  EXPECT_STREQ(m->textures[1].file, "wood.bmp");
  // An empty name leaves an unused entry instead of being skipped, which keeps name i at entry i +
  // 1.
  EXPECT_EQ(m->textures[2].used, 0);
  EXPECT_STREQ(m->textures[3].file, "stone.bmp");
  ASSERT_EQ(m->materialCount, 3);
  EXPECT_EQ(m->materials[0].textureIndex, 1);
  EXPECT_EQ(m->materials[1].textureIndex, 3);  // texture 2 is the third name
  EXPECT_EQ(m->materials[1].textureOn, 1);
  EXPECT_EQ(m->materials[2].uvMappingMode, 10);
  EXPECT_EQ(m->normalMode, 1);

  MxBuilder empty;
  const Model3* e = Load(empty.Bytes(), "empty.mx");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->materialCount, 0);
  EXPECT_EQ(e->textureCount, 1);
}

TEST_F(MxModelTest, HostileSizesAndIndices) {
  LogCapture log;
  struct Case {
    const char* name;
    // In 64 bits 0xFFFFFFF0, which would be -16 as an int32, stays positive and distinct from the
    // -1 that the cases give for the size they do not test.
    int64_t faceSize, nameSize;
    size_t faces;
  };
  for (const Case& c : {Case{"face size 2^31", 0x80000000LL, -1, 1}, Case{"name size -16", -1, 0xFFFFFFF0LL, 1},
                        Case{"2001 faces", 2001 * 168, -1, 1}, Case{"257 names", -1, 257 * 16, 1}}) {
    SCOPED_TRACE(c.name);
    MxBuilder b;
    // The file holds one face whatever the tested size says. Missing data alone does not refuse a
    // file, as the cut copies below show, so it is the sizes that matter here.
    b.faces.assign(c.faces, Quad(0, -1));
    b.faceSize = c.faceSize;
    b.nameSize = c.nameSize;
    EXPECT_EQ(Load(b.Bytes(), "hostile.mx"), nullptr);
  }
  EXPECT_GE(log.Count("*** Load Error ***"), 4);
  // Materials -5 and 300 become 0; texture 7 of three names is none.
  MxBuilder b;
  b.faces = {Quad(-5, 0), Quad(300, 0), Quad(1, 7)};
  b.names = {"a", "b", "c"};
  const Model3* m = Load(b.Bytes(), "indices.mx");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FaceOf(m, 0).material, 0);
  EXPECT_EQ(FaceOf(m, 1).material, 0);
  EXPECT_EQ(m->materialCount, 3);
  // Three names fill entries 1 to 3, so texture 7 has no entry, and index 0 stands for no texture.
  EXPECT_EQ(m->materials[1].textureIndex, 0);
  EXPECT_EQ(m->materials[0].textureIndex, 1);
  // A 16-byte name without its terminator is kept whole and bounded.
  MxBuilder full;
  full.faces = {Quad(0, 0)};
  // Nineteen characters for a field of 16 bytes: sixteen fill it to the end and no terminator
  // fits.
  full.names = {"0123456789abcdefXYZ"};
  const Model3* n = Load(full.Bytes(), "full.mx");
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->textures[1].file, "0123456789abcdef.bmp");
}

TEST_F(MxModelTest, AFileCutShortKeepsItsWholeRecords) {
  MxBuilder b;
  b.faces = {Quad(0, 0), Quad(0, 0), Quad(0, 0)};
  b.names = {"a"};
  const std::vector<uint8_t> whole = b.Bytes();
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const Model3* m = Load(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), "cut.mx");
    // Without the complete 32-byte header there is nothing to go by, and the load is refused.
    if (cut < 32) {
      EXPECT_EQ(m, nullptr) << cut;
    } else {
      ASSERT_NE(m, nullptr) << cut;
      // Records start at 92 and take 168 bytes: a cut at 259 gives no face, 260 gives one and 427
      // still one. A cut inside the object block, from 32 to 91, loads with no faces.
      const int64_t records = cut < 92 ? 0 : std::min<int64_t>(3, static_cast<int64_t>(cut - 92) / 168);
      EXPECT_EQ(m->faceCount, records) << cut;
    }
    DestroyAllModels();
  }
}

TEST_F(MxModelTest, TexturesComeFromTheModelsFolderWhateverTheCurrentFolder) {
  ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0700), 0);
  // The picture lies in sub/ alone, next to the model, so a search in the current folder would not
  // find it.
  WriteFile(std::string("sub/") + reinterpret_cast<const char*>(u8"表.bmp"), MakeSolidBmp(4, 4, 10, 200, 30));
  MxBuilder b;
  b.faces = {Quad(0, 0)};
  b.names = {"表"};  // 0x95 0x5C: the trail byte is no separator
  const Model3* m = Load(b.Bytes(), "sub/tex.mx");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->textures[1].file, "表.bmp");
  EXPECT_NE(Texture(slot_, 1), nullptr);
}

TEST_F(MxModelTest, NormalsAreReadWithYAndZNegatedAndWrittenAsStored) {
  MxBuilder b;
  MxFace f = Quad(0, 0);
  // Four different unit vectors, so a wrong sign or a corner in the wrong slot changes the
  // numbers.
  const float normals[4][3] = {{0, 0.6f, 0.8f}, {0.8f, 0, 0.6f}, {0.6f, 0.8f, 0}, {0, -0.8f, 0.6f}};
  // Copies all 48 bytes at once, which relies on f.normals being four rows of three floats.
  std::memcpy(f.normals, normals, sizeof normals);
  b.faces = {f};
  b.names = {"wood"};
  const Model3* m = Load(b.Bytes(), "n.mx");
  ASSERT_NE(m, nullptr);
  for (int k = 0; k < 4; ++k) {
    const D3DVECTOR n = m->normals[static_cast<size_t>(FaceOf(m, 0).corners[k].normal)];
    EXPECT_EQ(n.x, normals[k][0]) << k;
    EXPECT_EQ(n.y, -normals[k][1]) << k;
    EXPECT_EQ(n.z, -normals[k][2]) << k;
  }
  // Written back as they are stored, with w 0, last corner first.
  ASSERT_TRUE(WriteMxModel(slot_, ToWindows(folder_ + "/n_out.mx").c_str()));
  const std::vector<uint8_t> bytes = ReadBack("n_out.mx");
  ASSERT_EQ(bytes.size(), 32u + 60 + 168 + 16);
  auto f32 = [&](size_t at) { return ValueAt<float>(bytes, at); };
  const size_t r = 92;
  for (int k = 0; k < 4; ++k) {
    // Normals take bytes 64 to 127 of the record: corner 0 is at 112 and corner 3 at 64.
    const size_t at = r + 112 - 16 * static_cast<size_t>(k);
    EXPECT_EQ(f32(at), normals[k][0]) << k;
    // The sign is not turned back, so (0, 0.6, 0.8) in the first file comes out as (0, -0.6,
    // -0.8).
    EXPECT_EQ(f32(at + 4), -normals[k][1]) << k;
    EXPECT_EQ(f32(at + 8), -normals[k][2]) << k;
    EXPECT_EQ(f32(at + 12), 0.0f) << k;
  }
}

TEST_F(MxModelTest, TheWriterFollowsTheLayoutAndReadsBack) {
  WriteFile("wood.bmp", MakeSolidBmp(4, 2, 1, 2, 3));
  MxBuilder b;
  MxFace f = Quad(0, 0);
  f.uvs[2][0] = 128, f.uvs[2][1] = 256;
  b.faces = {f};
  b.names = {"wood"};
  ASSERT_NE(Load(b.Bytes(), "in.mx"), nullptr);
  ASSERT_TRUE(WriteMxModel(slot_, ToWindows(folder_ + "/out.mx").c_str()));
  const std::vector<uint8_t> bytes = ReadBack("out.mx");
  ASSERT_EQ(bytes.size(), 32u + 60 + 168 + 16);
  auto i32 = [&](size_t at) { return ValueAt<int32_t>(bytes, at); };
  auto f32 = [&](size_t at) { return ValueAt<float>(bytes, at); };
  EXPECT_EQ(std::memcmp(bytes.data(), "MXF\0", 4), 0);
  EXPECT_EQ(i32(4), 256);
  // The header gives a size and then an offset for each part: 60 at 32, 168 at 32 + 60 = 92, and
  // 16 at 92 + 168 = 260.
  EXPECT_EQ(i32(8), 60);
  EXPECT_EQ(i32(12), 32);
  EXPECT_EQ(i32(16), 168);
  EXPECT_EQ(i32(20), 92);
  EXPECT_EQ(i32(24), 16);
  EXPECT_EQ(i32(28), 92 + 168);
  EXPECT_EQ(f32(32 + 32), 1.0f);  // the object block's (1, 1, 1, 0)
  EXPECT_EQ(bytes[32 + 50], 1);   // its face count
  const size_t r = 92;
  // Corner 2, read as (1, -1, 0), at 48 - 32 = 16 with y and z negated back and w 1.
  EXPECT_EQ(f32(r + 16), 1.0f);
  EXPECT_EQ(f32(r + 20), 1.0f);
  EXPECT_EQ(f32(r + 28), 1.0f);
  // Its UV, 0.5 and 1 of the 4 x 2 texture, in texels.
  EXPECT_EQ(f32(r + 128 + 16), 2.0f);
  // UVs stand in corner order, 8 bytes each, unlike the positions: corner 2 is at 2 * 8 = 16 and
  // its v at 20. The height of 2 makes v 1 * 2 = 2, and the width of 4 makes u 0.5 * 4 = 2.
  EXPECT_EQ(f32(r + 128 + 20), 2.0f);
  // The model's alpha of 255 is not written; the top byte is 0 again.
  EXPECT_EQ(static_cast<uint32_t>(i32(r + 160)), 0x00FF8000u);
  EXPECT_EQ(bytes[r + 164], 0);  // texture 0: the first name
  EXPECT_EQ(bytes[r + 166], 0);
  // The field holds the name without .bmp, and reading it as a C string relies on a zero after the
  // four letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[r + 168])), "wood");
  // Read back: the same corners.
  const Model3* m = Load(bytes, "again.mx");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->faceCount, 1);
  const D3DVECTOR p = PositionOf(m, 0, 2);
  EXPECT_EQ(p.x, 1);
  // The first load gave -1 as well: the sign changes of reader and writer cancel out over a round
  // trip.
  EXPECT_EQ(p.y, -1);
  EXPECT_STREQ(m->textures[1].file, "wood.bmp");
}

}  // namespace
