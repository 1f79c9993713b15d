// Pixel tables: a loaded texture's pixels at the size of its image, packed A, B, G, R; the scene's
// 256 tables built from models and 2D bone models, the 2D objects' own table, and their look-ups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/bone2d_model.h"
#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/win/threads.h"
#include "render/pixel_tables.h"
#include "render/texture_loader.h"
#include "tests/platform_d3d/d3d_test_fixture.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// Pixel (x, y) of the test images: B = x, G = y, R = x >> 8 | 0x40, A = 0x80 | y >> 8.
uint32_t ImagePixel(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(0x80 | (y >> 8)) << 24) | (static_cast<uint32_t>(x & 0xFF) << 16) |
         (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>(0x40 | (x >> 8));
}

class PixelTableTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_framework.device = device;
    InitializeCriticalSection(&g_engineMain.loaderLock);
    SetColourKey(0, 0, 0, 255);
  }
  void TearDown() override {
    FreePixelTables();
    DestroyAllModels();
    Bone2D_FreeAll();
    Obj2_FreeAll();
    for (IDirect3DTexture9* t : made)
      if (t) t->Release();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    g_framework.device = nullptr;
    DeviceTest::TearDown();
  }

  // A w x h image loaded as the engine loads a qzi picture (stretched into the rounded texture);
  // the caller gets one reference of its own.
  IDirect3DTexture9* Load(int32_t w, int32_t h) {
    Bytes f;
    f.u32(0).u32(0).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = ImagePixel(x, y);  // B, G, R, A in the file
        f.u8(p >> 16 & 0xFF).u8(p >> 8 & 0xFF).u8(p & 0xFF).u8(p >> 24);
      }
    folder.Write("image.qzi", std::string(f.b.begin(), f.b.end()));
    IDirect3DTexture9* texture = nullptr;
    ImageInfo info{};
    EXPECT_TRUE(LoadTexture(&texture, (folder.Windows() + "\\image.qzi").c_str(), &info));
    made.push_back(texture);
    if (texture) texture->AddRef();
    return texture;
  }

  static void ExpectImage(const PixelTable* table, int32_t w, int32_t h) {
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->width, w);
    ASSERT_EQ(table->height, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(static_cast<uint32_t>(table->values()[y * w + x]), ImagePixel(x, y)) << x << ", " << y;
  }

  TempFolder folder;
  std::vector<IDirect3DTexture9*> made;
};

TEST_F(PixelTableTest, EveryEntryOfTheImageSizeIsWrittenFromTheStretchedTexture) {
  IDirect3DTexture9* texture = Load(300, 200);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  ASSERT_EQ(desc.Width, 512u);
  ASSERT_EQ(desc.Height, 256u);
  PixelTable* table = BuildPixelTable(texture, 300, 200);
  ExpectImage(table, 300, 200);  // every pixel has alpha 0x80 or more, so none is left 0
  std::free(table);
  // Smaller and larger than the texture, and sizes that build nothing.
  table = BuildPixelTable(texture, 1, 1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(table->values()[0]), ImagePixel(299, 199));  // the last texel wins
  std::free(table);
  table = BuildPixelTable(texture, 1024, 2);
  ASSERT_NE(table, nullptr);
  // Table row 0 takes texture rows 0 to 127; the last of them came from image row 99.
  EXPECT_EQ(static_cast<uint32_t>(table->values()[2]), ImagePixel(0, 99));
  EXPECT_EQ(table->values()[1], 0);                                          // no texel maps to odd columns
  std::free(table);
  for (auto size : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}, std::pair{1 << 20, 1}})
    EXPECT_EQ(BuildPixelTable(texture, size.first, size.second), nullptr) << size.first << " x " << size.second;
  EXPECT_EQ(BuildPixelTable(nullptr, 4, 4), nullptr);
  texture->Release();
}

