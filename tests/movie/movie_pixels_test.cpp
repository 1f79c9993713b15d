// A movie played end to end on the headless device: a picture track, a model in front of a camera
// track and a caption, each found by pixel probes where its keys put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/player.h"
#include "content/bone2d.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/animation.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/threads.h"
#include "play/animation_step.h"
#include "play/movie.h"
#include "qzv_builder.h"
#include "render/renderer.h"
#include "render_fixture.h"
#include "tests/effect/effect_test_env.h"
#include "tests/effect/qze_builder.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// qzi: two skipped int32, width, height, then B, G, R, A from the top row.
std::string SolidQzi(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  QzvBytes q;
  q.I32(0).I32(0).I32(w).I32(h);
  for (int i = 0; i < w * h; ++i) q.bytes.insert(q.bytes.end(), {b, g, r, 255});
  return std::string(q.bytes.begin(), q.bytes.end());
}

// A key of 17 floats: position, rotation 0, extra 0, scale 1, colour 255.
QzvBytes& PlacedKey(QzvBytes& b, float x, float y, float z) {
  return b.Floats({x, y, z, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255, 255, 255, 255});
}

// A square of edge 4 in the z = 0 plane facing -z, one green double-sided material.
void WriteSquareModel(const std::string& path) {
  Model3* m = GetModel(AllocModelSlot());
  SizeMaterials(m, 1);
  m->materialCount = 1;
  m->materials[0].colour[0] = 0;
  m->materials[0].colour[2] = 0;
  m->materials[0].doubleSided = 1;
  ModelFace face{};
  face.cornerCount = 4;
  face.normal = {0, 0, -1};
  const D3DVECTOR corners[4] = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
  for (int k = 0; k < 4; ++k) {
    m->positions.push_back(corners[k]);
    m->normals.push_back({0, 0, -1});
    m->colours.push_back({255, 255, 255, 255});
    m->uvs.push_back({0, 0});
    m->skin.push_back({0, 0, 0, 0});
    face.corners[k] = {k, k, k, k, 0};
  }
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = 4;
  m->faces.push_back(face);
  m->faceCount = 1;
  ASSERT_TRUE(WriteQzpModel(m, path.c_str()));
}

class MoviePixels : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder_.Windows().c_str());
  }
  void TearDown() override {
    MovieUnload();
    g_moviePlayState = kMovieNone;
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    EngineFrame::TearDown();
  }
  // One pass of the main loop: the update steps, the model update and the frame, read back.
  void Frame(int steps) {
    MarkLoadedModelsReady();
    for (int i = 0; i < steps; ++i) {
      PlayerStep();
      AdvanceAnimations();
    }
    Bone2D_Update();
    UpdateModels();
    DrawScene();
    ReadBack();
  }
  // The movie as the data folder's Movie.QZV, started as the player starts its entry file.
  void PlayEntryMovie(const QzvBytes& movie) {
    folder_.Write("Movie.QZV", std::string(movie.bytes.begin(), movie.bytes.end()));
    SetCurrentHostFolder(folder_.Host());
    ChooseEntryFile();
  }
  int Count(int left, int top, int right, int bottom, bool (*match)(Rgb)) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += match(Pixel(x, y)) ? 1 : 0;
    return n;
  }
  TempFolder folder_;
};

