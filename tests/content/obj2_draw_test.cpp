#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/player.h"
#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/files.h"
#include "play/animation_step.h"
#include "qza_builder.h"
#include "render/immediate_draw.h"
#include "render/renderer.h"
#include "render_fixture.h"

namespace {

class Obj2Frame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    Obj2_FreeAll();
    SetBackground(0, 0, 0);
  }
  void TearDown() override {
    Obj2_FreeAll();
    EngineFrame::TearDown();
  }
  // A w x h texture of one colour, made on the device, as texture t of the object.
  void GiveTexture(int32_t id, int32_t t, int w, int h, D3DCOLOR colour) {
    Obj2Resources* resources = Obj2_GetResources(id);
    ASSERT_NE(resources, nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(g_framework.device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture->UnlockRect(0);
    if (resources->textures[t]) resources->textures[t]->Release();
    resources->textures[t] = texture;
    if (!resources->entries[t]) resources->entries[t] = std::make_unique<Obj2TextureEntry>();
    resources->entries[t]->width = w;
    resources->entries[t]->height = h;
  }
  // An object at (320, 240) whose part 1 has one key.
  int32_t MakeObject(const Obj2Key& key) {
    int32_t id = Obj2_Create();
    Obj2* o = Obj2_Get(id);
    o->textureCount = 1;
    o->parts[1].keyLists[0].EditKey(0) = key;
    Obj2_SetPos(id, 320, 240);
    return id;
  }
  // The first pixel row or column at a VirtualScreen edge.
  static int Sx(float x) { return FirstPixelAt(x * g_virtualScreenScale.x); }
  static int Sy(float y) { return FirstPixelAt(y * g_virtualScreenScale.y); }
  void Frame() {
    Obj2_ApplyMotionAll();
    DrawScene();
    ReadBack();
  }
};

TEST_F(Obj2Frame, ATexturedPartLandsAtItsPlaceByItsPivot) {
  Obj2Key key;
  key.x = 100;
  key.y = 50;
  int32_t id = MakeObject(key);
  GiveTexture(id, 0, 64, 32, 0xFFFF0000u);
  struct Case {
    int32_t px, py;
  } cases[] = {{32, 16}, {0, 0}, {64, 0}};
  for (const Case& c : cases) {
    Obj2_Get(id)->pivotX[0] = c.px;
    Obj2_Get(id)->pivotY[0] = c.py;
    Frame();
    const int left = 420 - c.px, top = 290 - c.py;
    InkBox red = Ink({255, 0, 0}, 8);
    EXPECT_EQ(red.left, Sx(left)) << c.px;
    EXPECT_EQ(red.top, Sy(top)) << c.px;
    EXPECT_EQ(red.right, Sx(left + 64)) << c.px;
    EXPECT_EQ(red.bottom, Sy(top + 32)) << c.px;
    const Obj2Resources* r = Obj2_GetResources(id);
    EXPECT_EQ(r->corners[1][0][0], left);
    EXPECT_EQ(r->corners[1][2][1], top + 32);
    EXPECT_EQ(r->origin[1][0], 100);  // without the object's position
    EXPECT_EQ(r->origin[1][1], 50);
  }
}

TEST_F(Obj2Frame, PositiveAnglesTurnClockwiseAndColoursTint) {
  Obj2Key key;
  key.x = 100;
  key.y = 50;
  key.angle = 90;
  key.r = 0;
  key.b = 0;
  int32_t id = MakeObject(key);
  GiveTexture(id, 0, 64, 32, 0xFFFFFFFFu);
  Frame();
  // (64, 0) of the part goes down the screen, (0, 32) to the left.
  InkBox green = Ink({0, 255, 0}, 8);
  EXPECT_NEAR(green.left, Sx(420 - 32), 1);
  EXPECT_NEAR(green.right, Sx(420), 1);
  EXPECT_NEAR(green.top, Sy(290), 1);
  EXPECT_NEAR(green.bottom, Sy(290 + 64), 1);
  EXPECT_EQ(Ink({255, 255, 255}, 8).count, 0);
}

TEST_F(Obj2Frame, PartsWithoutAPictureOrHiddenAreNotDrawn) {
  struct Case {
    const char* name;
    int32_t texture, visible;
    uint8_t objectVisible;
  } cases[] = {{"texture not loaded", 1, 1, 1}, {"texture outside", 40, 1, 1}, {"negative texture", -1, 1, 1},
               {"hidden part", 0, 0, 1}, {"hidden object", 0, 1, 0}};
  for (const Case& c : cases) {
    Obj2_FreeAll();
    Obj2Key key;
    key.texture = c.texture;
    key.visible = c.visible;
    int32_t id = MakeObject(key);
    GiveTexture(id, 0, 16, 16, 0xFFFF0000u);
    Obj2_SetVisible(id, c.objectVisible);
    Frame();
    EXPECT_EQ(Ink({0, 0, 0}, 0).count, width * height) << c.name;
    if (!c.objectVisible) {
      EXPECT_EQ(Obj2_GetResources(id)->world[1].m[3][3], 0.0f) << "matrices untouched";
    }
  }
  // The root part is never drawn, later parts over earlier ones.
  Obj2_FreeAll();
  int32_t id = MakeObject(Obj2Key{});
  Obj2* o = Obj2_Get(id);
  o->partCount = 3;
  o->parts[0].keyLists[0].EditKey(0).x = 300;
  Obj2Key blue;
  blue.texture = 1;
  o->parts[2].keyLists[0].EditKey(0) = blue;
  GiveTexture(id, 0, 16, 16, 0xFFFF0000u);
  GiveTexture(id, 1, 16, 16, 0xFF0000FFu);
  Frame();
  EXPECT_GT(Ink({0, 0, 255}, 8).count, 200);
  EXPECT_EQ(Ink({255, 0, 0}, 8).count, 0);
}

// A qzi picture of one colour: two skipped int32, width, height, then B, G, R, A from the top row.
std::vector<uint8_t> QziPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  QzaBytes q;
  q.I32(0).I32(0).I32(w).I32(h);
  for (int i = 0; i < w * h; ++i) q.Put(b).Put(g).Put(r).Put(uint8_t{255});
  return q.bytes;
}

