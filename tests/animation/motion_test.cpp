#include <climits>

#include "animation_fixture.h"
#include "model/animation.h"
#include "model/motion.h"

namespace {
using Motion = AnimationTest;

struct KeySearchCase {
  int32_t frames[2];
  int32_t frame;
  int32_t key;
  float factor;
};

TEST(KeySearch, TableOfFrames) {
  const KeySearchCase cases[] = {
      {{0, 30}, 15, 0, 0.5f},    // between the keys
      {{0, 30}, 45, 1, 0.5f},    // past the last key: toward the first across the end
      {{10, 30}, 5, 1, 0.875f},  // before the first key
      {{0, 30}, 0, 0, 0.0f},
      {{0, 30}, 30, 1, 0.0f},
      {{20, 20}, 20, 1, 0.0f},   // two keys on one frame
      // Frames from a file at the ends of the int32 range: the differences do not overflow.
      {{INT32_MIN, INT32_MAX}, 0, 0, 0.5f},
      {{INT32_MIN + 5, 45}, 45, 1, 0.0f},
      {{INT32_MIN + 5, 45}, 50, 1, -5.0f / 2147483628.0f},
  };
  for (const KeySearchCase& c : cases) {
    SCOPED_TRACE(c.frame);
    const KeyFrameSearch found = FindKeyAtFrame(c.frames, sizeof(int32_t), 2, c.frame, 60);
    EXPECT_EQ(found.key, c.key);
    EXPECT_NEAR(found.factor, c.factor, 1e-6f);
  }
  const int32_t one[1] = {7};
  const KeyFrameSearch single = FindKeyAtFrame(one, sizeof(int32_t), 1, 40, 60);
  EXPECT_EQ(single.key, 0);
  EXPECT_EQ(single.factor, 0.0f);
  const int32_t wrapless[2] = {0, 60};  // length - last + first = 0
  EXPECT_EQ(FindKeyAtFrame(wrapless, sizeof(int32_t), 2, 61, 60).factor, 0.0f);
  // A length from the file at the ends of the int32 range: the frame before the first key, counted
  // from the last across the end, does not overflow either.
  const int32_t keys[2] = {2, 10};
  const KeyFrameSearch longMotion = FindKeyAtFrame(keys, sizeof(int32_t), 2, 1, INT32_MAX);
  EXPECT_EQ(longMotion.key, 1);
  EXPECT_NEAR(longMotion.factor, 2147483638.0 / 2147483639.0, 1e-6);
  const KeyFrameSearch negativeLength = FindKeyAtFrame(keys, sizeof(int32_t), 2, -5, INT32_MIN);
  EXPECT_EQ(negativeLength.key, 1);
  EXPECT_NEAR(negativeLength.factor, (-5.0 + INT32_MIN - 10) / (double{INT32_MIN} - 10 + 2), 1e-6);
}

struct PoseCase {
  int32_t motion;  // 0 loops, 1 does not
  int32_t frame;
  D3DVECTOR bone1;  // bone 1's animated position
  float bone1Scale;
  float bone0RotZ, bone0RotW;
};

// Hand computation: Catmull-Rom with tangents (next - previous) / 2; bone 1 sits at bone 0's key
// position (1, 0, 0) plus its rest offset (0, 10, 0) turned by bone 0's rotation plus its own key
// position. Between keys at t = 0.5 the spline is b / 2 + c / 2 + (tangent b - tangent c) / 8.
const PoseCase kPoses[] = {
    {0, 0, {1, 10, 0}, 1.0f, 0, 1},
    {0, 15, {13.2635319f, 6.3029813f, 0}, 1.5625f, 0.4299429f, 0.9028561f},
    {0, 30, {19, 0, 0}, 2.0f, 0.7071068f, 0.7071068f},
    {0, 45, {12.0710678f, 7.0710678f, 0}, 1.5f, 0.3826834f, 0.9238795f},  // back toward key 0
    {1, 0, {1, 10, 0}, 1.0f, 0, 1},
    {1, 15, {12.0710678f, 7.0710678f, 0}, 1.5f, 0.3826834f, 0.9238795f},
    {1, 30, {19, 0, 0}, 2.0f, 0.7071068f, 0.7071068f},
    {1, 45, {19, 0, 0}, 2.0f, 0.7071068f, 0.7071068f},  // holds the last key
};

TEST_F(Motion, PoseGoldenNumbersForLoopingAndNonLoopingMotions) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  for (const PoseCase& c : kPoses) {
    SCOPED_TRACE(testing::Message() << "motion " << c.motion << " frame " << c.frame);
    model->currentMotion = c.motion;
    model->currentFrame = c.frame;
    ASSERT_TRUE(ComputeBonePose(model, slot));
    ExpectNear(GetBonePosition(slot, 1), c.bone1, 1e-5f);
    const BoneState& s1 = State(slot, 1);
    EXPECT_NEAR(s1.animated._11, c.bone1Scale, 1e-5f);
    EXPECT_NEAR(s1.animated._22, c.bone1Scale, 1e-5f);
    // Bone 0's own matrix stays the identity; its rotation only turns the joint of bone 1, and
    // the rotation chains leave it out.
    EXPECT_EQ(State(slot, 0).animated._41, 0.0f);
    EXPECT_EQ(State(slot, 0).animated._11, 1.0f);
    EXPECT_NEAR(model->bones[0].animRotation[2], c.bone0RotZ, 1e-5f);
    EXPECT_NEAR(model->bones[0].animRotation[3], c.bone0RotW, 1e-5f);
    EXPECT_NEAR(s1.rotationChainQuat[3], 1.0f, 1e-6f);
  }
}

