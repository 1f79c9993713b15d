/*
 * Turns a model's stored keys into bone matrices for its current frame. Switching motion rewinds
 * the frame and sets up a blend in each bone state. ApplyMotionBlend then keeps the shown
 * matrices, has ComputeBonePose make the new pose, and mixes the two. ComputeBonePose first picks
 * a key and factor per bone, then interpolates the bones in ascending order, because a child reads
 * the pose its parent has just received. Keys, factors and joint poses are kept in the model,
 * matrices and blend state in the slot's ModelRuntime.
 */
#include "model/motion.h"

#include <cstring>

#include "core/engine_math.h"
#include "model/bone_pose.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"

namespace {
// Keeps bone loops within 0 to kModelMaxBones whatever count the model states.
int32_t BoneLimit(const Model3* model) {
  return model->boneCount < 0 ? 0 : (model->boneCount < kModelMaxBones ? model->boneCount : kModelMaxBones);
}

// The smaller of the stated and the stored count: 5 stated with 3 stored gives 3, and a negative
// count gives 0.
int32_t MotionLimit(const Model3* model) {
  const int32_t stored = static_cast<int32_t>(model->motions.size());
  return model->motionCount < 0 ? 0 : (model->motionCount < stored ? model->motionCount : stored);
}

const ModelMotion* MotionAt(const Model3* model, int32_t motion) {
  if (motion < 0 || motion >= MotionLimit(model)) return nullptr;
  return &model->motions[static_cast<size_t>(motion)];
}

// The key list bone b plays now (its own motion or the model's) and that motion; null when the
// motion does not exist or the bone has no list for it.
const BoneKeyList* PlayedKeys(const Model3* model, int32_t b, const ModelMotion** motion, int32_t* frame) {
  const ModelBone& bone = model->bones[b];
  const int32_t index = bone.ownMotionOn == 1 ? bone.ownMotion : model->currentMotion;
  // Written before the checks below, so the caller gets a frame even when the result is null.
  if (frame) *frame = bone.ownMotionOn == 1 ? bone.ownFrame : model->currentFrame;
  *motion = MotionAt(model, index);
  if (!*motion || static_cast<size_t>(index) >= bone.keyLists.size()) return nullptr;
  return &bone.keyLists[static_cast<size_t>(index)];
}

// Takes the result of PlayedKeys directly: a null list counts as 0 keys, so a count above 0 also
// means that the motion was found.
int32_t KeyCount(const BoneKeyList* list) {
  if (!list) return 0;
  const int32_t stored = static_cast<int32_t>(list->keys.size());
  return list->keyCount < 0 ? 0 : (list->keyCount < stored ? list->keyCount : stored);
}

// Gives the runtime only when the slot holds this very model, so a wrong slot number can't change
// another model's bone states.
ModelRuntime* RuntimeOf(const Model3* model, int32_t slot) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  return runtime && GetModel(slot) == model ? runtime : nullptr;
}

int32_t StateCount(const Model3* model, const ModelRuntime* runtime) {
  const int32_t n = BoneLimit(model);
  const int32_t states = runtime ? static_cast<int32_t>(runtime->boneStates.size()) : 0;
  return n < states ? n : states;
}
}  // namespace

// The scan stops at the first key later than the frame, so keys must be in ascending order. With
// keys at 0, 10 and 30, frame 15 gives key 1 and factor 5 / 20 = 0.25.
KeyFrameSearch FindKeyAtFrame(const int32_t* frames, int32_t stride, int32_t count, int32_t frame, int32_t length) {
  // The stride is in bytes, which lets one search serve both BoneKey and UvKey records.
  auto at = [&](int32_t k) { return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(frames) + k * stride); };
  if (count < 2) return {0, 0};
  int32_t key = -1;
  for (int32_t k = 0; k < count; ++k) {
    if (at(k) > frame) break;
    key = k;
  }
  // Frames and lengths come from the file: the differences are taken in 64 bits, where any two
  // int32 values fit.
  const int64_t first = at(0), last = at(count - 1);
  if (key >= 0 && key < count - 1 && frame >= first) {
    const int64_t span = int64_t{at(key + 1)} - at(key);
    return {key, span == 0 ? 0.0f : static_cast<float>(frame - int64_t{at(key)}) / static_cast<float>(span)};
  }
  // The gap from the last key over the motion's end to the first. With keys from 5 to 30 and
  // length 40 it is 15: frame 35 gives 5 / 15, and frame 2 gives (2 + 40 - 30) / 15 = 0.8.
  const int64_t wrap = int64_t{length} - last + first;
  // Happens when the first key is at 0 and the last at the motion's length; the last key is
  // returned rather than dividing by zero.
  if (wrap == 0) return {count - 1, 0};
  const int64_t from = frame >= last ? frame - last : int64_t{frame} + length - last;
  return {count - 1, static_cast<float>(from) / static_cast<float>(wrap)};
}

