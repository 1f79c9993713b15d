// Effects on the engine's own headless device: a frame drawn by DrawScene shows screen sprites at
// their interpolated place in their blend mode, particles, world model parts at the instance's
// place and Obj2 parts about the projected instance point.
#include <gtest/gtest.h>

#include <memory>

#include "../meshes/mesh_test_env.h"
#include "../render/render_fixture.h"
#include "content/obj2.h"
#include "core/engine_settings.h"
#include "model/animation.h"
#include "effect_test_env.h"
#include "qze_builder.h"
#include "tests/platform_win_files/temp_folder.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"
#include "render/scene_light.h"
#include "play/movie.h"

namespace {

class EffectFrame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
    EmptyEffectStores();
    Obj2_FreeAll();
    SetBackground(64, 64, 64);
    SetCameraEye(0, 0, -15);
    SetCameraTarget(0, 0, 0);
  }
  void TearDown() override {
    EmptyEffectStores();
    Obj2_FreeAll();
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    g_engineScene.cameraEye = {0, 0, -15};
    EngineFrame::TearDown();
  }
  IDirect3DTexture9* Solid(int w, int h, D3DCOLOR colour) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(g_framework.device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture->UnlockRect(0);
    return texture;
  }
  // A picture in the store, as an effect's texture list names it once loaded.
  int32_t Picture(int w, int h, D3DCOLOR colour) {
    const int32_t index = NewPicture();
    PictureRecord* record = GetPictureRecord(index);
    record->texture = Solid(w, h, colour);
    record->info.Width = static_cast<UINT>(w);
    record->info.Height = static_cast<UINT>(h);
    return index;
  }
  static void UsePicture(int32_t data, int32_t picture) {
    GetEffectData(data)->textures.push_back(EffectResourceEntry{"", "", picture});
  }
  static int Sx(float x) { return FirstPixelAt(x * g_virtualScreenScale.x); }
  static int Sy(float y) { return FirstPixelAt(y * g_virtualScreenScale.y); }
  Rgb AtVirtual(float x, float y) { return Pixel(int(x * g_virtualScreenScale.x), int(y * g_virtualScreenScale.y)); }
  void Frame() {
    Obj2_ApplyMotionAll();
    DrawScene();
    ReadBack();
  }
};

TEST_F(EffectFrame, AScreenSpriteIsDrawnAtItsInterpolatedPlaceInItsBlend) {
  EffectKey from = KeyAt(0, 100, 100);
  EffectKey to = KeyAt(60, 300, 100);
  for (EffectKey* k : {&from, &to}) {
    k->blend = kBlendAdd;
    k->colour[1] = k->colour[2] = 0;
  }
  const int32_t data = MakeEffect(120, {kEffectPartPicture}, {from, to});
  UsePicture(data, Picture(32, 32, 0xFFFFFFFFu));
  const int32_t instance = StartEffect(data, kEffectInstanceScreen, 0, 200);
  for (int i = 0; i < 30; ++i) AdvanceEffectInstances(1.0f);
  Frame();
  // Halfway along the curve, (200, 100), plus the instance's (0, 200); red added to the grey.
  const Rgb added{255, 64, 64};
  EXPECT_TRUE(Near(AtVirtual(200, 300), added, 3)) << AtVirtual(200, 300);
  const InkBox box = Ink(added, 3);
  EXPECT_EQ(box.left, Sx(184));
  EXPECT_EQ(box.right, Sx(216));
  EXPECT_EQ(box.top, Sy(284));
  EXPECT_EQ(box.bottom, Sy(316));
  // In the alpha blend the grey is covered.
  GetEffectData(data)->parts[0].keys[0].blend = kBlendAlpha;
  GetEffectData(data)->parts[0].keys[1].blend = kBlendAlpha;
  Frame();
  EXPECT_TRUE(Near(AtVirtual(200, 300), Rgb{255, 0, 0}, 3)) << AtVirtual(200, 300);
  // Past the effect's length nothing shows.
  GetEffectInstance(instance)->frame = 120;
  Frame();
  EXPECT_EQ(Ink({64, 64, 64}, 2).count, width * height);
}

TEST_F(EffectFrame, ParticlesAreDrawnFromTheUpdateAfterTheirSpawn) {
  EffectKey key = KeyAt(0);
  key.emitInterval = 1;
  key.emitCount = 1;
  key.particleChannels[kParticlePosition].startVelocity[0] = 40;
  key.colour[0] = key.colour[2] = 0;
  const int32_t data = MakeEffect(600, {kEffectPartEmitter}, {key});
  UsePicture(data, Picture(16, 16, 0xFFFFFFFFu));
  StartEffect(data, kEffectInstanceScreen, 600, 360);
  UpdateEffectParticles(1.0f);  // spawned at (600, 360), not yet counted
  Frame();
  EXPECT_EQ(Ink({0, 255, 0}, 3).count, 0);
  UpdateEffectParticles(1.0f);  // moved to (640, 360); a second one spawned
  Frame();
  const InkBox box = Ink({0, 255, 0}, 3);
  EXPECT_EQ(box.left, Sx(632));
  EXPECT_EQ(box.right, Sx(648));
  EXPECT_EQ(box.top, Sy(352));
  EXPECT_EQ(box.bottom, Sy(368));
}

