// An X model with its texture loaded on the loader thread (LoadModelSync) and drawn by the engine's
// headless device: the square shows its texture where the camera puts it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../platform_d3dx_mesh/x_file_builder.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "model/animation.h"
#include "model/lib_data_loader.h"
#include "model_frame.h"
#include "platform/win/files.h"

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// An 8 x 8 picture in four colours: red top left, green top right, blue bottom left, white bottom right.
std::vector<uint8_t> QuadrantBmp() {
  BmpSpec bmp;
  bmp.width = bmp.height = 8;
  for (int stored = 0; stored < 8; ++stored) {  // bottom-up rows
    const bool top = stored >= 4;
    for (int x = 0; x < 8; ++x) {
      const bool left = x < 4;
      const uint8_t r = top ? (left ? 255 : 0) : (left ? 0 : 255), g = top ? (left ? 0 : 255) : (left ? 0 : 255);
      const uint8_t b = top ? 0 : 255;
      bmp.pixels.insert(bmp.pixels.end(), {b, g, r});
    }
  }
  return MakeBmp(bmp);
}

TEST_F(ModelFrame, AnXModelLoadedOnTheLoaderThreadShowsItsTexture) {
  char pattern[] = "/tmp/qz_xpixels_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  Write(folder + "/bricks.bmp", QuadrantBmp());
  XMeshSpec square;
  square.positions = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
  square.faces = {{0, 1, 2, 3}};
  square.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  square.uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  square.faceMaterials = {0};
  square.materials = {{{1, 1, 1, 1}, "bricks.bmp"}};
  XFileBuilder b;
  AddMesh(b, square);
  Write(folder + "/square.x", CompressXFile(b.Binary()));

  char previous[512];
  GetCurrentDirectoryA(sizeof previous, previous);
  std::string windows = folder;
  for (char& c : windows)
    if (c == '/') c = '\\';
  ASSERT_TRUE(SetCurrentDirectoryA(windows.c_str()));
  StartLoader();
  g_framework.active = 1;
  const int32_t slot = LoadModelSync("square.x");
  g_framework.active = 0;
  ShutdownLoader();
  SetCurrentDirectoryA(previous);
  std::system(("rm -rf " + folder).c_str());
  ASSERT_GE(slot, 0);
  Model3* model = GetModel(slot);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->textureCount, 2);
  model->lightFlag = 0;
  MarkLoadedModelsReady();
  PlaceModel(slot, {0, 0, 0});
  UpdateModels();
  DrawScene();
  ReadBack();
  // The file's texture coordinates put the picture upright on the square.
  EXPECT_EQ(At({-1, 1, 0}), (Rgb{255, 0, 0}));
  EXPECT_EQ(At({1, 1, 0}), (Rgb{0, 255, 0}));
  EXPECT_EQ(At({-1, -1, 0}), (Rgb{0, 0, 255}));
  EXPECT_EQ(At({1, -1, 0}), (Rgb{255, 255, 255}));
  EXPECT_EQ(At({2.4f, 0, 0}), (Rgb{128, 128, 128}));
}

}  // namespace
