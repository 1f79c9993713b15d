#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_math.h"
#include "model/animation.h"
#include "model/chara_object.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model_test_env.h"

namespace {

class CharaTest : public ModelEngineTest {
 protected:
  static D3DVECTOR Apply(int32_t index, D3DVECTOR p) {
    D3DVECTOR out;
    TransformPoint(&out, p, &Chara_GetTransform(index)->world);
    return out;
  }
};

void ExpectNear(D3DVECTOR a, D3DVECTOR b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(CharaTest, CreateReleaseAndReuse) {
  ASSERT_EQ(Chara_Create(), 0);
  ASSERT_EQ(Chara_Create(), 1);
  CHARA_OBJECT* first = Chara_Get(0);
  first->Chara_SetPos(1, 2, 3);
  first->Chara_SetQuat(0, 0, 0, 1);
  first->cullTest = 1;
  int32_t model = AllocModelSlot();
  first->modelSlot = model;
  Chara_Release(0);
  EXPECT_EQ(GetModel(model)->release.Load(), 1);  // its model slot is released with it
  EXPECT_EQ(Chara_Count(), 2);
  EXPECT_EQ(Chara_CountUsed(), 1);
  ASSERT_EQ(Chara_Create(), 0);
  CHARA_OBJECT* again = Chara_Get(0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->inUse, 1);
  EXPECT_EQ(again->visible, 1);
  EXPECT_EQ(again->modelSlot, 0);
  EXPECT_EQ(again->transformIndex, 0);
  EXPECT_FLOAT_EQ(again->position.x, 0);
  EXPECT_EQ(again->cullTest, 0);
  EXPECT_EQ(again->parentObject, -1);
  EXPECT_EQ(again->reservedPair[1], -1);
  EXPECT_EQ(Chara_GetTransform(0)->rotationMode, 0);
  EXPECT_EQ(Chara_Get(-1), nullptr);
  EXPECT_EQ(Chara_Get(2), nullptr);
  EXPECT_FALSE(Chara_SetPos(Chara_Get(7), 1, 1, 1));
  EXPECT_TRUE(Chara_SetPos(Chara_Get(1), 1, 1, 1));
}

// Objects are always the lowest free ones: after frees Chara_Create fills the holes first, and
// creating one after the last made (nothing freed since) finds the same object without starting
// over; past the holes the store grows.
TEST_F(CharaTest, CreatingGivesTheLowestFreeObjectAfterFrees) {
  for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(Chara_Create(), i);
  Chara_Release(1);
  Chara_Release(4);
  Chara_Get(2)->inUse = 0;  // let go directly, as some callers do
  EXPECT_EQ(Chara_Create(), 1);
  EXPECT_EQ(Chara_CreateAfter(1), 2);
  EXPECT_EQ(Chara_CreateAfter(2), 4);
  EXPECT_EQ(Chara_GetTransform(4)->rotationMode, 0);
  EXPECT_EQ(Chara_Get(4)->modelSlot, 4);
  EXPECT_EQ(Chara_CreateAfter(4), 6);
  EXPECT_EQ(Chara_CreateAfter(6), 7);
  EXPECT_EQ(Chara_Count(), 8);
  EXPECT_EQ(Chara_CountUsed(), 8);
  Chara_Release(0);
  EXPECT_EQ(Chara_Create(), 0);
  EXPECT_EQ(Chara_Create(), 8);
}

TEST_F(CharaTest, EulerWorldMatricesAgainstHandComputedOnes) {
  const int32_t i = Chara_Create();
  CHARA_OBJECT* o = Chara_Get(i);
  struct Case {
    D3DVECTOR rotation;
    D3DVECTOR point, expected;
    const char* what;
  } cases[] = {
      // (90, 0, 0) turns about Y: x goes to -z in the left-handed row-vector convention.
      {{90, 0, 0}, {1, 0, 0}, {0, 0, -1}, "first component about Y"},
      {{0, 90, 0}, {0, 1, 0}, {0, 0, 1}, "second component about X"},
      {{0, 0, 90}, {1, 0, 0}, {0, -1, 0}, "third component about Z, sign inverted"},
      // X: +y to +z, then Y: +z to +x, then Z(-90): +x to -y; any other order lands elsewhere.
      {{90, 90, 90}, {0, 1, 0}, {0, -1, 0}, "about X, then Y, then Z"},
  };
  for (const Case& c : cases) {
    o->Chara_SetRot(c.rotation);
    o->Chara_SetPos(0, 0, 0);
    o->Chara_SetScale(1, 1, 1);
    Chara_UpdateWorld(i);
    ExpectNear(Apply(i, c.point), c.expected, c.what);
  }
  // Scale, then rotation, then translation.
  o->Chara_SetRot(90, 0, 0);
  o->Chara_SetScale(2, 3, 4);
  o->Chara_SetPos(10, 20, 30);
  Chara_UpdateWorld(i);
  ExpectNear(Apply(i, {1, 1, 1}), {10 + 4, 20 + 3, 30 - 2}, "S x R x T");
}

TEST_F(CharaTest, QuaternionWorldMatrices) {
  const int32_t i = Chara_Create();
  CHARA_OBJECT* o = Chara_Get(i);
  o->Chara_SetPos(1, 2, 3);
  o->Chara_SetScale(2, 2, 2);
  o->Chara_SetQuat(0, 0, 0, 2);
  Chara_UpdateWorld(i);
  ExpectNear(Apply(i, {1, 0, 0}), {3, 2, 3}, "(0,0,0,2) is the identity");
  o->Chara_SetQuat(0, 0, 0, 0);
  Chara_UpdateWorld(i);
  ExpectNear(Apply(i, {1, 0, 0}), {3, 2, 3}, "(0,0,0,0) gives no rotation");
  EXPECT_FLOAT_EQ(o->orientation[3], 0);  // the stored quaternion is not normalised
  // 90 degrees about Y, unnormalised: x = 0, y = s, z = 0, w = s with s = 5 sin 45.
  const float s = 5.0f * std::sqrt(0.5f);
  o->Chara_SetScale(1, 1, 1);
  o->Chara_SetPos(0, 0, 0);
  o->Chara_SetQuat(0, s, 0, s);
  Chara_UpdateWorld(i);
  // m20 = 2(xz - yw) = -1 and m02 = 2(xz + yw) = 1: (1, 0, 0) goes to (0, 0, 1)... in the rows:
  // the point's x picks row 0 = (m00, m01, m02) = (0, 0, 1).
  ExpectNear(Apply(i, {1, 0, 0}), {0, 0, 1}, "quarter turn");
  EXPECT_EQ(Chara_GetTransform(i)->rotationMode, 1);
  o->Chara_SetRot(0, 0, 0);
  EXPECT_EQ(Chara_GetTransform(i)->rotationMode, 0);
  EXPECT_FLOAT_EQ(o->orientation[1], s);  // kept
}

TEST_F(CharaTest, ChildOfAParentObjectAndOfABoneFollowsIt) {
  const int32_t parent = Chara_Create();
  const int32_t child = Chara_Create();
  Chara_Get(parent)->Chara_SetPos(100, 0, 0);
  const int32_t slot = Chara_Get(parent)->modelSlot;
  ASSERT_EQ(AllocModelSlot(), 0);
  ASSERT_EQ(AllocModelSlot(), 1);
  ASSERT_EQ(slot, 0);
  // The parent's model: bone 1 animated to a translation of (0, 10, 0).
  D3DMATRIX bone;
  MakeTranslationMatrix(&bone, {0, 10, 0});
  GetModelRuntime(slot)->boneStates[1].animated = bone;
  CHARA_OBJECT* c = Chara_Get(child);
  c->parentObject = parent;
  c->parentBone = 1;
  c->Chara_SetPos(555, 555, 555);  // an attached object's own placement does not count
  UpdateModels();
  // world = RotY(90) x RotX(-90) x bone x parent world.
  D3DMATRIX expected, turn;
  MakeRotationYMatrix(&expected, 90);
  MakeRotationXMatrix(&turn, -90);
  MultiplyMatrix(&expected, expected, turn);
  MultiplyMatrix(&expected, expected, bone);
  D3DMATRIX parentWorld;
  MakeTranslationMatrix(&parentWorld, {100, 0, 0});
  MultiplyMatrix(&expected, expected, parentWorld);
  const D3DMATRIX& world = Chara_GetTransform(child)->world;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(world.m[r][k], expected.m[r][k], 1e-5f) << r << "," << k;
  ExpectNear(Apply(child, {0, 0, 0}), {100, 10, 0}, "origin follows the bone");
  // The parent moves: the child follows on the next frame.
  Chara_Get(parent)->Chara_SetPos(0, 0, 50);
  UpdateModels();
  ExpectNear(Apply(child, {0, 0, 0}), {0, 10, 50}, "follows the parent");
  // A bone the parent's model does not have: only the turn and the parent's world matrix.
  c->parentBone = 5;
  UpdateModels();
  ExpectNear(Apply(child, {0, 0, 0}), {0, 0, 50}, "no such bone");
  // A parent index that names no object leaves the matrix the object's own.
  c->parentObject = 9;
  UpdateModels();
  ExpectNear(Apply(child, {0, 0, 0}), {555, 555, 555}, "no such parent");
}

TEST_F(CharaTest, ClearStoreKeepsTheTransforms) {
  Chara_Create();
  Chara_Create();
  CharaTransform* t1 = Chara_GetTransform(1);
  Chara_ClearStore();
  EXPECT_EQ(Chara_Count(), 0);
  EXPECT_EQ(Chara_Create(), 0);
  EXPECT_EQ(Chara_Create(), 1);
  EXPECT_EQ(Chara_GetTransform(1), t1);
}

}  // namespace
