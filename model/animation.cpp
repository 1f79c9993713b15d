#include "model/animation.h"

#include "content/obj2.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "model/bone_pose.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "play/movie.h"
#include "sound/media.h"

// One update step of every animated thing; the stores not built yet add their steps here.
void AdvanceAnimations() {
  if (Media::IsVideoPlaying()) return;
  MovieStep();
  Obj2_AdvanceAll();
}

// Once per rendered frame: world matrices, render resources, bind poses, bone attachments.
// The pose and skinning steps come with the motion code.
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
  }
  for (int32_t i = 0; i < Chara_Count(); ++i) Chara_UpdateBoneAttachment(i);
}
