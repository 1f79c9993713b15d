// A textured .mqo quad loaded on the loader thread (LoadModelSync) and drawn by the engine's
// headless device: the quad shows its texture, found in the folder of the load (the model's folder
// field, not the models/ folder of its name), where the camera puts it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../platform_d3dx_texture/image_fixtures.h"
#include "model/animation.h"
#include "model/lib_data_loader.h"
#include "model_frame.h"
#include "platform/win/files.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// An 8 x 8 picture: red top left, green top right, blue bottom left, white bottom right.
std::string QuadrantBmp() {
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
  const std::vector<uint8_t> bytes = MakeBmp(bmp);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ModelFrame, AMqoQuadLoadedOnTheLoaderThreadShowsItsTexture) {
  char pattern[] = "/tmp/qz_mqopixels_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  ASSERT_EQ(mkdir((folder + "/models").c_str(), 0700), 0);
  Write(folder + "/bricks.bmp", QuadrantBmp());
  Write(folder + "/models/quad.mqo",
        "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n"
        "Material 1 {\r\n\t\"bricks\" col(1.000 1.000 1.000 1.000) dif(0.800) tex(\"D:\\work\\bricks.bmp\")\r\n}\r\n"
        "Object \"quad\" {\r\n\tvertex 4 {\r\n\t\t-20 -20 0\r\n\t\t-20 20 0\r\n\t\t20 20 0\r\n\t\t20 -20 0\r\n\t}\r\n"
        "\tface 1 {\r\n\t\t4 V(0 1 2 3) M(0) UV(0 1 0 0 1 0 1 1)\r\n\t}\r\n}\r\nEof\r\n");
  char previous[512];
  GetCurrentDirectoryA(sizeof previous, previous);
  std::string windows = folder;
  for (char& c : windows)
    if (c == '/') c = '\\';
  ASSERT_TRUE(SetCurrentDirectoryA(windows.c_str()));
  StartLoader();
  g_framework.active = 1;
  const int32_t slot = LoadModelSync("models\\quad.mqo");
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
  EXPECT_EQ(At({-1, 1, 0}), (Rgb{255, 0, 0}));
  EXPECT_EQ(At({1, 1, 0}), (Rgb{0, 255, 0}));
  EXPECT_EQ(At({-1, -1, 0}), (Rgb{0, 0, 255}));
  EXPECT_EQ(At({1, -1, 0}), (Rgb{255, 255, 255}));
  EXPECT_EQ(At({2.4f, 0, 0}), (Rgb{128, 128, 128}));
}

}  // namespace