TEST_F(EffectFrame, AlphaDrivenBelowZeroDrawsNothing) {
  EffectKey key = KeyAt(0);
  key.emitInterval = 1;
  key.emitCount = 1;
  key.particleChannels[kParticleColour].startVelocity[3] = -300;  // 255 - 300 = -45 after one update
  const int32_t data = MakeEffect(600, {kEffectPartEmitter}, {key});
  UsePicture(data, Picture(16, 16, 0xFFFFFFFFu));
  StartEffect(data, kEffectInstanceScreen, 640, 360);
  UpdateEffectParticles(1.0f);
  GetEffectData(data)->parts[0].keys[0].on = 0;
  UpdateEffectParticles(1.0f);
  ASSERT_EQ(GetEffectParticleList().count, 1);
  Frame();
  EXPECT_EQ(Ink({64, 64, 64}, 2).count, width * height);  // -45 would have wrapped to an alpha of 211
  EXPECT_EQ(GetEffectParticleList().particles[0].quantities[kParticleColour].value[3], 0.0f);
}

TEST_F(EffectFrame, AWorldModelPartStandsAtTheInstancePosition) {
  TestModel t;
  t.SetMaterials(1);
  t.AddBox(1);
  const float red[4] = {255, 0, 0, 255};
  std::memcpy(t.Material(0).colour, red, sizeof red);
  t.model->lightFlag = 0;
  t.model->motions.resize(1);
  t.model->motions[0].length = 1;
  t.Activate(3);
  EffectKey key = KeyAt(0);
  key.modelIndex = 0;
  const int32_t data = MakeEffect(600, {kEffectPartModel}, {key});
  GetEffectData(data)->models.push_back(EffectResourceEntry{"", "", t.slot});
  StartEffect(data, kEffectInstanceWorld, 3, 1, 0);
  UpdateModels();
  Frame();
  auto projected = [&](D3DVECTOR p) {
    D3DVECTOR s;
    ProjectToScreen(&s, p.x, p.y, p.z);
    return AtVirtual(s.x, s.y);
  };
  EXPECT_TRUE(Near(projected({3, 1, 0}), Rgb{255, 0, 0}, 8)) << projected({3, 1, 0});
  EXPECT_TRUE(Near(projected({0, 0, 0}), Rgb{64, 64, 64}, 2)) << projected({0, 0, 0});
  // Its object is no movie member: while a movie plays it is culled.
  g_moviePlayState = kMoviePlaying;
  Frame();
  g_moviePlayState = kMovieNone;
  EXPECT_TRUE(Near(projected({3, 1, 0}), Rgb{64, 64, 64}, 2)) << projected({3, 1, 0});
  Frame();
  EXPECT_TRUE(Near(projected({3, 1, 0}), Rgb{255, 0, 0}, 8)) << projected({3, 1, 0});
  // With its key off, the model is hidden for the frame.
  GetEffectData(data)->parts[0].keys[0].on = 0;
  Frame();
  EXPECT_TRUE(Near(projected({3, 1, 0}), Rgb{64, 64, 64}, 2)) << projected({3, 1, 0});
}

TEST_F(EffectFrame, WorldParticlesAreDrawnAboutTheProjectedPointAndNotBehindTheCamera) {
  EffectKey key = KeyAt(0, 100, 50);
  key.emitInterval = 1;
  key.emitCount = 1;
  key.colour[0] = key.colour[2] = 0;
  const int32_t data = MakeEffect(600, {kEffectPartEmitter}, {key});
  UsePicture(data, Picture(16, 16, 0xFFFFFFFFu));
  const int32_t instance = StartEffect(data, kEffectInstanceWorld, 3, 1, 0);
  UpdateEffectParticles(1.0f);
  UpdateEffectParticles(1.0f);  // the first is counted now, still where it started
  Frame();
  // It starts at the part's place plus the instance position, (103, 51), and is drawn that far
  // from the point onto which the instance position maps.
  D3DVECTOR s;
  ProjectToScreen(&s, 3, 1, 0);
  const float x = 103.0f + static_cast<float>(static_cast<int32_t>(s.x));
  const float y = 51.0f + static_cast<float>(static_cast<int32_t>(s.y));
  const InkBox box = Ink({0, 255, 0}, 3);
  EXPECT_EQ(box.left, Sx(x - 8));
  EXPECT_EQ(box.right, Sx(x + 8));
  EXPECT_EQ(box.top, Sy(y - 8));
  EXPECT_EQ(box.bottom, Sy(y + 8));
  // An instance behind the camera draws none of its particles.
  GetEffectInstance(instance)->position[2] = -30;
  Frame();
  EXPECT_EQ(Ink({0, 255, 0}, 3).count, 0);
  EXPECT_EQ(GetEffectParticleList().count, 1);
}