// Four keys, so that each neighbour of the keys around the frame is a key of its own: a looping
// motion repeats the first key before the start and wraps past the last to the first and second; a
// motion that does not loop repeats the last key and holds it after the end.
TEST_F(Motion, FourKeysChooseTheirNeighboursAtBothEnds) {
  int32_t slot;
  Model3* model = NewActiveModel(1, &slot);
  SizeMotions(model, 2);
  const float x[4] = {0, 10, 30, 70};  // root key positions at frames 0, 10, 20, 30 of a 60-frame motion
  const float identity[4] = {0, 0, 0, 1};
  GrowBoneKeyLists(&model->bones[0], 2);
  for (int32_t m = 0; m < 2; ++m) {
    InitMotion(&model->motions[static_cast<size_t>(m)]);
    model->motions[static_cast<size_t>(m)].length = 60;
    model->motions[static_cast<size_t>(m)].loop = m == 0 ? 1 : 0;
    SizeBoneKeyList(&model->bones[0].keyLists[static_cast<size_t>(m)], 4);
    for (int32_t k = 0; k < 4; ++k) SetKey(model, 0, m, k, 10 * k, {x[k], 0, 0}, identity, {1, 1, 1});
  }
  model->animated = 1;
  LinkBoneTree(model);
  ComputeBindPose(model, slot);
  struct Case {
    int32_t motion, frame;
    float expected;
  } cases[] = {
      {0, 5, SplineInterpolate(x[0], x[0], x[1], x[2], 0.5f)},
      {0, 25, SplineInterpolate(x[1], x[2], x[3], x[0], 0.5f)},
      {0, 45, SplineInterpolate(x[2], x[3], x[0], x[1], 0.5f)},  // (45 - 30) / (60 - 30): half way back
      {1, 5, SplineInterpolate(x[0], x[0], x[1], x[2], 0.5f)},
      {1, 25, SplineInterpolate(x[1], x[2], x[3], x[3], 0.5f)},
      {1, 45, x[3]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "motion " << c.motion << " frame " << c.frame);
    model->currentMotion = c.motion;
    model->currentFrame = c.frame;
    ASSERT_TRUE(ComputeBonePose(model, slot));
    EXPECT_NEAR(model->bones[0].keyPosition.x, c.expected, 1e-4f);
  }
}

TEST_F(Motion, RootKeyPositionsDoNotAccumulateOverFrames) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  model->currentFrame = 30;
  for (int i = 0; i < 5; ++i) ComputeBonePose(model, slot);
  ExpectNear(GetBonePosition(slot, 1), {19, 0, 0}, 1e-5f);
  ExpectNear(model->bones[0].animPosition, {1, 0, 0}, 1e-6f);
}

