/*
 * Computes the bind matrices of a model's bones, gives access to their posed matrices, and edits
 * the bone list. The bones themselves live in the model, while their matrices live in the runtime
 * record of the model's slot, so the getters take a slot and the editing calls take the model.
 * Changes of a bone's own motion or frame spread down its subtree through the child and sibling
 * links. Those links are derived from the parent indices, so a change to the parents has to be
 * followed by LinkBoneTree.
 */
#include "model/bone_pose.h"

#include <cstring>

#include "core/engine_math.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"

namespace {
// Null when the slot has no runtime or the bone is outside its states. The getters then keep the
// default they set beforehand (origin or identity), and the setter does nothing.
BoneState* FindBoneState(int32_t slot, int32_t bone) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime || bone < 0 || static_cast<size_t>(bone) >= runtime->boneStates.size()) return nullptr;
  return &runtime->boneStates[static_cast<size_t>(bone)];
}

// Clamps the stored count to 0..kModelMaxBones, so loops over the fixed bone range stay inside it
// even when the count is out of range.
int32_t BoneLimit(const Model3* model) {
  return model->boneCount < 0 ? 0 : (model->boneCount < kModelMaxBones ? model->boneCount : kModelMaxBones);
}

// Visits the bone and every bone reached from its first child along first-child and next-sibling
// links. Each bone is visited once, so links that form a cycle cannot keep the walk going.
template <typename Visit>
void WalkSubtree(Model3* model, int32_t bone, Visit visit) {
  // The caller must have checked the bone's range, since it indexes seen and bones directly.
  bool seen[kModelMaxBones] = {};
  int32_t stack[kModelMaxBones];
  int32_t depth = 0;
  seen[bone] = true;
  visit(model->bones[bone]);
  // The start bone's own siblings are not followed, as they lie outside its subtree. Index 0
  // counts as no link here and below, so the walk never enters the root from another bone.
  const int32_t first = model->bones[bone].firstChild;
  if (first > 0 && first < kModelMaxBones) stack[depth++] = first;
  while (depth > 0) {
    const int32_t b = stack[--depth];
    // A bone can be pushed twice before it is first popped, so the test at the push is not enough.
    if (seen[b]) continue;
    seen[b] = true;
    visit(model->bones[b]);
    const int32_t sibling = model->bones[b].nextSibling;
    const int32_t child = model->bones[b].firstChild;
    if (sibling > 0 && sibling < kModelMaxBones && !seen[sibling] && depth < kModelMaxBones) stack[depth++] = sibling;
    // Pushed after the sibling and so popped first: a bone's descendants are visited before its
    // next sibling.
    if (child > 0 && child < kModelMaxBones && !seen[child] && depth < kModelMaxBones) stack[depth++] = child;
  }
}
}  // namespace

// Binds use rest positions only, with identity rotation and unit scale, and bone 0 is pinned to
// the origin. False means a null model; a slot without a runtime has nothing to fill and still
// returns true.
bool ComputeBindPose(Model3* model, int32_t slot) {
  if (!model) return false;
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime) return true;
  int32_t count = BoneLimit(model);
  if (count > static_cast<int32_t>(runtime->boneStates.size())) count = static_cast<int32_t>(runtime->boneStates.size());
  const float identity[4] = {0, 0, 0, 1};
  for (int32_t i = 0; i < count; ++i) {
    D3DVECTOR position = i == 0 ? D3DVECTOR{0, 0, 0} : model->bones[i].restPosition;
    runtime->boneStates[i].bind = MatrixFromTrs(position, identity, D3DVECTOR{1, 1, 1});
  }
  // Parents precede children, so one ascending pass composes every chain; a parent index that is
  // not below the bone's own is never matched and the bone keeps its own translation.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (model->bones[j].parent == i)
        MultiplyMatrix(&runtime->boneStates[j].bind, runtime->boneStates[j].bind, runtime->boneStates[i].bind);
  return true;
}

