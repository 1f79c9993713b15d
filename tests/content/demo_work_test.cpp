// The demo work from tools/make_demo_work, played through the player's entry and loop steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../meshes/log_capture.h"
#include "app/player.h"
#include "content/bone2d.h"
#include "content/bone2d_model.h"
#include "content/effect.h"
#include "content/map3.h"
#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/animation.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/threads.h"
#include "play/animation_step.h"
#include "play/movie.h"
#include "qza_builder.h"
#include "render/renderer.h"
#include "render_fixture.h"
#include "sound/wave_sound.h"

namespace {


// Runs an external tool into a temporary folder, lets the player pick the entry file there, then
// steps, draws and reads back pictures to check pixels and engine state. One test covers a single
// .QZA figure, the other a movie whose tracks bind models, an effect, a map and sounds. Loaded
// content and play state live in engine globals, so each fixture's teardown unloads and resets
// them around the base teardown. Animation steps come first, then motion is applied, the scene is
// drawn, and ReadBack supplies the pixels.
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
  std::string command = std::string("'") + QZ_MAKE_DEMO_WORK + "' --qza '" + folder.host() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Obj2_FreeAll();
  ScriptedMessageBoxes boxes;

  ChooseEntryFileIn(folder);
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_EQ(Obj2_Count(), 1);
  Obj2* figure = Obj2_Get(0);
  EXPECT_EQ(figure->version, kQzaCurrentVersion);
  EXPECT_EQ(figure->textureCount, 4);
  EXPECT_EQ(figure->partCount, 8);
  EXPECT_EQ(figure->motions.size(), 2u);
  EXPECT_EQ(figure->parent[4], 2);  // a hand on an arm on the body

  // The part pictures load through the texture loader (qzi and BMP).
  Obj2Resources* resources = Obj2_GetResources(0);
  for (int32_t t = 0; t < figure->textureCount; ++t)
    EXPECT_NE(resources->textures[t], nullptr) << figure->textureNames[t];

  SetBackground(0, 0, 0);
  // Only the state after the last step is drawn. The return type is deduced by value, so the
  // caller gets a copy that the next ReadBack cannot change.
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
  // The motion repeats every 120 frames, so 150 steps show frame 30 and 300 show frame 60.
  // Pictures a multiple of 120 steps apart would show the same pose.
  std::vector<uint8_t> at300 = frame(150);
  EXPECT_NE(at150, at300);
  EXPECT_EQ(figure->frame, 300 % 120);
}

}  // namespace

namespace {

class DemoMovie : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
  }
  // The lock is deleted last, so anything that enters it while models and characters are destroyed
  // still finds it valid.
  void TearDown() override {
    MovieUnload();
    g_moviePlayState = kMovieNone;
    g_player.playMode = kPlayNothing;
    g_engineMain.dataFolder[0] = '\0';
    EngineFrame::TearDown();
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
};

TEST_F(DemoMovie, EveryTrackKindPlaysFor300Steps) {
  QzaFolder folder;
  std::string command = std::string("'") + QZ_MAKE_DEMO_WORK + "' '" + folder.host() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ScriptedMessageBoxes boxes;
  // Opened before loading so that the count at the end covers both loading and drawing.
  LogCapture log;
  // Set here instead of through ChooseEntryFileIn, which restores the data folder on return; this
  // one stays in force while frames play.
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.windows());
  ASSERT_TRUE(SetCurrentDirectoryA(folder.windows()));
  // Starts at 100 so that the -800 checked after 100 steps shows a later change to 80.
  SetSoundVolume(100);
  ChooseEntryFile();
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_TRUE(MovieIsLoaded());
  ASSERT_EQ(MovieTrackCount(), 13);
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < MovieTrackCount(); ++i) kinds.push_back(GetMovieTrack(i)->kind);
  for (int32_t kind = 0; kind <= 11; ++kind)
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  // Every resource a track names is bound (the 2D object track binds nothing).
  EXPECT_GE(GetMovieTrack(0)->resourceId, 0);
  EXPECT_NE(Bone2D_Get(2), nullptr);
  EXPECT_GE(GetMovieTrack(4)->modelSlot, 0);
  EXPECT_GE(GetMovieTrack(5)->modelSlot, 0);
  EXPECT_GE(GetMovieTrack(11)->resourceId, 0);
  const EffectInstance* orbit = GetEffectInstance(GetMovieTrack(12)->effectInstance);
  ASSERT_NE(orbit, nullptr);
  EXPECT_GE(orbit->dataIndex, 0);
  EXPECT_NE(GetMap3(g_movie.mapSlot), nullptr);
  EXPECT_GE(g_movie.soundIndex[1], 0);

  // Bones and models are updated once, after the last step, because only that state is drawn.
  auto frame = [&](int steps) {
    MarkLoadedModelsReady();
    for (int i = 0; i < steps; ++i) {
      PlayerStep();
      AdvanceAnimations();
    }
    Obj2_ApplyMotionAll();
    Bone2D_Update();
    UpdateModels();
    DrawScene();
    ReadBack();
    return pixels;
  };
  std::vector<uint8_t> at100 = frame(100);
  const int grey = Ink({128, 128, 128}, 0).count;
  EXPECT_GT(grey, 0);
  EXPECT_LT(grey, width * height);  // not uniform
  // Caption 1 in white at y 640 of the virtual screen.
  const int band = 640 * height / 720;
  int white = 0;
  // At height 480 this scans rows 426 to 451; min keeps the scan inside the picture.
  for (int y = band; y < std::min(height, band + height / 18); ++y)
    for (int x = 0; x < width; ++x) white += Near(Pixel(x, y), {255, 255, 255}, 20) ? 1 : 0;
  EXPECT_GT(white, 50);
  if (g_soundDevices.directSound) {
    EXPECT_EQ(g_soundDevices.volume, (80 - 100) * 40);  // the chime at 30 fired
  }
  // Step 300 wraps to frame 0, so this compares frame 100 with the movie's start.
  std::vector<uint8_t> at300 = frame(200);
  EXPECT_NE(at100, at300);
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);  // looped at 300
  EXPECT_EQ(g_movie.currentFrame, 0);
  // Every file the work names and every system picture a frame asks for was found.
  EXPECT_EQ(log.Count("Loadできませんでした"), 0);
}

}  // namespace