// Returns false and changes nothing for a motion that is out of range or already current, so it
// can't restart the playing motion. Without a matching runtime the motion still changes, with no
// blend set up.
bool SetMotionBlend(Model3* model, int32_t motion, float blendSeconds) {
  if (!model || motion < 0 || motion >= MotionLimit(model) || motion == model->currentMotion) return false;
  ModelRuntime* runtime = RuntimeOf(model, model->slotIndex);
  if (runtime) {
    for (BoneState& s : runtime->boneStates) {
      // With no blend active, the playing motion is first entered as the target, so the shift
      // below makes it the source. With one active, its target becomes the source and blendStart
      // is left as it was.
      if (s.blendActive == 0) {
        s.blendToMotion = model->currentMotion;
        s.blendToFrame = model->currentFrame;
        s.blendToAccumulator = model->frameAccumulator;
        s.blendStart = 1;
      }
      s.blendFromMotion = s.blendToMotion;
      s.blendFromFrame = s.blendToFrame;
      s.blendFromAccumulator = s.blendToAccumulator;
      s.blendActive = 1;
      s.blendToMotion = motion;
      s.blendToFrame = 0;
      s.blendToAccumulator = 0;
      s.blendWeight = 0;
      // The share of the blend per step, at 60 steps a second: 0.5 seconds gives 1/30. Zero or a
      // negative time gives 1, a single step.
      s.blendSpeed = blendSeconds > 0 ? 1.0f / (blendSeconds * 60.0f) : 1.0f;
    }
  }
  // Set after the loop, which still needs the outgoing motion.
  model->currentMotion = motion;
  // Bones that played a motion of their own go back to following the model's.
  for (ModelBone& bone : model->bones) bone.ownMotionOn = 0;
  model->currentFrame = 0;
  model->looped = 0;
  return true;
}

bool SetMotion(Model3* model, int32_t motion) { return SetMotionBlend(model, motion, 0); }

// False for an unknown name, and also when the named motion is already playing.
bool SetMotionByName(Model3* model, const char* name) {
  const int32_t motion = FindMotionByName(model, name);
  return motion >= 0 && SetMotion(model, motion);
}

bool SetMotionByNameBlend(Model3* model, const char* name, float blendSeconds) {
  const int32_t motion = FindMotionByName(model, name);
  return motion >= 0 && SetMotionBlend(model, motion, blendSeconds);
}

void FindBoneKeys(Model3* model) {
  if (!model) return;
  const int32_t bones = BoneLimit(model);
  // Cleared for every bone first, so bones with fewer than two keys, and models that aren't
  // animated, end with key 0 and factor 0.
  for (int32_t b = 0; b < bones; ++b) {
    model->bones[b].currentKey = 0;
    model->bones[b].keyFactor = 0;
  }
  if (model->animated == 0) return;
  for (int32_t b = 0; b < bones; ++b) {
    const ModelMotion* motion = nullptr;
    int32_t frame = 0;
    const BoneKeyList* list = PlayedKeys(model, b, &motion, &frame);
    const int32_t n = KeyCount(list);
    if (n < 2) continue;
    const KeyFrameSearch found = FindKeyAtFrame(&list->keys[0].frame, sizeof(BoneKey), n, frame, motion->length);
    model->bones[b].currentKey = found.key;
    model->bones[b].keyFactor = found.factor;
  }
  // The search result is stored in the motion's own tracks, so the const of MotionAt is cast away;
  // the model itself is not const here.
  ModelMotion* current = const_cast<ModelMotion*>(MotionAt(model, model->currentMotion));
  if (!current) return;
  for (MaterialUvTrack& track : current->uvTracks) {
    const int32_t n = track.keyCount < 0 ? 0 : (track.keyCount < kModelMaxUvKeys ? track.keyCount : kModelMaxUvKeys);
    // UV tracks follow the model's frame, even while some bones run on a frame of their own.
    const KeyFrameSearch found = FindKeyAtFrame(&track.keys[0].frame, sizeof(UvKey), n, model->currentFrame, current->length);
    track.currentKey = found.key;
    track.factor = found.factor;
  }
}

