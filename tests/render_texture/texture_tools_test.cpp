// The texture tools: UVs recomputed for one material by its mapping mode, and the normal map made
// from a height map in the executable folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/threads.h"
#include "render/picture_store.h"
#include "render/texture_loader.h"
#include "render/texture_tools.h"
#include "tests/platform_d3d/d3d_test_fixture.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_d3dx_texture/jpeg_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

class MaterialCoordinatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&g_engineMain.loaderLock);
    slot = AllocModelSlot();
    model = GetModel(slot);
    SizeMaterials(model, 2);
    model->materialCount = 2;
  }
  void TearDown() override {
    DestroyAllModels();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }

  // A face of material m whose corners each get a position and a UV entry of their own.
  int32_t Face(int32_t m, std::initializer_list<D3DVECTOR> corners, uint8_t selected = 1) {
    ModelFace face{};
    face.material = m;
    face.selected = selected;
    for (const D3DVECTOR& p : corners) {
      ModelCorner& c = face.corners[face.cornerCount++];
      c.position = c.uv = model->positionCount++;
      model->positions.push_back(p);
      model->uvs.push_back({-7, -7});
      model->uvCount = model->positionCount;
    }
    GrowFaces(model, model->faceCount + 1);
    model->faces[static_cast<size_t>(model->faceCount)] = face;
    return model->faceCount++;
  }
  ModelUv Uv(int32_t face, int corner) {
    return model->uvs[static_cast<size_t>(model->faces[static_cast<size_t>(face)].corners[corner].uv)];
  }
  void Map(uint8_t mode, float su = 1, float sv = 1, float ou = 0, float ov = 0) {
    ModelMaterial& m = model->materials[0];
    m.uvMappingMode = mode;
    m.uvScale[0] = su;
    m.uvScale[1] = sv;
    m.uvOffset[0] = ou;
    m.uvOffset[1] = ov;
    MapMaterialCoordinates(slot, 0);
  }
  static D3DVECTOR AtTurn(float share, float y) {  // on the unit circle at this share of a turn
    return {std::cos(share * 6.28318f), y, std::sin(share * 6.28318f)};
  }
  void ExpectUv(int32_t face, int corner, float u, float v) {
    SCOPED_TRACE("face " + std::to_string(face) + " corner " + std::to_string(corner));
    EXPECT_NEAR(Uv(face, corner).u, u, 1e-4f);
    EXPECT_NEAR(Uv(face, corner).v, v, 1e-4f);
  }

  int32_t slot = -1;
  Model3* model = nullptr;
};

