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