bool Red(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool Green(Rgb c) { return c.g > 60 && c.g > c.r + 30 && c.g > c.b + 30; }
bool White(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }

TEST_F(MoviePixels, PictureModelAndCaptionShowWhereTheirKeysSay) {
  WriteSquareModel(folder_.Windows() + "\\sq.qzp");
  DestroyAllModels();
  folder_.Write("red.qzi", SolidQzi(40, 40, 255, 0, 0));
  // The picture moves from x 200 to x 600 over frames 0..100 at y 150; the model sits at the
  // origin, seen from a camera that moves from the left of it (x -3) to straight in front (x 0).
  QzvBytes b;
  b.Header(2010000, 200, 4);
  b.Track("pic", 2, 0);
  b.KeyHead(true, 0, 1, 0).Floats({200, 150, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255, 255, 255, 255});
  b.KeyHead(true, 100, 1, 0).Floats({600, 150, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255, 255, 255, 255});
  b.Track("model", 1, 4).KeyHead(true, 0, 1, 0).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255, 255, 255, 255});
  b.Track("camera", 2, 5);
  b.KeyHead(true, 0, 1, 0).Floats({-3, 0, -10, -3, 0, 0});
  b.KeyHead(true, 100, 1, 0).Floats({0, 0, -10, 0, 0, 0});
  b.Track("caption", 2, 9).KeyHead(true, 0, 1, 0).KeyHead(true, 50, 1, 1);
  b.Text("").Text("red.qzi").Text("").I32(0);
  b.Text("").Text("sq.qzp").Text("").I32(0);
  b.I32(0).I32(0).I32(2).Text("CAPTION").I32(0).Text("").U8(0).U8(0).I32(100);
  PlayEntryMovie(b);
  ASSERT_TRUE(MovieIsLoaded());
  ASSERT_GE(GetMovieTrack(0)->resourceId, 0);
  ASSERT_GE(GetMovieTrack(1)->modelSlot, 0);

  // Pictures are placed in window pixels, captions in virtual-screen units.
  const float sy = static_cast<float>(height) / 720;
  Frame(1);  // frame 0: the picture at x 200, the camera at x -3 (the model to the right)
  EXPECT_GT(Count(185, 135, 215, 165, Red), 800);
  EXPECT_EQ(Count(580, 130, 620, 170, Red), 0);
  const int cx = width / 2, cy = height / 2;
  EXPECT_GT(Count(cx + 100, cy - 40, cx + 300, cy + 40, Green), 1000);
  EXPECT_EQ(Count(cx - width / 4, cy - 40, cx - 60, cy + 40, Green), 0);
  EXPECT_EQ(Count(0, static_cast<int>(600 * sy), width, height, White), 0);  // caption 0 is empty

  Frame(100);  // frame 100: the picture at x 600, the camera in front (the model at the centre)
  EXPECT_GT(Count(585, 135, 615, 165, Red), 800);
  EXPECT_EQ(Count(185, 135, 215, 165, Red), 0);
  EXPECT_TRUE(Green(Pixel(cx, cy)));
  EXPECT_TRUE(Green(Pixel(cx - 20, cy)));
  // The caption "CAPTION" (7 bytes) at x (64 - 7) x 10 = 570, y 640 of the virtual screen.
  const int top = static_cast<int>(640 * sy);
  const int left = static_cast<int>(570 * static_cast<float>(width) / 1280);
  EXPECT_GT(Count(left, top, left + width / 8, top + height / 20, White), 20);
  EXPECT_EQ(Count(0, top, left - 4, height, White), 0);
}

TEST_F(MoviePixels, AScreenEffectsModelPartMovesNoObjectOfTheScene) {
  // The model track's object is scene object 0, at the origin in front of the camera. The screen
  // effect, started at frame 0, has a model part 5 units to the left; its trigger gives the part
  // a state and no object, so the state names object 0 without owning it.
  folder_.MakeFolder("models");
  WriteSquareModel(folder_.Windows() + "\\sq.qzp");
  WriteSquareModel(folder_.Windows() + "\\models\\sq.qzp");
  DestroyAllModels();
  EffectKey part = KeyAt(0, -5, 0, 0);
  part.modelIndex = 0;
  const std::vector<uint8_t> effect = BuildModelPartQze(600, "models", "sq.qzp", {part});
  folder_.Write("m.QZE", std::string(effect.begin(), effect.end()));
  QzvBytes b;
  b.Header(2010000, 200, 3);
  PlacedKey(b.Track("model", 1, 4).KeyHead(true, 0, 1, 0), 0, 0, 0);
  b.Track("camera", 1, 5).KeyHead(true, 0, 1, 0).Floats({0, 0, -10, 0, 0, 0});
  PlacedKey(b.Track("fx", 1, 10).KeyHead(true, 0, 1, 0), 0, 0, 0);
  b.Text("").Text("sq.qzp").Text("").I32(0);
  b.Text("").Text("m.QZE").Text("").I32(0);
  b.I32(0).I32(0).I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
  PlayEntryMovie(b);
  ASSERT_TRUE(MovieIsLoaded());
  ASSERT_EQ(GetMovieTrack(0)->object, 0);
  ASSERT_GE(GetMovieTrack(0)->modelSlot, 0);

  const int cx = width / 2, cy = height / 2;
  auto squareStaysAtTheCentre = [&] {
    EXPECT_TRUE(Green(Pixel(cx, cy)));
    EXPECT_EQ(Count(0, cy - 40, cx - width / 6, cy + 40, Green), 0);  // nothing where the part would be
    const CHARA_OBJECT* object = Chara_Get(0);
    EXPECT_FLOAT_EQ(object->position.x, 0);
    EXPECT_EQ(object->modelSlot, GetMovieTrack(0)->modelSlot);
  };
  Frame(1);
  const MovieTrack& fx = *GetMovieTrack(2);
  const EffectInstance* started = GetEffectInstance(fx.effectInstance);
  ASSERT_NE(started, nullptr);
  ASSERT_EQ(started->partStates.size(), 1u);
  EXPECT_EQ(started->partStates[0].resourceId, 0);
  squareStaysAtTheCentre();
  // A bound instance of the same effect gives the part its model; the screen instance's state
  // still moves nothing.
  StartEffect(fx.resourceId, kEffectInstanceWorld);
  ASSERT_GE(GetEffectData(fx.resourceId)->parts[0].resourceId, 0);
  Frame(1);
  squareStaysAtTheCentre();
}

}  // namespace
