// What the animation tests share: the LoaderLock of a running engine, models placed in store slots
// and made active by hand (no file, no loader thread), and the two-bone fixture model.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/bone_pose.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/win/threads.h"

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&g_engineMain.loaderLock); }
  void TearDown() override {
    DestroyAllModels();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }

  // A model in a fresh slot with the given bone count, its runtime sized, loaded and ready.
  Model3* NewActiveModel(int32_t bones, int32_t* slotOut) {
    const int32_t slot = AllocModelSlot();
    EXPECT_GE(slot, 0);
    Model3* model = GetModel(slot);
    model->boneCount = bones;
    Activate(model);
    *slotOut = slot;
    return model;
  }
  static void Activate(Model3* model) {
    ModelRuntime* runtime = GetModelRuntime(model->slotIndex);
    SizeModelRuntime(runtime);
    model->loaded.Store(1);
    runtime->ready = 1;
  }

  static void SetKey(Model3* model, int32_t bone, int32_t motion, int32_t key, int32_t frame, D3DVECTOR position,
                     const float rotation[4], D3DVECTOR scale) {
    BoneKey& k = model->bones[bone].keyLists[static_cast<size_t>(motion)].keys[static_cast<size_t>(key)];
    k.frame = frame;
    k.position = position;
    for (int c = 0; c < 4; ++c) k.rotation[c] = rotation[c];
    k.scale = scale;
  }

  // Bone 0 the root, bone 1 its child resting at (0, 10, 0). Motion 0 loops, motion 1 does not,
  // both 60 frames with the same keys at frames 0 and 30:
  //   bone 0: position (1, 0, 0) at both keys, rotation identity then 90 degrees about z;
  //   bone 1: position (0, 0, 0) then (8, 0, 0), scale 1 then 2, rotation identity.
  Model3* NewTwoBoneModel(int32_t* slot) {
    Model3* model = NewActiveModel(2, slot);
    model->bones[1].restPosition = {0, 10, 0};
    model->bones[1].parent = 0;
    SizeMotions(model, 2);
    for (int32_t m = 0; m < 2; ++m) {
      InitMotion(&model->motions[static_cast<size_t>(m)]);
      model->motions[static_cast<size_t>(m)].length = 60;
      model->motions[static_cast<size_t>(m)].loop = m == 0 ? 1 : 0;
      model->motions[static_cast<size_t>(m)].next = -1;
    }
    CopyModelText(model->motions[0].name, kModelNameSize, "walk");
    CopyModelText(model->motions[1].name, kModelNameSize, "stop");
    const float identity[4] = {0, 0, 0, 1};
    const float s = std::sqrt(0.5f);
    const float quarterZ[4] = {0, 0, s, s};
    for (int32_t b = 0; b < 2; ++b) {
      GrowBoneKeyLists(&model->bones[b], 2);
      for (int32_t m = 0; m < 2; ++m) SizeBoneKeyList(&model->bones[b].keyLists[static_cast<size_t>(m)], 2);
    }
    for (int32_t m = 0; m < 2; ++m) {
      SetKey(model, 0, m, 0, 0, {1, 0, 0}, identity, {1, 1, 1});
      SetKey(model, 0, m, 1, 30, {1, 0, 0}, quarterZ, {1, 1, 1});
      SetKey(model, 1, m, 0, 0, {0, 0, 0}, identity, {1, 1, 1});
      SetKey(model, 1, m, 1, 30, {8, 0, 0}, identity, {2, 2, 2});
    }
    model->animated = 1;
    LinkBoneTree(model);
    ComputeBindPose(model, *slot);
    return model;
  }

  static BoneState& State(int32_t slot, int32_t bone) { return GetModelRuntime(slot)->boneStates[static_cast<size_t>(bone)]; }
};

inline void ExpectNear(D3DVECTOR actual, D3DVECTOR expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}