// Interpolates from key a toward the next by t and places the joint. The parent must have been
// done for the same frame, since its position and rotation are read below.
void InterpolateBoneKeys(Model3* model, int32_t b, int32_t a, float t) {
  if (!model || b < 0 || b >= BoneLimit(model)) return;
  ModelBone& bone = model->bones[b];
  const ModelMotion* motion = nullptr;
  const BoneKeyList* list = PlayedKeys(model, b, &motion, nullptr);
  const int32_t n = KeyCount(list);
  // This return also covers a motion that wasn't found, which is why motion can be used without a
  // null check below.
  if (n == 0) {
    bone.keyPosition = {0, 0, 0};
    bone.animPosition = {0, 0, 0};
    bone.animRotation[0] = bone.animRotation[1] = bone.animRotation[2] = 0;
    bone.animRotation[3] = 1;
    bone.animScale = {1, 1, 1};
    return;
  }
  int32_t prev, cur, next, after;
  if (motion->loop == 1) {
    cur = a >= 0 && a < n ? a : 0;
    // The following keys wrap and the previous one doesn't: with 4 keys, a = 3 uses 2, 3, 0, 1,
    // while a = 0 uses 0, 0, 1, 2.
    prev = a - 1 > 0 ? a - 1 : 0;
    if (prev >= n) prev = 0;
    next = a + 1 >= 0 && a + 1 < n ? a + 1 : 0;
    after = next + 1 < n ? next + 1 : 0;
  } else if (a >= n - 1) {
    // Past the last key of a motion that does not loop: the bone holds that key. (Clamping the
    // previous key alone would leave a tangent that overshoots the last key.)
    prev = cur = next = after = n - 1;
  } else {
    auto clamp = [n](int32_t i) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); };
    prev = clamp(a - 1);
    cur = clamp(a);
    next = clamp(a + 1);
    after = clamp(a + 2);
  }
  const BoneKey& k0 = list->keys[static_cast<size_t>(prev)];
  const BoneKey& k1 = list->keys[static_cast<size_t>(cur)];
  const BoneKey& k2 = list->keys[static_cast<size_t>(next)];
  const BoneKey& k3 = list->keys[static_cast<size_t>(after)];
  auto spline = [t](float p, float q, float r, float s) { return SplineInterpolate(p, q, r, s, t); };
  bone.keyPosition = {spline(k0.position.x, k1.position.x, k2.position.x, k3.position.x),
                      spline(k0.position.y, k1.position.y, k2.position.y, k3.position.y),
                      spline(k0.position.z, k1.position.z, k2.position.z, k3.position.z)};
  for (int c = 0; c < 4; ++c) bone.animRotation[c] = spline(k0.rotation[c], k1.rotation[c], k2.rotation[c], k3.rotation[c]);
  // The four components are interpolated separately, which doesn't keep unit length, so the
  // quaternion is normalised before matrices are made from it.
  QuatNormalize(bone.animRotation);
  bone.animScale = {spline(k0.scale.x, k1.scale.x, k2.scale.x, k3.scale.x), spline(k0.scale.y, k1.scale.y, k2.scale.y, k3.scale.y),
                    spline(k0.scale.z, k1.scale.z, k2.scale.z, k3.scale.z)};
  // The joint follows its parent's rotation; the bone's own rotation key applies unchanged. The
  // root, and a bone whose parent index does not precede it, have no parent pose to follow: their
  // position is the rest position plus the key position of this frame, so nothing accumulates
  // from one pose to the next.
  const int32_t p = bone.parent;
  const int32_t slot = model->slotIndex;
  if (b == 0 || p < 0 || p >= b) {
    const D3DVECTOR rest = b == 0 ? D3DVECTOR{0, 0, 0} : GetBoneBindPosition(slot, b);
    bone.animPosition = {rest.x + bone.keyPosition.x, rest.y + bone.keyPosition.y, rest.z + bone.keyPosition.z};
    return;
  }
  const ModelBone& parent = model->bones[p];
  const D3DVECTOR restB = GetBoneBindPosition(slot, b), restP = GetBoneBindPosition(slot, p);
  const D3DMATRIX turn = MatrixFromQuat(parent.animRotation);
  D3DVECTOR joint;
  // Turns the rest offset from parent to child by the parent's rotation. With rest points (0,10,0)
  // and (0,15,0), an unturned parent at (1,10,0) and a zero key position, the child lands at
  // (1,15,0).
  TransformPoint(&joint, D3DVECTOR{restB.x - restP.x, restB.y - restP.y, restB.z - restP.z}, &turn);
  bone.animPosition = {parent.animPosition.x + joint.x + bone.keyPosition.x, parent.animPosition.y + joint.y + bone.keyPosition.y,
                       parent.animPosition.z + joint.z + bone.keyPosition.z};
}

