// Compound-object motion: the key at a frame, the spline over the wrapped keys, the rest and
// animated part matrices with their parent chains, the frame loop of each update step and motion
// changes.
#include <climits>
#include <cmath>

#include "play/animation_step.h"
#include "tests/model/compound_test_env.h"

namespace {
void SetKeyFrames(CompoundObject* object, int32_t motion, std::initializer_list<int32_t> frames, int32_t length) {
  CompoundMotion& m = object->motions[motion];
  m.used = 1;
  m.length = length;
  m.keyCount = static_cast<int32_t>(frames.size());
  int32_t k = 0;
  for (int32_t f : frames) m.keyFrames[k++] = f;
}
}  // namespace

TEST_F(CompoundTest, FindsTheKeyAndFactorAtAFrame) {
  struct Case {
    std::initializer_list<int32_t> frames;
    int32_t length, frame, key;
    float factor;
  };
  const Case cases[] = {
      {{0, 30}, 60, 0, 0, 0.0f},
      {{0, 30}, 60, 15, 0, 0.5f},
      {{0, 30}, 60, 30, 1, 0.0f},
      {{0, 30}, 60, 45, 1, 0.5f},  // after the last key, toward key 0 over the rest of the length
      {{0, 30}, 60, 59, 1, 29.0f / 30.0f},
      {{10, 40}, 60, 5, 1, 25.0f / 30.0f},  // before the first key: still the wrap from the last
      {{20}, 60, 45, 0, 0.0f},              // one key
      {{0, 0}, 60, 30, 1, 0.5f},            // equal key frames
      {{10, 10, 40}, 60, 10, 1, 0.0f},
      {{0, 30}, 30, 30, 1, 0.0f},           // a zero divisor: length + first - last is 0
  };
  CompoundObject* object = MakeObject(0, 1);
  for (const Case& c : cases) {
    SetKeyFrames(object, 0, c.frames, c.length);
    object->frame = c.frame;
    object->currentKey = 7;
    AdvanceCompoundObjectMotion(0);
    EXPECT_EQ(object->currentKey, c.key) << c.frame;
    EXPECT_FLOAT_EQ(object->keyFactor, c.factor) << c.frame;
  }
  // Not in use: nothing changes.
  g_compound.partFlags[0][0] = 0;
  object->currentKey = 7;
  AdvanceCompoundObjectMotion(0);
  EXPECT_EQ(object->currentKey, 7);
}

TEST_F(CompoundTest, InterpolatesOverTheWrappedKeys) {
  CompoundObject* object = MakeObject(0, 2);
  SetKeyFrames(object, 0, {0, 20, 40}, 60);
  CompoundKey* keys = object->parts[1].keys[0];
  for (int k = 0; k < 3; ++k) keys[k].position.x = 10.0f * (k + 1);  // 10, 20, 30
  // Key 0: the previous key is the last one.
  InterpolateCompoundKeys(0, 1, 0, 0.25f);
  EXPECT_FLOAT_EQ(object->parts[1].position.x, SplineInterpolate(30, 10, 20, 30, 0.25f));
  // Key 2, the last: next wraps to 0, the one after to 1.
  InterpolateCompoundKeys(0, 1, 2, 0.5f);
  EXPECT_FLOAT_EQ(object->parts[1].position.x, SplineInterpolate(20, 30, 10, 20, 0.5f));
  ExpectVector(object->parts[1].scale, 1, 1, 1);
  // Two keys at frames 0 and 30 of 60, at frame 45: from key 1 toward key 0.
  SetKeyFrames(object, 0, {0, 30}, 60);
  object->frame = 45;
  AdvanceCompoundObjectMotion(0);
  InterpolateCompoundKeys(0, 1, object->currentKey, object->keyFactor);
  EXPECT_FLOAT_EQ(object->parts[1].position.x, SplineInterpolate(10, 20, 10, 20, 0.5f));
  // No keys: the rest values.
  object->motions[0].keyCount = 0;
  InterpolateCompoundKeys(0, 1, 0, 0.5f);
  ExpectVector(object->parts[1].position, 0, 0, 0);
  ExpectVector(object->parts[1].scale, 1, 1, 1);
}

