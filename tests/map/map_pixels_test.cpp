// A loaded map on the engine's own headless device: its placed, textured model is drawn where the
// map's object stands, and nowhere else.
#include <gtest/gtest.h>

#include <filesystem>

#include "../meshes/mesh_test_env.h"
#include "../render/render_fixture.h"
#include "content/effect.h"
#include "content/map3.h"
#include "core/engine_settings.h"
#include "map3_builder.h"
#include "model/animation.h"
#include "model/qzp_format.h"
#include "render/immediate_draw.h"
#include "platform/win/files.h"
#include "render/renderer.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// Draws a loaded map through the real renderer and compares single pixels. The camera looks from z
// = -15 at the origin, and the grey of 64 is what a pixel shows when nothing covers it.
class MapFrame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    // The lock has to exist for every load and free, so TearDown deletes it only after the maps,
    // models and objects are gone.
    InitializeCriticalSection(&g_engineMain.loaderLock);
    SetBackground(64, 64, 64);
    SetCameraEye(0, 0, -15);
    SetCameraTarget(0, 0, 0);
  }
  void TearDown() override {
    // Maps go first, while the models, objects and effect instances they refer to still exist.
    FreeAllMap3();
    ClearEffectInstances();
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    g_engineMain.dataFolder[0] = '\0';
    EngineFrame::TearDown();
  }
  // Gives the colour at a world point in the last frame read back. The projection yields virtual
  // screen units, which are scaled to real pixels before the lookup.
  Rgb At(D3DVECTOR p) {
    D3DVECTOR s;
    ProjectToScreen(&s, p.x, p.y, p.z);
    return Pixel(int(s.x * g_virtualScreenScale.x), int(s.y * g_virtualScreenScale.y));
  }
};

// A white unlit box of half size 1 whose one material samples "red.bmp" beside the model file.
void WriteTexturedBox(const std::string& hostPath) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  ModelMaterial& material = t.Material(0);
  for (float& c : material.colour) c = 255;
  // The material uses texture 1, so the table needs two entries and entry 0 stays unused.
  material.textureIndex = 1;
  material.textureOn = 1;
  t.model->textures.resize(2);
  t.model->textureCount = 2;
  t.model->textures[1].used = 1;
  std::snprintf(t.model->textures[1].file, sizeof t.model->textures[1].file, "%s", "red.bmp");
  // Without light and with a white material, the drawn colour is that of the texture alone.
  t.model->lightFlag = 0;
  t.model->motions.resize(1);
  t.model->motions[0].length = 1;
  t.model->motionCount = 1;
  ASSERT_TRUE(WriteQzpModel(t.model, hostPath.c_str()));
  // The model built here is released once it is on disk, so the one drawn later comes from the
  // file.
  ReleaseModelSlot(t.slot);
  SweepModels();
}

TEST_F(MapFrame, APlacedTexturedModelAppearsWhereItsObjectStands) {
  TempFolder folder;
  folder.MakeFolder("mdl");
  WriteTexturedBox(folder.Host("mdl/box.qzp"));
  BmpSpec red;
  red.width = red.height = 4;
  red.pixels.assign(4 * 4 * 3, 0);
  // Pixels are stored as blue, green, red, so every third byte starting at 2 is the red one.
  for (size_t i = 2; i < red.pixels.size(); i += 3) red.pixels[i] = 255;
  const std::vector<uint8_t> bmp = MakeBmp(red);
  folder.Write("mdl/red.bmp", std::string(bmp.begin(), bmp.end()));
  Map3Spec shape;
  shape.placements = {Placed("mdl", "box.qzp")};
  // Both objects show the same model, so a missing second box can only come from its visible flag
  // and not from a failed load.
  shape.objects = {{0, 1, {3, 1, 0}, {0, 30, 0}, {1, 1, 1}, {}}, {0, 0, {-4, -2, 0}, {}, {1, 1, 1}, {}}};  // the second hidden
  const std::vector<uint8_t> map = BuildMap3(2021000, shape);
  folder.Write("town.map3", std::string(map.begin(), map.end()));
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.Windows().c_str());
  SetCurrentDirectoryA(folder.Windows().c_str());

  const int32_t slot = LoadMap3("town.map3");
  ASSERT_GE(slot, 0);
  const int32_t model = GetMap3(slot)->modelPlacements[0].modelSlot;
  ASSERT_TRUE(IsModelLoaded(model));
  MarkLoadedModelsReady();
  UpdateModels();
  DrawScene();
  ReadBack();
  // The box has half size 1 and is turned by 30 degrees about y, so it reaches about 1.37 to each
  // side of x = 3, from 1.63 to 4.37. The origin therefore has to stay background.
  EXPECT_TRUE(Near(At({3, 1, 0}), Rgb{255, 0, 0}, 8)) << At({3, 1, 0});
  EXPECT_TRUE(Near(At({0, 0, 0}), Rgb{64, 64, 64}, 2)) << At({0, 0, 0});
  EXPECT_TRUE(Near(At({-4, -2, 0}), Rgb{64, 64, 64}, 2)) << At({-4, -2, 0});  // not visible
  // Freed, the map leaves the scene empty.
  FreeMap3(slot);
  // At reads the copy made by ReadBack, so a new frame must be drawn and read back before the
  // pixel can change.
  UpdateModels();
  DrawScene();
  ReadBack();
  EXPECT_TRUE(Near(At({3, 1, 0}), Rgb{64, 64, 64}, 2)) << At({3, 1, 0});
}

}  // namespace