TEST_F(Motion, PoseByDriverStepsMatchesThePoseAtTheFrame) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  for (int i = 0; i < 45; ++i) AdvanceModelMotion(model);
  EXPECT_EQ(model->currentFrame, 45);
  ComputeBonePose(model, slot);
  ExpectNear(GetBonePosition(slot, 1), kPoses[3].bone1, 1e-5f);
}

TEST_F(Motion, SwitchRulesAndBlend) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  EXPECT_FALSE(SetMotion(model, 0));  // already current
  model->currentFrame = 30;
  ComputeBonePose(model, slot);  // the pose shown at frame 30 of motion 0
  EXPECT_FALSE(SetMotion(model, 2));
  EXPECT_EQ(model->currentFrame, 30);

  // First switch: the held pose is captured, but blend start gives weight 1, so the new motion's
  // pose shows at once.
  ASSERT_TRUE(SetMotionBlend(model, 1, 0.5f));
  EXPECT_EQ(model->currentFrame, 0);
  EXPECT_EQ(model->looped, 0);
  EXPECT_NEAR(State(slot, 1).blendSpeed, 1.0f / 30, 1e-7f);
  EXPECT_EQ(State(slot, 1).blendStart, 1);
  EXPECT_EQ(State(slot, 1).blendFromMotion, 0);
  EXPECT_EQ(State(slot, 1).blendFromFrame, 30);
  ApplyMotionBlend(model, slot);
  ExpectNear(GetBonePosition(slot, 1), {1, 10, 0}, 1e-5f);  // motion 1 at frame 0

  // Second switch: the shown pose moves from the pose at the switch toward the new motion by the
  // weight, which grows by the speed per frame step and reaches 1 after the blend time.
  model->currentFrame = 30;
  ApplyMotionBlend(model, slot);  // shows (19, 0, 0)
  ASSERT_TRUE(SetMotionBlend(model, 0, 0.5f));
  EXPECT_EQ(State(slot, 1).blendStart, 0);
  for (int i = 0; i < 15; ++i) AdvanceModelMotion(model);
  EXPECT_NEAR(State(slot, 1).blendWeight, 0.5f, 1e-5f);
  model->currentFrame = 0;  // target pose (1, 10, 0)
  ApplyMotionBlend(model, slot);
  ExpectNear(GetBonePosition(slot, 1), {10, 5, 0}, 1e-4f);  // halfway
  for (int i = 0; i < 20; ++i) AdvanceModelMotion(model);
  EXPECT_EQ(State(slot, 1).blendWeight, 1.0f);  // capped
  model->currentFrame = 0;
  ApplyMotionBlend(model, slot);
  ExpectNear(GetBonePosition(slot, 1), {1, 10, 0}, 1e-4f);

  EXPECT_TRUE(SetMotionByName(model, "stop"));
  EXPECT_EQ(model->currentMotion, 1);
  EXPECT_FALSE(SetMotionByName(model, "run"));
}

TEST_F(Motion, UvScrollAddsThousandthsPerStep) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  model->materials[0].uvScroll = 1;
  model->materials[0].uvScrollSpeed[0] = 1;
  model->materials[0].uvScrollSpeed[1] = -2;
  for (int i = 0; i < 1000; ++i) ScrollMaterialUvs(model);
  EXPECT_NEAR(model->materials[0].uvScrollOffset[0], 1.0, 1e-9);
  EXPECT_NEAR(model->materials[0].uvScrollOffset[1], -2.0, 1e-9);
}

TEST_F(Motion, MissingKeysAndMotionsPoseTheBoneAtRest) {
  int32_t slot;
  Model3* model = NewTwoBoneModel(&slot);
  model->bones[1].ownMotionOn = 1;
  model->bones[1].ownMotion = 9;  // names no motion of the model
  ASSERT_TRUE(ComputeBonePose(model, slot));
  EXPECT_EQ(model->bones[1].animScale.x, 1.0f);
  EXPECT_EQ(model->bones[1].animRotation[3], 1.0f);
  model->animated = 0;
  EXPECT_FALSE(ComputeBonePose(model, slot));
  EXPECT_FALSE(ComputeBonePose(nullptr, slot));
}
}  // namespace