TEST_F(CompoundTest, BuildsRestAndAnimatedPartMatrices) {
  CompoundObject* object = MakeObject(0, 3);
  SetKeyFrames(object, 0, {0}, 60);
  object->partPositions[1] = {0, 5, 0};
  object->partPositions[2] = {1, 0, 0};
  object->parts[1].parent = 0;
  object->parts[2].parent = 1;
  // Part 0's keys would move it: it stays at the object's origin all the same.
  object->parts[0].keys[0][0] = {{7, 7, 7}, {30, 40, 50}, {2, 2, 2}};
  object->parts[1].keys[0][0] = {{0, 5, 0}, {90, 0, 0}, {1, 1, 1}};  // turned 90 degrees about Y
  object->parts[2].keys[0][0] = {{2, 0, 0}, {0, 0, 0}, {1, 1, 1}};
  UpdateCompoundObjects();
  const CompoundObjectMatrices& m = *GetCompoundMatrices(0);
  D3DMATRIX identity;
  SetIdentityMatrix(&identity);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.animated[0].m[r][c], identity.m[r][c]);
  ExpectVector(GetCompoundPartRestPosition(0, 0), 0, 0, 0);
  ExpectVector(GetCompoundPartRestPosition(0, 1), 0, 5, 0);
  ExpectVector(GetCompoundPartRestPosition(0, 2), 1, 5, 0);  // the grandchild accumulates
  // By hand: (2, 0, 0) turned 90 degrees about Y is (0, 0, -2), then moved by (0, 5, 0).
  ExpectVector(GetCompoundPartPosition(0, 1), 0, 5, 0);
  ExpectVector(GetCompoundPartPosition(0, 2), 0, 5, -2);
  // A parent after the part, or past every part, is not chained.
  for (int32_t parent : {5, 40, -1}) {
    object->parts[2].parent = parent;
    UpdateCompoundObjects();
    ExpectVector(GetCompoundPartRestPosition(0, 2), 1, 0, 0);
    ExpectVector(GetCompoundPartPosition(0, 2), 2, 0, 0);
  }
  // Outside the slots and parts: the origin.
  ExpectVector(GetCompoundPartPosition(16, 0), 0, 0, 0);
  ExpectVector(GetCompoundPartPosition(0, 32), 0, 0, 0);
}

TEST_F(CompoundTest, AdvancesOneFramePerUpdateStepAndWraps) {
  CompoundObject* object = MakeObject(15, 1);
  SetKeyFrames(object, 0, {0, 2}, 4);
  const int32_t expected[] = {1, 2, 3, 0, 1};
  const int32_t keys[] = {0, 1, 1, 1, 0};  // the key found at the frame before the wrap
  for (int step = 0; step < 5; ++step) {
    AdvanceAnimations();
    EXPECT_EQ(object->frame, expected[step]) << step;
    EXPECT_EQ(object->currentKey, keys[step]) << step;
  }
  // An object not in use stands still.
  g_compound.partFlags[15][0] = 0;
  AdvanceAnimations();
  EXPECT_EQ(object->frame, 1);
}

TEST_F(CompoundTest, ChangesMotionWithinTheCount) {
  CompoundObject* object = MakeObject(0, 2);
  object->motionCount = 2;
  SetKeyFrames(object, 1, {0, 5, 10}, 20);
  EXPECT_FALSE(SetCompoundObjectMotion(object, -1));
  EXPECT_FALSE(SetCompoundObjectMotion(object, 2));
  EXPECT_FALSE(SetCompoundObjectMotion(nullptr, 0));
  EXPECT_EQ(object->currentMotion, 0);
  object->frame = 25;
  EXPECT_TRUE(SetCompoundObjectMotion(object, 1));
  EXPECT_EQ(object->frame, 5);  // at or past the length: the length comes off once
  // A length from a broken file at the bottom of the int32 range: the frame it would pass starts over.
  object->motions[0].length = INT32_MIN;
  object->frame = 2;
  EXPECT_TRUE(SetCompoundObjectMotion(object, 0));
  EXPECT_EQ(object->frame, 0);
  object->motions[0].length = -10;
  object->frame = 2;
  EXPECT_TRUE(SetCompoundObjectMotion(object, 0));
  EXPECT_EQ(object->frame, 12);
  EXPECT_TRUE(SetCompoundObjectMotion(object, 1));
  object->frame = 5;
  // From key 15 of a 16-key motion to a 3-key one: only keys 0..2 of the new motion are read.
  object->currentKey = 15;
  for (int k = 3; k < kCompoundMaxKeys; ++k) object->parts[1].keys[1][k].position.x = NAN;
  for (int k = 0; k < 3; ++k) object->parts[1].keys[1][k].position.x = static_cast<float>(k);
  InterpolateCompoundKeys(0, 1, object->currentKey, 0.5f);
  EXPECT_FLOAT_EQ(object->parts[1].position.x, SplineInterpolate(1, 2, 0, 1, 0.5f));
  UpdateCompoundObjects();
  EXPECT_TRUE(std::isfinite(GetCompoundPartPosition(0, 1).x));
  EXPECT_EQ(object->currentKey, 1);
}

TEST_F(CompoundTest, SettersNeedAnObject) {
  CompoundObject* object = MakeObject(0, 1);
  EXPECT_TRUE(SetCompoundPosition(object, 1, 2, 3));
  EXPECT_TRUE(SetCompoundRotation(object, D3DVECTOR{10, 20, 30}));
  EXPECT_TRUE(AddCompoundRotation(object, 1, 1, 1));
  EXPECT_TRUE(SetCompoundScale(object, 2, 2, 2));
  ExpectVector(object->position, 1, 2, 3);
  ExpectVector(object->rotation, 11, 21, 31);
  ExpectVector(object->scale, 2, 2, 2);
  EXPECT_FALSE(SetCompoundPosition(nullptr, 1, 2, 3));
  EXPECT_FALSE(SetCompoundRotation(nullptr, 1, 2, 3));
  EXPECT_FALSE(AddCompoundRotation(nullptr, 1, 2, 3));
  EXPECT_FALSE(SetCompoundScale(nullptr, D3DVECTOR{1, 2, 3}));
}
