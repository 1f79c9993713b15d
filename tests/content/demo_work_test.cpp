// The demo work from tools/make_demo_work, played through the player's entry and loop steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/device_framework.h"
#include "app/player.h"
#include "content/obj2.h"
#include "core/engine_records.h"
#include "model/animation.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "qza_builder.h"
#include "render/renderer.h"
#include "render_fixture.h"

namespace {

// The pictures of the work as textures: qzi decoded here (B, G, R, A rows from the top), BMP only
// sized and filled with grey, since image files do not load as textures on every build.
IDirect3DTexture9* TextureFromFile(const std::string& hostPath, int* w, int* h) {
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  const bool bmp = bytes.size() > 26 && bytes[0] == 'B' && bytes[1] == 'M';
  int32_t header[2] = {0, 0};
  if (bytes.size() < 16) return nullptr;
  std::memcpy(header, bytes.data() + (bmp ? 18 : 8), 8);
  *w = header[0];
  *h = header[1];
  if (*w <= 0 || *h <= 0 || *w > 512 || *h > 512) return nullptr;
  if (!bmp && bytes.size() < 16 + static_cast<size_t>(*w) * *h * 4) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (g_framework.device->CreateTexture(*w, *h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
    return nullptr;
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < *h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
    if (bmp) std::memset(row, 0x80, static_cast<size_t>(*w) * 4);
    else std::memcpy(row, bytes.data() + 16 + static_cast<size_t>(y) * *w * 4, static_cast<size_t>(*w) * 4);
  }
  texture->UnlockRect(0);
  return texture;
}

class DemoWork : public EngineFrame {
 protected:
  void TearDown() override {
    Obj2_FreeAll();
    g_player.playMode = kPlayNothing;
    EngineFrame::TearDown();
  }
};

TEST_F(DemoWork, TheFigureLoadsAnimatesAndChangesTheScreen) {
  QzaFolder folder;
  std::string command = std::string("'") + QZ_MAKE_DEMO_WORK + "' '" + folder.host() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Obj2_FreeAll();
  ScriptedMessageBoxes boxes;

  char previous[512] = "";
  GetCurrentDirectoryA(sizeof previous, previous);
  char dataFolder[256];
  std::memcpy(dataFolder, g_engineMain.dataFolder, sizeof dataFolder);
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.windows());
  ASSERT_TRUE(SetCurrentDirectoryA(folder.windows()));
  ChooseEntryFile();
  SetCurrentDirectoryA(previous);
  std::memcpy(g_engineMain.dataFolder, dataFolder, sizeof dataFolder);
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_EQ(Obj2_Count(), 1);
  Obj2* figure = Obj2_Get(0);
  EXPECT_EQ(figure->version, kQzaCurrentVersion);
  EXPECT_EQ(figure->textureCount, 4);
  EXPECT_EQ(figure->partCount, 8);
  EXPECT_EQ(figure->motions.size(), 2u);
  EXPECT_EQ(figure->parent[4], 2);  // a hand on an arm on the body

  Obj2Resources* resources = Obj2_GetResources(0);
  for (int32_t t = 0; t < figure->textureCount; ++t) {
    std::string relative = figure->textureNames[t];
    for (char& c : relative)
      if (c == '\\') c = '/';
    int w = 0, h = 0;
    IDirect3DTexture9* texture = TextureFromFile(folder.host() + "/" + relative, &w, &h);
    ASSERT_NE(texture, nullptr) << relative;
    resources->textures[t] = texture;
    resources->entries[t]->width = w;
    resources->entries[t]->height = h;
  }

  SetBackground(0, 0, 0);
  auto frame = [&](int steps) {
    for (int i = 0; i < steps; ++i) AdvanceAnimations();
    Obj2_ApplyMotionAll();
    DrawScene();
    ReadBack();
    return pixels;
  };
  std::vector<uint8_t> at150 = frame(150);
  int black = Ink({0, 0, 0}, 0).count;
  EXPECT_GT(black, 0);
  EXPECT_LT(black, width * height);  // not uniform
  std::vector<uint8_t> at300 = frame(150);
  EXPECT_NE(at150, at300);
  EXPECT_EQ(figure->frame, 300 % 120);
}

}  // namespace
