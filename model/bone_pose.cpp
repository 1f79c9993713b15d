#include "model/bone_pose.h"

#include "core/engine_math.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"

namespace {
BoneState* FindBoneState(int32_t slot, int32_t bone) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime || bone < 0 || static_cast<size_t>(bone) >= runtime->boneStates.size()) return nullptr;
  return &runtime->boneStates[static_cast<size_t>(bone)];
}
}  // namespace

bool ComputeBindPose(Model3* model, int32_t slot) {
  if (!model) return false;
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime) return true;
  int32_t count = model->boneCount < kModelMaxBones ? model->boneCount : kModelMaxBones;
  if (count > static_cast<int32_t>(runtime->boneStates.size())) count = static_cast<int32_t>(runtime->boneStates.size());
  const float identity[4] = {0, 0, 0, 1};
  for (int32_t i = 0; i < count; ++i) {
    D3DVECTOR position = i == 0 ? D3DVECTOR{0, 0, 0} : model->bones[i].restPosition;
    runtime->boneStates[i].bind = MatrixFromTrs(position, identity, D3DVECTOR{1, 1, 1});
  }
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (model->bones[j].parent == i)
        MultiplyMatrix(&runtime->boneStates[j].bind, runtime->boneStates[j].bind, runtime->boneStates[i].bind);
  return true;
}

D3DVECTOR GetBoneBindPosition(int32_t slot, int32_t bone) {
  D3DVECTOR out{0, 0, 0};
  if (BoneState* state = FindBoneState(slot, bone)) TransformPoint(&out, D3DVECTOR{0, 0, 0}, &state->bind);
  return out;
}

D3DVECTOR GetBonePosition(int32_t slot, int32_t bone) {
  D3DVECTOR out{0, 0, 0};
  if (BoneState* state = FindBoneState(slot, bone)) TransformPoint(&out, D3DVECTOR{0, 0, 0}, &state->animated);
  return out;
}

D3DMATRIX GetBoneStateMatrix(int32_t slot, int32_t bone) {
  D3DMATRIX m;
  SetIdentityMatrix(&m);
  if (BoneState* state = FindBoneState(slot, bone)) m = state->animated;
  return m;
}

void SetBoneStateMatrix(int32_t slot, int32_t bone, const D3DMATRIX& matrix) {
  if (BoneState* state = FindBoneState(slot, bone)) state->animated = matrix;
}