TEST_F(EffectFrame, AnObj2PartIsPlacedAboutTheProjectedPointOrOnTheScreen) {
  struct Case {
    int32_t kind;
    float x, y;     // instance position
    float left, top;  // where the object's 16 x 16 picture lands
  } cases[] = {
      {kEffectInstanceWorld, 0, 0, 640 - 32 + 5, 360 - 32 + 7},  // the part offset, 32 up and left of the origin's point
      {kEffectInstanceScreen, 100, 50, 100 + 10 + 5, 50 + 20 + 7},  // the part's place plus the instance's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EmptyEffectStores();
    Obj2_FreeAll();
    const int32_t id = Obj2_Create();
    Obj2* object = Obj2_Get(id);
    object->textureCount = 1;
    Obj2Resources* resources = Obj2_GetResources(id);
    resources->textures[0] = Solid(16, 16, 0xFF0000FFu);
    resources->entries[0] = std::make_unique<Obj2TextureEntry>();
    resources->entries[0]->width = resources->entries[0]->height = 16;
    const int32_t data = MakeEffect(600, {kEffectPartObj2}, {KeyAt(0, 10, 20)});
    EffectPart& part = GetEffectData(data)->parts[0];
    part.resourceId = id;
    part.partOffset[0] = 5;
    part.partOffset[1] = 7;
    StartEffect(data, c.kind, c.x, c.y, 0);
    Frame();  // the ordinary 2D object pass draws the object once more, before the effect hides it
    Frame();
    const InkBox box = Ink({0, 0, 255}, 3);
    EXPECT_EQ(box.left, Sx(c.left));
    EXPECT_EQ(box.top, Sy(c.top));
    EXPECT_EQ(box.right, Sx(c.left + 16));
    EXPECT_EQ(Obj2_Get(id)->visible, 0);  // hidden from the ordinary 2D object pass
  }
}

// A file that names pictures and a model of the data folder: what exists loads, through the picture
// store and the model loader, and the model part's object shows the loaded model.
TEST_F(EffectFrame, ALoadedEffectTakesItsPicturesAndModelsFromTheDataFolder) {
  TempFolder folder;
  folder.MakeFolder("pics");
  std::filesystem::copy_file(QZ_TESTDATA "/pngsuite/basn6a08.png", folder.Host("pics/basn6a08.png"));
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  folder.Write("models/ball.qzp", std::string(model.begin(), model.end()));
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.Windows().c_str());
  ByteBuilder b = QzeHeader(2009110);
  b.I32(60);
  b.I32(2).Text("pics").Text("basn6a08.png").Text("pics").Text("missing.png");
  b.I32(2).Text("models").Text("ball.qzp").Text("models").Text("missing.qzp");
  EffectKey key = KeyAt(0);
  key.modelIndex = 0;
  b.I32(1).Text("ball").I32(kEffectPartModel).Text("").Text("").I32(1);
  PutKey(b, 2009110, key);
  b.F32(0).F32(0).F32(0);
  folder.Write("ball.qze", std::string(b.bytes.begin(), b.bytes.end()));
  const int32_t data = QZE_Load(folder.Windows().c_str(), "ball.qze");
  g_engineMain.dataFolder[0] = '\0';
  ASSERT_GE(data, 0);
  const EffectData* effect = GetEffectData(data);
  ASSERT_EQ(effect->textures.size(), 2u);
  ASSERT_GE(effect->textures[0].resourceId, 0);
  EXPECT_NE(GetPictureRecord(effect->textures[0].resourceId)->texture, nullptr);
  EXPECT_EQ(GetPictureRecord(effect->textures[0].resourceId)->info.Width, 32u);
  EXPECT_EQ(effect->textures[1].resourceId, -1);
  ASSERT_EQ(effect->models.size(), 2u);
  const int32_t slot = effect->models[0].resourceId;
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(IsModelLoaded(slot));
  EXPECT_GT(GetModel(slot)->positionCount, 0);
  EXPECT_EQ(effect->models[1].resourceId, -1);
  const int32_t instance = StartEffect(data, kEffectInstanceWorld, 2, 0, 0);
  const CHARA_OBJECT* object = Chara_Get(GetEffectInstance(instance)->partStates[0].resourceId);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->modelSlot, slot);
}

}  // namespace