// A damaged Start.QZA still shows what it holds whole: cut inside part 2's key lists, part 1 is drawn
// where the whole file draws it, and part 2 stands at its one whole key.
TEST_F(Obj2Frame, AStartFileCutShortDrawsThePartsItHoldsWhole) {
  QzaFolder folder;
  folder.Write("red.qzi", QziPicture(16, 16, 255, 0, 0));
  folder.Write("blue.qzi", QziPicture(8, 8, 0, 0, 255));
  QzaBytes b;
  b.Raw("QZA").I32(2004050).I32(2);
  for (const char* name : {"red.qzi", "blue.qzi"}) {  // pivots at the picture centres: 8 and 4
    b.Text(name);
    for (int block = 0; block < 2; ++block)
      for (size_t i = 0; i < std::strlen(name); ++i) b.I32(name[0] == 'r' ? 8 : 4);
  }
  b.I32(1).I32(1).Text("m").I32(60).I32(3);
  Obj2Key body;
  body.x = -100.5f;  // corners are truncated toward zero: 219.5 draws from 219
  body.y = 40;
  b.I32(1).Text("body").I32(0).I32(1).Key(body);
  Obj2Key arm0, arm1, arm2;
  arm0.x = 60;
  arm1.frame = 20;
  arm1.x = 90;
  arm2.frame = 40;
  arm2.x = 120;
  arm0.texture = arm1.texture = arm2.texture = 1;
  b.I32(1).Text("arm").I32(1).I32(3).Key(arm0).Key(arm1).Key(arm2);
  const std::vector<uint8_t> whole = b.bytes;
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 48 - 20);  // inside part 2's second key

  InkBox red[2], blue[2];
  int32_t blueKeys[2] = {};
  const std::vector<uint8_t>* files[] = {&whole, &cut};
  for (int f = 0; f < 2; ++f) {
    Obj2_FreeAll();
    folder.Write("Start.QZA", *files[f]);
    ChooseEntryFileIn(folder);
    g_player.playMode = kPlayNothing;
    ASSERT_EQ(Obj2_Count(), 1);
    ASSERT_EQ(Obj2_Get(0)->partCount, 3) << f;
    blueKeys[f] = Obj2_Get(0)->parts[2].keyLists[0].count;
    Frame();
    red[f] = Ink({255, 0, 0}, 8);
    blue[f] = Ink({0, 0, 255}, 8);
  }
  EXPECT_EQ(blueKeys[0], 3);
  EXPECT_EQ(blueKeys[1], 1);
  ASSERT_GT(red[1].count, 100) << "the cut file shows part 1";
  EXPECT_EQ(red[1].left, red[0].left);
  EXPECT_EQ(red[1].top, red[0].top);
  EXPECT_EQ(red[1].right, red[0].right);
  EXPECT_EQ(red[1].bottom, red[0].bottom);
  // 320 - 100.5 - 8 (pivot) = 211.5, truncated to 211, not rounded to 212.
  EXPECT_EQ(red[0].left, Sx(211));
  EXPECT_EQ(Obj2_GetResources(0)->corners[1][0][0], 211);
  EXPECT_EQ(red[0].top, Sy(240 + 40 - 8));
  // Part 2 hangs on part 1; at frame 0 both files put it at its first key.
  ASSERT_GT(blue[1].count, 20);
  EXPECT_EQ(blue[1].left, blue[0].left);
  EXPECT_EQ(blue[1].top, blue[0].top);
}