bool ComputeBonePose(Model3* model, int32_t slot) {
  if (!model || model->animated == 0) return false;
  FindBoneKeys(model);
  ModelRuntime* runtime = RuntimeOf(model, slot);
  const int32_t bones = BoneLimit(model);
  const int32_t states = StateCount(model, runtime);
  const float identity[4] = {0, 0, 0, 1};
  for (int32_t i = 0; i < bones; ++i) {
    ModelBone& bone = model->bones[i];
    InterpolateBoneKeys(model, i, bone.currentKey, bone.keyFactor);
    // Bones without a state are still posed, because later bones may have them as parent.
    if (i >= states) continue;
    BoneState& s = runtime->boneStates[static_cast<size_t>(i)];
    // The root's matrix stays identity; its animated position and rotation still reach its
    // children through the bone fields.
    if (i == 0) SetIdentityMatrix(&s.animated);
    else s.animated = MatrixFromTrs(bone.animPosition, bone.animRotation, bone.animScale);
  }
  // Every chain starts as the bone's own rotation before the next loop combines any of them.
  for (int32_t i = 0; i < states; ++i) {
    BoneState& s = runtime->boneStates[static_cast<size_t>(i)];
    const float* q = i == 0 ? identity : model->bones[i].animRotation;
    s.rotationChain = MatrixFromTrs(D3DVECTOR{0, 0, 0}, q, D3DVECTOR{1, 1, 1});
    std::memcpy(s.rotationChainQuat, q, sizeof s.rotationChainQuat);
  }
  // Ascending order means a parent's chain is complete before its children take it: for 0, 1, 2 in
  // a line, bone 1 is finished before bone 2 uses it. A bone whose parent doesn't precede it keeps
  // only its own rotation.
  for (int32_t i = 0; i < states; ++i)
    for (int32_t j = i + 1; j < states; ++j)
      if (model->bones[j].parent == i) {
        BoneState& child = runtime->boneStates[static_cast<size_t>(j)];
        const BoneState& parent = runtime->boneStates[static_cast<size_t>(i)];
        MultiplyMatrix(&child.rotationChain, child.rotationChain, parent.rotationChain);
        QuatMultiply(child.rotationChainQuat, parent.rotationChainQuat);
      }
  return true;
}

void ScrollMaterialUvs(Model3* model) {
  if (!model) return;
  const int32_t count = model->materialCount < static_cast<int32_t>(model->materials.size())
                            ? model->materialCount
                            : static_cast<int32_t>(model->materials.size());
  for (int32_t m = 0; m < count; ++m) {
    ModelMaterial& material = model->materials[static_cast<size_t>(m)];
    if (material.uvScroll != 1) continue;
    // Speeds are thousandths per call: a speed of 5 moves the offset by 0.005 each time.
    material.uvScrollOffset[0] += static_cast<double>(material.uvScrollSpeed[0]) * 0.001;
    material.uvScrollOffset[1] += static_cast<double>(material.uvScrollSpeed[1]) * 0.001;
  }
}

void ApplyMotionBlend(Model3* model, int32_t slot) {
  ModelRuntime* runtime = RuntimeOf(model, slot);
  const int32_t states = model ? StateCount(model, runtime) : 0;
  for (int32_t i = 0; i < states; ++i) {
    BoneState& s = runtime->boneStates[static_cast<size_t>(i)];
    if (s.blendStart != 1) continue;
    s.blendStart = 0;
    s.blendWeight = 1;
    // Must come before ComputeBonePose, which overwrites the animated matrix with the new pose.
    s.held = s.animated;
  }
  ComputeBonePose(model, slot);
  for (int32_t i = 0; i < states; ++i) {
    BoneState& s = runtime->boneStates[static_cast<size_t>(i)];
    // The mix is written back to held, so the next call goes on from it, and to animated, so
    // readers of the bone state see the blended pose.
    BlendMatrices(&s.held, &s.held, &s.animated, s.blendWeight);
    s.animated = s.held;
  }
}
