// An animated model on the headless device: the driver steps its motion, the per-frame update poses
// and skins it, and the skinned triangles, drawn as they are on screen, move between two frames.
#include <gtest/gtest.h>

#include <cmath>

#include "../render/render_fixture.h"
#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/animation.h"
#include "model/bone_pose.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/threads.h"
#include "play/animation_step.h"
#include "render/fixed_passes.h"

namespace {
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};

class AnimatedFrame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
    slot_ = AllocModelSlot();
    ASSERT_GE(slot_, 0);
    model_ = GetModel(slot_);
    // Bone 1 rests at (0, 10, 0); one motion of 60 frames with keys at 0 and 30 moving it by
    // (18, -10, 0). A unit square around the bone's rest position is bound to it alone.
    model_->boneCount = 2;
    model_->bones[1].restPosition = {0, 10, 0};
    model_->bones[1].parent = 0;
    LinkBoneTree(model_);
    SizeMotions(model_, 1);
    model_->motions[0].length = 60;
    model_->motions[0].loop = 1;
    for (int32_t b = 0; b < 2; ++b) {
      GrowBoneKeyLists(&model_->bones[b], 1);
      SizeBoneKeyList(&model_->bones[b].keyLists[0], 2);
      model_->bones[b].keyLists[0].keys[1].frame = 30;
    }
    model_->bones[1].keyLists[0].keys[1].position = {18, -10, 0};
    model_->positionCount = 4;
    model_->positions = {{-1, 9, 0}, {1, 9, 0}, {1, 11, 0}, {-1, 11, 0}};
    model_->skin.assign(4, SkinWeight{1, 1, 1.0f, 0});
    model_->faceCount = 1;
    GrowFaces(model_, 1);
    model_->faces[0].cornerCount = 4;
    for (int32_t k = 0; k < 4; ++k) model_->faces[0].corners[k].position = k;
    model_->animated = 1;
    model_->normalMode = 0;
    SetRenderType(model_, 0);
    SizeModelRuntime(GetModelRuntime(slot_));
    ComputeBindPose(model_, slot_);
    model_->loaded.Store(1);
    GetModelRuntime(slot_)->ready = 1;
  }
  void TearDown() override {
    DestroyAllModels();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    EngineFrame::TearDown();
  }
  // Model units to back-buffer pixels: x right, y up, 20 pixels a unit, the origin at (100, 400).
  static float ScreenX(float x) { return 100 + 20 * x; }
  static float ScreenY(float y) { return 400 - 20 * y; }
  void DrawSkinnedModel() {
    IDirect3DDevice9* device = g_framework.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    SetDefaultRenderStates();
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ScreenVertex v[6];
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
      const D3DVECTOR p = model_->skinnedPositions[static_cast<size_t>(corners[i])];
      v[i] = {ScreenX(p.x), ScreenY(p.y), 0.5f, 1.0f, 0xFF00FF00u};
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ScreenVertex));
    device->EndScene();
    ReadBack();
  }
  bool Green(float x, float y) const {
    return Near(Pixel(static_cast<int>(ScreenX(x)), static_cast<int>(ScreenY(y))), {0, 255, 0}, 8);
  }
  Model3* model_ = nullptr;
  int32_t slot_ = -1;
};

TEST_F(AnimatedFrame, TheSkinnedModelMovesWithItsMotion) {
  UpdateModels();
  DrawSkinnedModel();
  EXPECT_TRUE(Green(0, 10));  // frame 0: the square around the bone's rest position
  EXPECT_FALSE(Green(18, 0));
  for (int i = 0; i < 30; ++i) AdvanceAnimations();
  ASSERT_EQ(model_->currentFrame, 30);
  UpdateModels();
  DrawSkinnedModel();
  EXPECT_FALSE(Green(0, 10));
  EXPECT_TRUE(Green(18, 0));  // frame 30: moved by the key
}
}  // namespace
