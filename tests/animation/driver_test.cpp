#include "animation_fixture.h"
#include "model/animation.h"
#include "model/motion.h"
#include "play/animation_step.h"

namespace {
using Driver = AnimationTest;

// The two-bone model with a third motion of 60 frames that loops and has no keys, active in its slot.
class DriverSteps : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    model_ = NewTwoBoneModel(&slot_);
    SizeMotions(model_, 3);
    InitMotion(&model_->motions[2]);
    model_->motions[2].length = 60;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) AdvanceAnimations();
  }
  Model3* model_ = nullptr;
  int32_t slot_ = -1;
};

TEST_F(DriverSteps, NonLoopingMotionStopsAtItsLength) {
  model_->motions[0].loop = 0;
  Steps(60);
  EXPECT_EQ(model_->currentFrame, 60);
  Steps(500);
  EXPECT_EQ(model_->currentFrame, 60);
  EXPECT_EQ(model_->looped, 0);
}

TEST_F(DriverSteps, LoopingMotionWrapsToZero) {
  Steps(59);
  EXPECT_EQ(model_->currentFrame, 59);
  EXPECT_EQ(model_->looped, 0);
  Steps(1);
  EXPECT_EQ(model_->currentFrame, 0);
  EXPECT_EQ(model_->looped, 1);
}

TEST_F(DriverSteps, NextMotionChainsAtTheEnd) {
  model_->motions[0].next = 2;
  model_->motions[2].loop = 0;
  Steps(59);
  EXPECT_EQ(model_->currentMotion, 0);
  Steps(1);
  EXPECT_EQ(model_->currentMotion, 2);
  EXPECT_EQ(model_->currentFrame, 0);
  EXPECT_EQ(model_->looped, 0);
  Steps(10);
  EXPECT_EQ(model_->currentFrame, 10);
}

struct EndCase {
  const char* name;
  int16_t next;
  uint8_t loop;
  int32_t frameAfter;  // after 60 + 25 steps
  uint8_t looped;
};

TEST_F(DriverSteps, SelfOrMissingNextMotionLoopsOrHolds) {
  const EndCase cases[] = {
      {"selfNotLooping", 0, 0, 25, 1},  // a motion that names itself next plays again
      {"selfLooping", 0, 1, 25, 1},
      {"missingNotLooping", 7, 0, 60, 0},  // a next motion the model does not have counts as none
      {"missingLooping", 7, 1, 25, 1},
      {"negativeNotLooping", -5, 0, 60, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    model_->currentMotion = 0;
    model_->currentFrame = 0;
    model_->frameAccumulator = 0;
    model_->looped = 0;
    model_->motions[0].next = c.next;
    model_->motions[0].loop = c.loop;
    Steps(85);
    EXPECT_EQ(model_->currentMotion, 0);
    EXPECT_EQ(model_->currentFrame, c.frameAfter);
    EXPECT_EQ(model_->looped, c.looped);
  }
}

TEST_F(DriverSteps, BoneOwnFramesAdvanceEveryStep) {
  model_->motions[1].loop = 0;
  model_->bones[1].ownMotion = 1;
  model_->bones[0].ownMotion = 0;
  Steps(70);
  EXPECT_EQ(model_->bones[1].ownFrame, 60);  // held at the end of a motion that does not loop
  EXPECT_EQ(model_->bones[0].ownFrame, 10);  // wrapped once in a looping one
  model_->bones[1].ownMotion = 40;            // no such motion: the frame stays inside
  Steps(3);
  EXPECT_EQ(model_->bones[1].ownFrame, 0);
}

TEST_F(DriverSteps, ModelsThatAreNotReadyDoNotMove) {
  GetModelRuntime(slot_)->ready = 0;
  Steps(10);
  EXPECT_EQ(model_->currentFrame, 0);
}

TEST_F(DriverSteps, UpdateModelsPosesAndBlendsTheActiveModels) {
  Steps(30);
  UpdateModels();
  ExpectNear(GetBonePosition(slot_, 1), {19, 0, 0}, 1e-5f);
  ASSERT_TRUE(SetMotionBlend(model_, 1, 1.0f));
  UpdateModels();  // first switch: the new motion's frame 0 at once
  ExpectNear(GetBonePosition(slot_, 1), {1, 10, 0}, 1e-5f);
  model_->animated = 0;
  Steps(30);
  SetBoneStateMatrix(slot_, 1, D3DMATRIX{});
  UpdateModels();  // not animated: no pose
  EXPECT_EQ(GetBoneStateMatrix(slot_, 1)._11, 0.0f);
}
}  // namespace