D3DVECTOR GetBoneBindPosition(int32_t slot, int32_t bone) {
  D3DVECTOR out{0, 0, 0};
  // Transforming the origin by the matrix yields the bone's position.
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

D3DMATRIX GetBoneRotationChain(int32_t slot, int32_t bone) {
  D3DMATRIX m;
  SetIdentityMatrix(&m);
  if (BoneState* state = FindBoneState(slot, bone)) m = state->rotationChain;
  return m;
}

void GetBoneRotationQuat(int32_t slot, int32_t bone, float out[4]) {
  QuatIdentity(out);
  if (BoneState* state = FindBoneState(slot, bone)) std::memcpy(out, state->rotationChainQuat, sizeof state->rotationChainQuat);
}

void SetBoneMotion(Model3* model, int32_t bone, int32_t motion) {
  if (!model || bone < 0 || bone >= kModelMaxBones) return;
  if (motion < 0 || motion >= model->motionCount) return;
  WalkSubtree(model, bone, [motion](ModelBone& b) {
    if (b.ownMotion == motion) return;  // already playing it: the frame is not restarted
    b.ownMotionOn = 1;
    b.ownMotion = motion;
    b.ownFrame = 0;
  });
}

// The frame is stored unchecked; AdvanceBoneFrames brings a negative or overlong one back into
// range at the next step.
void SetBoneFrame(Model3* model, int32_t bone, int32_t frame) {
  if (!model || bone < 0 || bone >= kModelMaxBones) return;
  WalkSubtree(model, bone, [frame](ModelBone& b) { b.ownFrame = frame; });
}

int32_t FindBoneByName(const Model3* model, const char* name) {
  if (!model || !name) return -1;
  int32_t found = -1;
  // The search does not stop at a match, so among bones of the same name the last one wins.
  // FindMotionByName does likewise.
  for (int32_t i = 0; i < BoneLimit(model); ++i)
    if (std::strcmp(model->bones[i].name, name) == 0) found = i;
  return found;
}

int32_t FindMotionByName(const Model3* model, const char* name) {
  if (!model || !name) return -1;
  int32_t found = -1;
  // The smaller of the declared and the stored count bounds the search, so a declared count that
  // is too large cannot index past the stored motions.
  const int32_t count = model->motionCount < static_cast<int32_t>(model->motions.size())
                            ? model->motionCount
                            : static_cast<int32_t>(model->motions.size());
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(model->motions[static_cast<size_t>(i)].name, name) == 0) found = i;
  return found;
}

void SetBoneMotionByName(Model3* model, const char* boneName, const char* motionName) {
  const int32_t bone = FindBoneByName(model, boneName);
  const int32_t motion = FindMotionByName(model, motionName);
  // Both names must resolve; otherwise no bone is changed.
  if (bone < 0 || motion < 0) return;
  SetBoneMotion(model, bone, motion);
}

void SetBoneFrameByName(Model3* model, const char* boneName, int32_t frame) {
  const int32_t bone = FindBoneByName(model, boneName);
  if (bone < 0) return;
  SetBoneFrame(model, bone, frame);
}

bool CopyBone(Model3* model, int32_t source, int32_t target) {
  if (!model) return false;
  // The indices are checked against the capacity and not the bone count, so the target may lie
  // past the bones in use.
  if (source < 0 || source >= kModelMaxBones || target < 0 || target >= kModelMaxBones) return false;
  if (source == target) return true;
  const ModelBone& from = model->bones[source];
  ModelBone& to = model->bones[target];
  std::memcpy(to.name, from.name, sizeof to.name);
  to.restPosition = from.restPosition;
  std::memcpy(to.restRotation, from.restRotation, sizeof to.restRotation);
  to.restScale = from.restScale;
  to.parent = from.parent;
  const int32_t motions = model->motionCount > 0 ? model->motionCount : 0;
  // The target needs one key list per motion before the loop below indexes them.
  GrowBoneKeyLists(&to, motions);
  for (int32_t m = 0; m < motions; ++m) {
    // A motion for which the source holds no list leaves the target with an empty one, so that
    // none of its old keys remain.
    if (static_cast<size_t>(m) >= from.keyLists.size()) {
      SizeBoneKeyList(&to.keyLists[static_cast<size_t>(m)], 0);
      continue;
    }
    const BoneKeyList& list = from.keyLists[static_cast<size_t>(m)];
    int32_t n = list.keyCount < static_cast<int32_t>(list.keys.size()) ? list.keyCount : static_cast<int32_t>(list.keys.size());
    if (n < 0) n = 0;
    BoneKeyList& out = to.keyLists[static_cast<size_t>(m)];
    SizeBoneKeyList(&out, n);
    for (int32_t k = 0; k < n; ++k) out.keys[static_cast<size_t>(k)] = list.keys[static_cast<size_t>(k)];
  }
  const int32_t larger = source > target ? source : target;
  if (model->boneCount < larger) model->boneCount = larger;
  return true;
}

// Closes the gap by moving each later bone down one index and renumbering the references to it.
// Deleting bone 2 of 5 moves bones 3 and 4 to 2 and 3; a moved bone whose parent was 3 now names
// 2, and one whose parent was 2 is attached to bone 0.
bool DeleteBone(Model3* model, int32_t bone) {
  if (!model || bone < 0 || bone >= BoneLimit(model)) return false;
  const int32_t count = BoneLimit(model);
  for (int32_t i = bone + 1; i < count; ++i) {
    CopyBone(model, i, i - 1);
    int32_t& parent = model->bones[i - 1].parent;
    if (parent == bone) parent = 0;
    if (parent > bone) parent -= 1;
    // Ascending order matters: a weight changed from i to i - 1 is not matched again, because
    // later passes look for higher indices.
    for (int32_t n = 0; n < model->positionCount && static_cast<size_t>(n) < model->skin.size(); ++n) {
      SkinWeight& w = model->skin[static_cast<size_t>(n)];
      if (w.bone0 == i) w.bone0 = static_cast<uint8_t>(i - 1);
      if (w.bone1 == i) w.bone1 = static_cast<uint8_t>(i - 1);
    }
  }
  // The count never drops below one through this call.
  if (model->boneCount > 1) model->boneCount -= 1;
  LinkBoneTree(model);  // the copies carry no links; the tree is derived again from the parents
  return true;
}