TEST_F(PixelTableTest, ModelTablesFollowTheirTextureEntriesAndLookUpsOutsideGiveZero) {
  const int32_t slot = AllocModelSlot();
  Model3* model = GetModel(slot);
  ModelRuntime* runtime = GetModelRuntime(slot);
  model->textures.resize(5);
  model->textureCount = 5;
  runtime->textures.assign(5, nullptr);
  struct Entry {
    int32_t used, width, height;
    bool texture;
  };
  const Entry entries[] = {{0, 0, 0, false}, {1, 300, 200, true}, {0, 3, 5, true}, {1, 0, 200, true}, {1, 8, 8, false}};
  for (int i = 0; i < 5; ++i) {
    model->textures[i].used = entries[i].used;
    model->textures[i].width = entries[i].width;
    model->textures[i].height = entries[i].height;
    if (entries[i].texture) runtime->textures[i] = Load(300, 200);
  }
  BuildModelPixelTables(slot);
  ExpectImage(GetPixelTable(1), 300, 200);
  for (int i : {0, 2, 3, 4, 5, 255}) EXPECT_EQ(GetPixelTable(i), nullptr) << i;  // unused, size 0, no texture
  EXPECT_EQ(static_cast<uint32_t>(GetPixelTableValue(1, 301)), ImagePixel(1, 1));
  EXPECT_EQ(GetBone2DPixelTableValue(1, 301), GetPixelTableValue(1, 301));
  for (auto at : {std::pair{1, -1}, std::pair{1, 300 * 200}, std::pair{0, 0}, std::pair{-1, 0}, std::pair{256, 0}})
    EXPECT_EQ(GetPixelTableValue(at.first, at.second), 0) << at.first << ", " << at.second;

  // A rebuild frees the previous tables (LeakSanitizer) and follows the entries as they are now.
  model->textures[1].width = 30;
  model->textures[1].height = 20;
  BuildModelPixelTables(slot);
  ASSERT_NE(GetPixelTable(1), nullptr);
  EXPECT_EQ(GetPixelTable(1)->width, 30);
  EXPECT_EQ(GetPixelTable(1)->height, 20);
  // No model in the slot: the tables stay as they were.
  BuildModelPixelTables(slot + 1);
  BuildModelPixelTables(-1);
  EXPECT_NE(GetPixelTable(1), nullptr);
}

TEST_F(PixelTableTest, TwoDimensionalBoneModelsShareTheSceneTables) {
  const int32_t slot = 3;
  Bone2DModel* model = Bone2D_NewInSlot(slot);
  ASSERT_NE(model, nullptr);
  model->textures[0] = {1, "a.qzi", 3, 5};
  model->textures[7] = {1, "b.qzi", 300, 200};
  model->textures[9] = {1, "c.qzi", 4, 4};  // no texture loaded
  g_bone2D.textures[slot][0] = Load(3, 5);
  g_bone2D.textures[slot][7] = Load(300, 200);
  // A model's table left in entry 9 is freed by the 2D bone model's build.
  const int32_t modelSlot = AllocModelSlot();
  Model3* other = GetModel(modelSlot);
  other->textures.assign(10, TextureEntry{});
  other->textureCount = 10;
  other->textures[9].used = 1;
  other->textures[9].width = other->textures[9].height = 2;
  GetModelRuntime(modelSlot)->textures.assign(10, nullptr);
  GetModelRuntime(modelSlot)->textures[9] = Load(2, 2);
  BuildModelPixelTables(modelSlot);
  ASSERT_NE(GetPixelTable(9), nullptr);

  BuildBone2DPixelTables(slot);
  ExpectImage(GetPixelTable(0), 3, 5);
  ExpectImage(GetPixelTable(7), 300, 200);
  EXPECT_EQ(GetPixelTable(9), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(GetBone2DPixelTableValue(0, 14)), ImagePixel(2, 4));
  BuildBone2DPixelTables(slot + 1);  // an empty slot changes nothing
  EXPECT_NE(GetPixelTable(0), nullptr);
}

TEST_F(PixelTableTest, TheTwoDimensionalObjectTableIsItsOwn) {
  const int32_t id = Obj2_Create();
  Obj2Resources* resources = Obj2_GetResources(id);
  ASSERT_NE(resources, nullptr);
  resources->entries[4] = std::make_unique<Obj2TextureEntry>();
  resources->entries[4]->width = 300;
  resources->entries[4]->height = 200;
  resources->textures[4] = Load(300, 200);
  resources->entries[5] = std::make_unique<Obj2TextureEntry>();
  resources->entries[5]->width = -3;
  resources->textures[5] = Load(2, 2);
  EXPECT_EQ(GetObj2PixelTableValue(0), 0);  // none built yet

  BuildObj2PixelTable(id, 4);
  ExpectImage(GetObj2PixelTable(), 300, 200);
  EXPECT_EQ(GetPixelTable(4), nullptr);  // the scene tables are not touched
  EXPECT_EQ(static_cast<uint32_t>(GetObj2PixelTableValue(300 * 199 + 299)), ImagePixel(299, 199));
  EXPECT_EQ(GetObj2PixelTableValue(300 * 200), 0);
  EXPECT_EQ(GetObj2PixelTableValue(-1), 0);
  // Another t, a missing texture or object: nothing changes.
  for (auto call : {std::pair{id, -1}, std::pair{id, 32}, std::pair{id, 6}, std::pair{id + 1, 4}}) {
    BuildObj2PixelTable(call.first, call.second);
    EXPECT_NE(GetObj2PixelTable(), nullptr) << call.first << ", " << call.second;
  }
  BuildObj2PixelTable(id, 4);  // the rebuild frees the previous table (LeakSanitizer)
  EXPECT_NE(GetObj2PixelTable(), nullptr);
  BuildObj2PixelTable(id, 5);  // an entry of negative width: the old table is freed, none is built
  EXPECT_EQ(GetObj2PixelTable(), nullptr);
  EXPECT_EQ(GetObj2PixelTableValue(0), 0);
}

}  // namespace