// The player's own road: only Start.QZA in the data folder, loaded by ChooseEntryFile, stepped by
// AdvanceAnimations and drawn by the scene render.
TEST_F(Obj2Frame, StartFileShowsItsObjectAndMoves) {
  QzaFolder folder;
  QzaBytes b;
  b.Raw("QZA").I32(2004050).I32(1).Text("part.qzi");
  for (int i = 0; i < 8; ++i) b.I32(0);
  for (int i = 0; i < 8; ++i) b.I32(0);
  b.I32(1).I32(1).Text("move").I32(60).I32(2).I32(1).Text("p").I32(0).I32(2);
  Obj2Key from, to;
  to.frame = 30;
  to.x = 200;
  b.Key(from).Key(to);
  folder.Write("Start.QZA", b.bytes);

  ChooseEntryFileIn(folder);
  EXPECT_EQ(g_player.playMode, kPlayObj2);
  ASSERT_EQ(Obj2_Count(), 1);
  EXPECT_FLOAT_EQ(Obj2_Get(0)->x, 320);
  EXPECT_FLOAT_EQ(Obj2_Get(0)->y, 240);
  const Obj2Resources* r = Obj2_GetResources(0);
  ASSERT_TRUE(r->entries[0]);
  EXPECT_EQ(std::string(r->entries[0]->name), std::string(folder.windows()) + "\\part.qzi");
  EXPECT_STREQ(Obj2_Get(0)->textureNames[0], "part.qzi");
  GiveTexture(0, 0, 32, 32, 0xFF00FF00u);

  // With two keys the tangents vanish: at frame 15 the part is half way, at 30 it is there.
  struct Case {
    int steps;
    int left;
  } cases[] = {{15, 420}, {15, 520}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.steps; ++i) AdvanceAnimations();
    Frame();
    InkBox green = Ink({0, 255, 0}, 8);
    EXPECT_EQ(green.left, Sx(c.left));
    EXPECT_EQ(green.top, Sy(240));
    EXPECT_EQ(green.right, Sx(c.left + 32));
    EXPECT_EQ(green.bottom, Sy(272));
  }
  g_player.playMode = kPlayNothing;
}

}  // namespace
