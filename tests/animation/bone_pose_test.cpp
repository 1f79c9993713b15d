/*
 * Checks the bone functions on small models built by hand: summing rest positions into a bind
 * pose, giving a motion or frame to a whole subtree, refusing bad indices, and deleting a bone.
 * The subtree calls follow the firstChild and nextSibling links, so a test sets parents first and
 * then calls LinkBoneTree, except where it writes damaged links itself.
 */
#include "animation_fixture.h"
#include "model/motion.h"

namespace {
using BonePose = AnimationTest;

TEST_F(BonePose, BindPoseSumsTheChainAndIgnoresParentsThatDoNotPrecede) {
  int32_t slot;
  Model3* model = NewActiveModel(4, &slot);
  model->bones[1].restPosition = {0, 10, 0};
  model->bones[1].parent = 0;
  model->bones[2].restPosition = {0, 5, 0};
  model->bones[2].parent = 1;
  model->bones[3].restPosition = {2, 0, 0};
  model->bones[3].parent = 3;  // names itself: keeps only its own translation
  ASSERT_TRUE(ComputeBindPose(model, slot));
  // Each bind position is the parent's plus the bone's own rest offset: bone 2 gets 0 + 10 + 5 =
  // 15 in y.
  ExpectNear(GetBoneBindPosition(slot, 0), {0, 0, 0}, 0);
  ExpectNear(GetBoneBindPosition(slot, 1), {0, 10, 0}, 1e-6f);
  ExpectNear(GetBoneBindPosition(slot, 2), {0, 15, 0}, 1e-6f);
  ExpectNear(GetBoneBindPosition(slot, 3), {2, 0, 0}, 1e-6f);
  EXPECT_FALSE(ComputeBindPose(nullptr, slot));
  // Queries outside the bone list answer with the origin and the identity.
  ExpectNear(GetBoneBindPosition(slot, -1), {0, 0, 0}, 0);
  ExpectNear(GetBonePosition(slot, 200), {0, 0, 0}, 0);
  EXPECT_EQ(GetBoneStateMatrix(slot, -5)._11, 1.0f);
}

TEST_F(BonePose, SubtreeMotionAndFrame) {
  int32_t slot;
  Model3* model = NewActiveModel(5, &slot);
  // The tree is 0 -> (1, 2) and 1 -> (3, 4), so a call on bone 1 must reach 3 and 4 but not 2.
  const int32_t parents[5] = {0, 0, 0, 1, 1};
  for (int32_t i = 1; i < 5; ++i) model->bones[i].parent = parents[i];
  SizeMotions(model, 3);
  LinkBoneTree(model);
  model->bones[1].ownMotion = 2;  // already on motion 2: its frame must not restart
  model->bones[1].ownFrame = 17;
  SetBoneMotion(model, 1, 2);
  EXPECT_EQ(model->bones[1].ownFrame, 17);
  for (int32_t b : {3, 4}) {
    EXPECT_EQ(model->bones[b].ownMotionOn, 1);
    EXPECT_EQ(model->bones[b].ownMotion, 2);
  }
  EXPECT_EQ(model->bones[2].ownMotionOn, 0);  // a sibling, not in the subtree
  SetBoneFrame(model, 1, 9);
  EXPECT_EQ(model->bones[3].ownFrame, 9);
  EXPECT_EQ(model->bones[2].ownFrame, 0);
  SetBoneFrame(model, 128, 5);
  SetBoneFrame(model, -1, 5);
  // Bone 0 is checked because an index clamped into range, instead of refused, could have written
  // there.
  EXPECT_EQ(model->bones[0].ownFrame, 0);
}

TEST_F(BonePose, NegativeAndMissingIndicesAreRefused) {
  int32_t slot;
  Model3* model = NewActiveModel(3, &slot);
  LinkBoneTree(model);
  SetBoneMotion(model, -1, 0);
  SetBoneMotion(model, 0, -1);
  SetBoneMotion(model, 0, 5);  // the model has one motion
  for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(model->bones[b].ownMotionOn, 0);
  EXPECT_FALSE(CopyBone(model, -1, 1));
  EXPECT_FALSE(CopyBone(model, 1, 128));
  EXPECT_FALSE(DeleteBone(model, -1));
  EXPECT_FALSE(SetMotion(model, -1));
  EXPECT_FALSE(SetMotionBlend(model, -3, 1.0f));
  // Nothing is compared afterwards; the call has to return without harm for an index below the
  // list.
  SetBoneStateMatrix(slot, -1, D3DMATRIX{});
  SetBoneMotionByName(model, "親ボーン", "none");
  EXPECT_EQ(model->bones[0].ownMotionOn, 0);
}

TEST_F(BonePose, CyclicLinksCannotHangTheSubtreeWalk) {
  int32_t slot;
  Model3* model = NewActiveModel(4, &slot);
  SizeMotions(model, 2);
  // Links as a damaged file could leave them: 1 -> 2 -> 3 -> 1 through children and siblings.
  model->bones[0].firstChild = 1;
  model->bones[1].firstChild = 2;
  model->bones[2].nextSibling = 3;
  model->bones[3].firstChild = 1;
  model->bones[3].nextSibling = 2;
  // From bone 0 the links lead to 1, 2 and 3 and then back to 1, so the walk must end at bones it
  // has already met.
  SetBoneMotion(model, 0, 1);
  for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(model->bones[b].ownMotion, 1) << b;
  SetBoneFrame(model, 3, 4);  // 3 -> 1 -> 2 -> back to 3
  EXPECT_EQ(model->bones[1].ownFrame, 4);
  EXPECT_EQ(model->bones[2].ownFrame, 4);
  // No link leads to bone 0, so the walk from bone 3 leaves its frame alone.
  EXPECT_EQ(model->bones[0].ownFrame, 0);
}

TEST_F(BonePose, DeleteRenumbersBonesParentsAndSkin) {
  int32_t slot;
  Model3* model = NewActiveModel(3, &slot);
  model->bones[1].parent = 0;
  model->bones[2].parent = 1;
  model->bones[2].restPosition = {0, 5, 0};
  CopyModelText(model->bones[2].name, kModelNameSize, "tip");
  model->positionCount = 1;
  model->skin.assign(1, SkinWeight{2, 1, 0.5f, 0});
  LinkBoneTree(model);
  // Bone 2 moves down to index 1. Its parent was the deleted bone, so it takes that bone's parent,
  // 0, and the skin record that named bone 2 now names 1.
  ASSERT_TRUE(DeleteBone(model, 1));
  EXPECT_EQ(model->boneCount, 2);
  EXPECT_STREQ(model->bones[1].name, "tip");
  EXPECT_EQ(model->bones[1].parent, 0);
  EXPECT_EQ(model->bones[1].restPosition.y, 5.0f);
  EXPECT_EQ(model->skin[0].bone0, 1);
  EXPECT_EQ(model->bones[0].firstChild, 1);  // the tree is linked again
  EXPECT_EQ(FindBoneByName(model, "tip"), 1);
}
}  // namespace