TEST_F(MaterialCoordinatesTest, PlanarModesAndTheWholeFace) {
  const int32_t quad = Face(0, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  const int32_t unselected = Face(0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0);
  const int32_t otherMaterial = Face(1, {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
  // Box x 0..2, y 0..1 (centre 1, 0.5; extent 2, 1): u = (x - 1) / 2 / su + 1.5 - ou,
  // v = -(y - 0.5) / sv + 1 + ov.
  Map(0);
  ExpectUv(quad, 0, 1.0f, 1.5f);
  ExpectUv(quad, 1, 2.0f, 1.5f);
  ExpectUv(quad, 2, 2.0f, 0.5f);
  ExpectUv(quad, 3, 1.0f, 0.5f);
  Map(0, 2, 0.5f, 0.25f, 0.1f);
  ExpectUv(quad, 0, 1.0f, 2.1f);
  ExpectUv(quad, 2, 1.5f, 0.1f);
  for (int k = 0; k < 3; ++k) {
    ExpectUv(unselected, k, -7, -7);
    ExpectUv(otherMaterial, k, -7, -7);
  }
  Map(5);
  ExpectUv(quad, 0, 0, 0);
  ExpectUv(quad, 1, 1, 0);
  ExpectUv(quad, 2, 1, 1);
  ExpectUv(quad, 3, 0, 1);
  // Modes 6 and above change nothing.
  for (uint8_t mode : {6, 7, 200}) {
    Map(mode);
    ExpectUv(quad, 2, 1, 1);
  }
  // Mode 1 projects on (x, z), mode 2 on (z, y).
  const int32_t floor = Face(0, {{0, 3, 0}, {2, 3, 0}, {2, 3, 1}, {0, 3, 1}});
  Map(1);  // the box now spans both faces: x 0..2, z 0..1
  ExpectUv(floor, 2, 2.0f, 0.5f);
  Map(2);  // z 0..1, y 0..3 (centre 0.5, 1.5): u = z - 0.5 + 1, v = -(y - 1.5) / 3 + 2
  ExpectUv(floor, 2, 1.5f, 1.5f);
  ExpectUv(quad, 0, 0.5f, 2.5f);
}

TEST_F(MaterialCoordinatesTest, FlatMaterialsAndZeroScalesStayFinite) {
  const int32_t flat = Face(0, {{0, 2, 0}, {1, 2, 0}, {1, 2, 0}});
  const int32_t point = Face(0, {{1, 2, 0}});
  for (uint8_t mode : {0, 1, 2, 3, 4}) {
    Map(mode, 0, 0);
    for (int32_t f : {flat, point})
      for (int k = 0; k < model->faces[static_cast<size_t>(f)].cornerCount; ++k) {
        EXPECT_TRUE(std::isfinite(Uv(f, k).u)) << int(mode);
        EXPECT_TRUE(std::isfinite(Uv(f, k).v)) << int(mode);
      }
  }
  Map(0, 0, 0);  // extent and scales taken as 1: y is flat, u = x - 0.5 + 0.5 + 0.5
  ExpectUv(flat, 1, 1.5f, 2.5f);
  // Indices outside the model do nothing.
  model->faces[static_cast<size_t>(flat)].corners[0].uv = 999;
  model->faces[static_cast<size_t>(flat)].corners[1].position = -4;
  Map(0);
  MapMaterialCoordinates(slot, 2);
  MapMaterialCoordinates(slot, -1);
  MapMaterialCoordinates(slot + 1, 0);
  MapMaterialCoordinates(-1, 0);
}

TEST_F(MaterialCoordinatesTest, CylinderFacesAcrossTheSeamLiftTheirLowCorners) {
  // u = the share of a turn less 0.25, wrapped; the seam lies at a quarter turn (u 0 and 1).
  const int32_t across = Face(0, {AtTurn(0.22f, 0), AtTurn(0.28f, 0), AtTurn(0.28f, 1), AtTurn(0.22f, 1)});
  const int32_t inside = Face(0, {AtTurn(0.5f, 0), AtTurn(0.6f, 0), AtTurn(0.6f, 1)});
  const int32_t lowFirst = Face(0, {AtTurn(0.28f, 0), AtTurn(0.22f, 0), AtTurn(0.22f, 1)});
  // Mode 3: v = (1 - y) / 1 x 0.5 + 0.25 over the box y 0..1.
  Map(3);
  ExpectUv(across, 0, 0.97f, 0.75f);
  ExpectUv(across, 1, 1.03f, 0.75f);
  ExpectUv(across, 2, 1.03f, 0.25f);
  ExpectUv(across, 3, 0.97f, 0.25f);
  ExpectUv(inside, 0, 0.25f, 0.75f);
  ExpectUv(inside, 1, 0.35f, 0.75f);
  // A triangle becomes a quad repeating its first corner, whose UV is lifted once.
  const ModelFace& triangle = model->faces[static_cast<size_t>(lowFirst)];
  EXPECT_EQ(triangle.cornerCount, 4);
  EXPECT_EQ(triangle.corners[3].uv, triangle.corners[0].uv);
  EXPECT_EQ(triangle.corners[3].position, triangle.corners[0].position);
  ExpectUv(lowFirst, 0, 1.03f, 0.75f);
  ExpectUv(lowFirst, 1, 0.97f, 0.75f);
  // Mode 4: v over the full height.
  Map(4);
  ExpectUv(across, 1, 1.03f, 1.0f);
  ExpectUv(across, 3, 0.97f, 0.0f);
}

TEST_F(MaterialCoordinatesTest, CornersOnTheAxisTakeTheOtherCornersU) {
  // A cone: the apex on the axis takes the lower u of the two base corners (0.6 and 0.7).
  const int32_t cone = Face(0, {{0, 1, 0}, AtTurn(0.95f, 0), AtTurn(0.85f, 0)});
  Map(3);
  ExpectUv(cone, 0, 0.6f, 0.0f);  // above the centre: v 0
  ExpectUv(cone, 1, 0.7f, 0.75f);
  ExpectUv(cone, 2, 0.6f, 0.75f);
  Map(4);
  ExpectUv(cone, 0, 0.6f, 0.0f);
}

// A flat JPEG of one colour at the best quality: every pixel decodes to it.
std::vector<uint8_t> FlatJpeg(uint32_t side, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> samples;
  for (uint32_t k = 0; k < side * side; ++k) samples.insert(samples.end(), {r, g, b});
  return EncodeJpeg(side, side, JCS_RGB, 3, samples);
}

class NormalMapTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_framework.device = device;
    OpenLogWindow();
    std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", folder.Windows().c_str());
  }
  void TearDown() override {
    ReleaseAllPictures();
    CloseLogWindow();
    g_engineMain.executableFolder[0] = '\0';
    g_framework.device = nullptr;
    DeviceTest::TearDown();
  }
  // The written normal map's pixels, B, G, R, A from the top row.
  std::vector<uint8_t> NormalMap() {
    std::vector<uint8_t> file = ReadFileBytes(folder.Host("QZ_Normalmap.BMP"));
    DecodedImage image;
    EXPECT_EQ(DecodeBmp(file.data(), file.size(), DecodeDepth::Pixels, &image), D3D_OK);
    EXPECT_EQ(image.info.Width, 256u);
    EXPECT_EQ(image.info.Height, 256u);
    return image.pixels;
  }
  // Every pixel of the written normal map: blue 255, green and red as the functions give them.
  void ExpectNormalMap(uint8_t (*green)(int x, int y), uint8_t (*red)(int x, int y)) {
    std::vector<uint8_t> pixels = NormalMap();
    ASSERT_EQ(pixels.size(), 256u * 256 * 4);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 256 + x) * 4];
        ASSERT_EQ(p[0], 255) << x << ", " << y;
        ASSERT_EQ(p[1], green(x, y)) << x << ", " << y;
        ASSERT_EQ(p[2], red(x, y)) << x << ", " << y;
      }
  }

  TempFolder folder;
};

