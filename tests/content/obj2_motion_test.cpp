#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "content/obj2.h"
#include "core/engine_math.h"
#include "play/animation_step.h"

namespace {

class Obj2Motion : public ::testing::Test {
 protected:
  void SetUp() override { Obj2_FreeAll(); }
  void TearDown() override { Obj2_FreeAll(); }
  // An object whose part 1 has keys at the given frames in a motion of the given length.
  Obj2* Make(int32_t length, std::initializer_list<int32_t> frames) {
    id_ = Obj2_Create();
    Obj2* o = Obj2_Get(id_);
    o->motions[0].length = length;
    Obj2KeyList& list = o->parts[1].keyLists[0];
    list.Resize(static_cast<int32_t>(frames.size()));
    int k = 0;
    for (int32_t f : frames) list.EditKey(k++).frame = f;
    return o;
  }
  Obj2Key& Key(int k, int part = 1) { return Obj2_Get(id_)->parts[part].keyLists[0].EditKey(k); }
  int32_t id_ = -1;
};

TEST_F(Obj2Motion, KeyChoiceWrapsAroundTheMotion) {
  struct Case {
    int32_t length;
    std::initializer_list<int32_t> frames;
    int32_t frame;
    int32_t key;
    float factor;
  } cases[] = {
      {60, {0, 30}, 15, 0, 0.5f},
      {60, {0, 30}, 45, 1, 0.5f},               // (45 - 30) / (30 + 0): back towards key 0
      {60, {0, 30}, 30, 1, 0.0f},
      {60, {10, 40}, 5, 1, 25.0f / 30.0f},      // below the first key: (5 + 20) / (20 + 10)
      {60, {10, 40}, 50, 1, 10.0f / 30.0f},
      {60, {10, 40}, 25, 0, 0.5f},
      {60, {0, 20, 20, 40}, 30, 2, 0.5f},      // keys at one frame: the last of them
      {40, {0, 40}, 40, 1, 0.0f},               // a zero wrap span gives factor 0
      {60, {7}, 30, 0, 0.0f},                   // one key
      {60, {}, 30, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Obj2_FreeAll();
    Obj2* o = Make(c.length, c.frames);
    o->frame = c.frame;
    Obj2_FindKeys(id_);
    EXPECT_EQ(o->parts[1].currentKey, c.key) << c.frame;
    EXPECT_NEAR(o->parts[1].blend, c.factor, 1e-6f) << c.frame;
  }
}

TEST_F(Obj2Motion, EachUpdateStepAdvancesOneFrameAndTheMotionLoops) {
  Obj2* o = Make(60, {0, 30});
  Obj2* still = Obj2_Get(Obj2_Create());
  still->alive = 0;
  for (int step = 1; step <= 59; ++step) {
    AdvanceAnimations();
    ASSERT_EQ(o->frame, step);
  }
  EXPECT_EQ(o->parts[1].currentKey, 1);
  AdvanceAnimations();  // frame 60 chooses its keys, then wraps to 0
  EXPECT_EQ(o->frame, 0);
  EXPECT_FLOAT_EQ(o->parts[1].blend, 1.0f);
  EXPECT_EQ(still->frame, 0);
  o->frame = -5;
  Obj2_AdvanceAll();
  EXPECT_EQ(o->frame, 0);
  o->frame = INT32_MAX;
  Obj2_AdvanceAll();
  EXPECT_EQ(o->frame, 0);
  EXPECT_FLOAT_EQ(o->frameAccumulator, 0.0f);
}

TEST_F(Obj2Motion, ChannelsFollowTheCyclicSpline) {
  // Keys at 0, 20, 40 of 60 frames with x = 0, 10, 40.
  Obj2* o = Make(60, {0, 20, 40});
  const float xs[] = {0, 10, 40};
  for (int k = 0; k < 3; ++k) Key(k).x = xs[k];
  Key(1).visible = 0;
  Key(2).texture = 3;
  struct Case {
    int32_t frame;
    float x;  // by hand: Catmull-Rom with tangents ((b - a) + (c - b)) / 2, neighbours wrapped
    int32_t visible, texture;
  } cases[] = {
      // frame 10: keys 2, 0, 1, 2 at t = 0.5: tangents -15 and 20: 0.5*0 - 15/8 + 0.5*10 - 20/8
      {10, 0.625f, 1, 0},
      // frame 30: keys 0, 1, 2, 0 at t = 0.5: tangents 20 and -5
      {30, 0.5f * 10 + 20.0f / 8 + 0.5f * 40 + 5.0f / 8, 0, 0},
      // frame 50: keys 1, 2, 0, 1 at t = 0.5: tangents -5 and -15
      {50, 0.5f * 40 - 5.0f / 8 + 0.5f * 0 + 15.0f / 8, 1, 3},
      {20, 10, 0, 0},
  };
  for (const Case& c : cases) {
    o->frame = c.frame;
    Obj2_ApplyMotion(id_);
    EXPECT_NEAR(o->parts[1].x, c.x, 1e-4f) << c.frame;
    EXPECT_EQ(o->parts[1].visible, c.visible) << c.frame;
    EXPECT_EQ(o->parts[1].texture, c.texture) << c.frame;
    // The same as the engine's spline of the chosen keys.
    const Obj2Part& part = o->parts[1];
    int32_t k = part.currentKey;
    float expected = SplineInterpolate(xs[(k + 2) % 3], xs[k], xs[(k + 1) % 3], xs[(k + 2) % 3], part.blend);
    EXPECT_FLOAT_EQ(part.x, expected) << c.frame;
  }
}

TEST_F(Obj2Motion, ColoursAreTruncatedAndClamped) {
  Obj2* o = Make(60, {0, 30});
  Key(0).r = Key(1).r = 300;
  Key(0).a = 0;
  Key(1).a = -200;
  Key(0).g = 100;
  Key(1).g = 201;
  o->frame = 15;
  Obj2_ApplyMotion(id_);
  EXPECT_EQ(o->parts[1].r, 255);
  EXPECT_EQ(o->parts[1].a, 0);    // -100 interpolated
  EXPECT_EQ(o->parts[1].g, 150);  // 150.5 truncated
}

TEST_F(Obj2Motion, SingleKeysShowAsTheyStandAndEmptyListsHide) {
  Obj2* o = Make(60, {25});
  Key(0).x = 12.5f;
  Key(0).angle = 33;
  Key(0).b = 400;  // copied, clamped only when drawn
  o->parts[2].keyLists[0].Resize(0);
  o->partCount = 3;
  o->parts[2].visible = 1;
  o->frame = 40;
  Obj2_ApplyMotionAll();
  EXPECT_FLOAT_EQ(o->parts[1].x, 12.5f);
  EXPECT_FLOAT_EQ(o->parts[1].angle, 33);
  EXPECT_EQ(o->parts[1].b, 400);
  EXPECT_EQ(o->parts[2].visible, 0);
  EXPECT_FLOAT_EQ(o->parts[2].scaleX, 1);
  // A motion number beyond the list reads nothing.
  o->currentMotion = 250;
  Obj2_ApplyMotion(id_);
  Obj2_AdvanceAll();
  EXPECT_EQ(o->frame, 0);
}

class Obj2Hierarchy : public ::testing::Test {
 protected:
  void SetUp() override {
    Obj2_FreeAll();
    id_ = Obj2_Create();
    o_ = Obj2_Get(id_);
    o_->partCount = 4;
    Obj2_GetResources(id_)->entries[0] = std::make_unique<Obj2TextureEntry>();
  }
  void TearDown() override { Obj2_FreeAll(); }
  void Place(int p, float x, float y, float angle, float sx = 1, float sy = 1) {
    Obj2Part& part = o_->parts[p];
    part.x = x;
    part.y = y;
    part.angle = angle;
    part.scaleX = sx;
    part.scaleY = sy;
  }
  D3DVECTOR World(int p, float u, float v) {
    D3DVECTOR out;
    TransformPoint(&out, {u, v, 0}, &Obj2_GetResources(id_)->world[p]);
    return out;
  }
  int32_t id_ = -1;
  Obj2* o_ = nullptr;
};

TEST_F(Obj2Hierarchy, ChildrenFollowTheirParentsClockwise) {
  Place(0, 500, 500, 45);  // the root never moves its children
  Place(1, 100, 50, 90);
  Place(2, 10, 0, 0);
  Place(3, 0, 20, 0, 2, 3);
  o_->parent[2] = 1;
  o_->parent[3] = 2;
  Obj2_ComputePartMatrices(id_);
  struct Case {
    int part;
    float u, v, x, y;
  } cases[] = {
      {1, 0, 0, 100, 50},
      {1, 10, 0, 100, 60},   // +90 degrees turns the x axis onto y, downwards: clockwise
      {1, 0, 10, 90, 50},
      {2, 0, 0, 100, 60},    // (10, 0) of part 1
      {2, 5, 0, 100, 65},
      {3, 0, 0, 80, 60},     // (0, 20) of part 2 through part 1's turn
      {3, 1, 1, 77, 62},     // scaled (2, 3) first: (2, 23) of part 2
  };
  for (const Case& c : cases) {
    D3DVECTOR w = World(c.part, c.u, c.v);
    EXPECT_NEAR(w.x, c.x, 1e-4f) << c.part << " (" << c.u << ", " << c.v << ")";
    EXPECT_NEAR(w.y, c.y, 1e-4f) << c.part << " (" << c.u << ", " << c.v << ")";
  }
  // Local matrices: translation in the last row, turn and scale above it.
  const D3DMATRIX& local = Obj2_GetResources(id_)->local[3];
  EXPECT_FLOAT_EQ(local.m[3][1], 20);
  EXPECT_FLOAT_EQ(local.m[0][0], 2);
  EXPECT_FLOAT_EQ(local.m[1][1], 3);
}

TEST_F(Obj2Hierarchy, NoTextureEntryKeepsEveryPartAtTheOrigin) {
  Obj2_GetResources(id_)->entries[0].reset();
  Place(1, 100, 50, 30);
  Obj2_ComputePartMatrices(id_);
  D3DVECTOR w = World(1, 3, 4);
  EXPECT_FLOAT_EQ(w.x, 3);
  EXPECT_FLOAT_EQ(w.y, 4);
}

TEST_F(Obj2Hierarchy, ParentLoopsEndAfterEveryPartOnce) {
  Place(1, 1, 0, 0);
  Place(2, 0, 1, 0);
  o_->parent[1] = 2;
  o_->parent[2] = 1;
  o_->parent[3] = 3;
  Place(3, 1, 1, 0);
  Obj2_ComputePartMatrices(id_);
  D3DVECTOR w = World(1, 0, 0);
  EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
  EXPECT_FLOAT_EQ(w.x, 17);  // part 1 once plus 33 links alternating 2, 1, 2 ...
  EXPECT_FLOAT_EQ(w.y, 17);
  EXPECT_FLOAT_EQ(World(3, 0, 0).x, 34);
}

}  // namespace
