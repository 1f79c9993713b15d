#include "model/animation.h"

#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "model/bone_pose.h"
#include "model/chara_object.h"
#include "model/compound_object.h"
#include "model/cpu_skinning.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/motion.h"

namespace {
const ModelMotion* MotionAt(const Model3* model, int32_t motion) {
  const int32_t stored = static_cast<int32_t>(model->motions.size());
  const int32_t count = model->motionCount < stored ? model->motionCount : stored;
  if (motion < 0 || motion >= count) return nullptr;
  return &model->motions[static_cast<size_t>(motion)];
}

void AddBlendSpeeds(Model3* model) {
  ModelRuntime* runtime = GetModelRuntime(model->slotIndex);
  if (!runtime || GetModel(model->slotIndex) != model) return;
  for (BoneState& s : runtime->boneStates) {
    if (s.blendActive != 1) continue;
    s.blendWeight += s.blendSpeed;
    if (s.blendWeight > 1) s.blendWeight = 1;
  }
}

// The end of the motion that was current when the step began. A next motion that names the motion
// itself loops it; one that names no motion of the model counts as none. So the frame is always
// brought back inside the motion and never grows without bound.
void EndOfMotion(Model3* model, int32_t motionIndex) {
  const ModelMotion* motion = MotionAt(model, motionIndex);
  if (!motion) {
    model->currentFrame = 0;
    return;
  }
  if (model->currentFrame < motion->length) return;
  const int32_t next = motion->next;
  if (next != -1 && next != motionIndex && MotionAt(model, next)) {
    SetMotion(model, next);
  } else if (motion->loop == 1 || (next == motionIndex && next != -1)) {
    model->currentFrame = 0;
    model->looped = 1;
  } else {
    model->currentFrame = motion->length > 0 ? motion->length : 0;
  }
}

void AdvanceBoneFrames(Model3* model) {
  const int32_t bones = model->boneCount < 0 ? 0 : (model->boneCount < kModelMaxBones ? model->boneCount : kModelMaxBones);
  for (int32_t b = 0; b < bones; ++b) {
    ModelBone& bone = model->bones[b];
    bone.ownFrameAccumulator += 1;
    while (bone.ownFrameAccumulator >= 1) {
      bone.ownFrame += 1;
      bone.ownFrameAccumulator -= 1;
      if (bone.ownFrame < 0) bone.ownFrame = 0;
      const ModelMotion* motion = MotionAt(model, bone.ownMotion);
      if (!motion) {
        bone.ownFrame = 0;
      } else if (bone.ownFrame >= motion->length) {
        bone.ownFrame = motion->loop == 1 ? 0 : (motion->length > 0 ? motion->length : 0);
      }
    }
  }
}
}  // namespace

void AdvanceModelMotion(Model3* model) {
  const int32_t stepMotion = model->currentMotion;
  model->frameAccumulator += 1;
  while (model->frameAccumulator >= 1) {
    model->currentFrame += 1;
    model->frameAccumulator -= 1;
    AddBlendSpeeds(model);
    ScrollMaterialUvs(model);
    if (model->currentFrame < 0) model->currentFrame = 0;
    EndOfMotion(model, stepMotion);
    FindBoneKeys(model);
  }
  AdvanceBoneFrames(model);
}

// Once per rendered frame: world matrices, render resources, bind poses, blended bone poses,
// skinning, then the bone attachments that read the new poses.
void UpdateModels() {
  if (!IsStepAllowed() || g_engineMain.contentSuspend) return;
  for (int32_t i = 0; i < Chara_Count(); ++i) Chara_UpdateWorld(i);
  const int32_t count = GetModelCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    Model3* model = GetModel(slot);
    if (!IsModelActive(model)) continue;
    BuildRenderResources(model, slot);
    if (!model->animated) continue;
    ComputeBindPose(model, slot);
    ModelRuntime* runtime = GetModelRuntime(slot);
    if (runtime && !runtime->boneStates.empty() && runtime->boneStates[0].blendActive == 1) ApplyMotionBlend(model, slot);
    else ComputeBonePose(model, slot);
    SkinModel(model, slot);
  }
  for (int32_t i = 0; i < Chara_Count(); ++i) Chara_UpdateBoneAttachment(i);
}