TEST_F(NormalMapTest, AFlatHeightMapPointsStraightOutExceptAtTheLastRowAndColumn) {
  const std::vector<uint8_t> jpeg = FlatJpeg(256, 100, 100, 100);
  folder.Write("QZ_Heightmap.jpg", std::string(jpeg.begin(), jpeg.end()));
  MakeNormalMapFromHeightMap();
  // Green: the height map's green in the last row; red: its blue in the last column.
  ExpectNormalMap([](int, int y) -> uint8_t { return y == 255 ? 100 : 128; },
                  [](int x, int) -> uint8_t { return x == 255 ? 100 : 128; });
}

TEST_F(NormalMapTest, AColouredHeightMapTakesItsSlopesFromBlueAcrossAndGreenDown) {
  // Blue falls by 1 to the right, green by 1 downwards, red stays 50: each slope is 1, and a
  // channel taken for another would give 128 or the slopes the wrong way round. The file is a
  // BMP under the height map's name (images are known by their contents), so no colour is lost.
  BmpSpec bmp;
  bmp.width = bmp.height = 256;
  bmp.pixels.assign(256u * 256 * 3, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &bmp.pixels[(static_cast<size_t>(255 - y) * 256 + x) * 3];  // bottom row first
      p[0] = static_cast<uint8_t>(255 - x);
      p[1] = static_cast<uint8_t>(255 - y);
      p[2] = 50;
    }
  const std::vector<uint8_t> file = MakeBmp(bmp);
  folder.Write("QZ_Heightmap.jpg", std::string(file.begin(), file.end()));
  MakeNormalMapFromHeightMap();
  // Green: the next row's green minus this one's; red: this blue minus the next column's.
  ExpectNormalMap([](int, int y) -> uint8_t { return y == 255 ? 0 : 127; },
                  [](int x, int) -> uint8_t { return x == 255 ? 0 : 129; });
}

TEST_F(NormalMapTest, ASmallerHeightMapLeavesItsUnwrittenCellsZero) {
  // 128 wide: only the even grid columns are written, so the slopes alternate round 100.
  const std::vector<uint8_t> jpeg = FlatJpeg(128, 100, 100, 100);
  folder.Write("QZ_Heightmap.jpg", std::string(jpeg.begin(), jpeg.end()));
  MakeNormalMapFromHeightMap();
  std::vector<uint8_t> pixels = NormalMap();
  ASSERT_EQ(pixels.size(), 256u * 256 * 4);
  const uint8_t* row0 = &pixels[0];
  EXPECT_EQ(row0[0 * 4 + 2], 228);  // 100 - 0 + 128
  EXPECT_EQ(row0[1 * 4 + 2], 28);   // 0 - 100 + 128
  EXPECT_EQ(row0[0 * 4 + 1], 28);   // row 1 is unwritten: 0 - 100 + 128
  EXPECT_EQ(row0[1 * 4 + 1], 128);  // an unwritten column over an unwritten one
}

TEST_F(NormalMapTest, NoHeightMapWritesNothing) {
  MakeNormalMapFromHeightMap();
  EXPECT_FALSE(folder.Exists("QZ_Normalmap.BMP"));
  folder.Write("QZ_Heightmap.jpg", "not an image");
  MakeNormalMapFromHeightMap();
  EXPECT_FALSE(folder.Exists("QZ_Normalmap.BMP"));
  g_framework.device = nullptr;
  const std::vector<uint8_t> jpeg = FlatJpeg(16, 1, 2, 3);
  folder.Write("QZ_Heightmap.jpg", std::string(jpeg.begin(), jpeg.end()));
  MakeNormalMapFromHeightMap();  // no device: no texture loads, nothing is written
  EXPECT_FALSE(folder.Exists("QZ_Normalmap.BMP"));
  g_framework.device = device;
}

}  // namespace
