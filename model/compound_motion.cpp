// The motion of compound objects: the frame loop of each update step, the key at the frame, the
// parts' spline-interpolated values, and the part matrices of each rendered frame.
#include <algorithm>
#include <cstdint>

#include "core/engine_math.h"
#include "core/keyed_motion.h"
#include "model/compound_object.h"

namespace {
const CompoundMotion* CurrentMotion(const CompoundObject& object) {
  const int32_t m = object.currentMotion;
  return m >= 0 && m < kCompoundMaxMotions ? &object.motions[m] : nullptr;
}

int32_t KeyCount(const CompoundMotion* motion) {
  return motion ? std::clamp(motion->keyCount, 0, kCompoundMaxKeys) : 0;
}

int32_t PartCount(const CompoundObject& object) { return std::clamp(object.partCount, 0, kCompoundMaxParts); }

// Every part k whose flag is set and whose parent j precedes it takes j's matrix after its own.
// A parent at or after the part, or outside the parts, is not chained.
void ChainParents(int32_t slot, const CompoundObject& object, D3DMATRIX (&matrices)[kCompoundMaxParts]) {
  const int32_t* flags = g_compound.partFlags[slot];
  for (int32_t j = 0; j < kCompoundMaxParts - 1; ++j) {
    if (flags[j] != 1) continue;
    for (int32_t k = j + 1; k < kCompoundMaxParts; ++k)
      if (flags[k] == 1 && object.parts[k].parent == j) MultiplyMatrix(&matrices[k], matrices[k], matrices[j]);
  }
}

D3DVECTOR OriginThrough(const D3DMATRIX& m) {
  D3DVECTOR out{0, 0, 0};
  TransformPoint(&out, {0, 0, 0}, &m);
  return out;
}

struct KeyFrame {
  int64_t frame;
};
}  // namespace

bool SetCompoundObjectMotion(CompoundObject* object, int32_t motion) {
  if (!object || motion < 0 || motion >= object->motionCount || motion >= kCompoundMaxMotions) return false;
  object->currentMotion = motion;
  const int64_t length = object->motions[motion].length;
  // A negative length from a broken file could carry the frame past the int32 range: it starts over.
  if (object->frame >= length) {
    const int64_t frame = object->frame - length;
    object->frame = frame <= INT32_MAX ? static_cast<int32_t>(frame) : 0;
  }
  return true;
}

void AdvanceCompoundObjects() {
  for (int32_t slot = 0; slot < kCompoundSlots; ++slot) {
    if (!IsCompoundObjectInUse(slot)) continue;
    CompoundObject* object = GetCompoundObject(slot);
    AdvanceWrappedFrames(&object->frame, &object->frameAccumulator, [slot] { AdvanceCompoundObjectMotion(slot); },
                         [object] {
                           const CompoundMotion* motion = CurrentMotion(*object);
                           return motion ? motion->length : 0;
                         });
  }
}

void AdvanceCompoundObjectMotion(int32_t slot) {
  if (!IsCompoundObjectInUse(slot)) return;
  CompoundObject* object = GetCompoundObject(slot);
  if (object->partCount < 1) return;
  const CompoundMotion* motion = CurrentMotion(*object);
  const int32_t n = KeyCount(motion);
  if (n <= 1) {
    object->currentKey = 0;
    object->keyFactor = 0;
    return;
  }
  FindWrappedKey([motion](int32_t k) { return KeyFrame{motion->keyFrames[k]}; }, n, object->frame, motion->length,
                 &object->currentKey, &object->keyFactor);
}

void InterpolateCompoundKeys(int32_t slot, int32_t part, int32_t key, float factor) {
  CompoundObject* object = GetCompoundObject(slot);
  if (!object || part < 0 || part >= kCompoundMaxParts) return;
  CompoundPart& p = object->parts[part];
  const int32_t m = object->currentMotion;
  const int32_t n = KeyCount(CurrentMotion(*object));
  if (n == 0) {
    p.position = {0, 0, 0};
    p.rotation = {0, 0, 0};
    p.scale = {1, 1, 1};
    return;
  }
  // A key left past the count by a motion change is the last key, before the wrap to the first.
  const int32_t a = std::clamp(key, 0, n - 1);
  const auto keys = CyclicKeys<CompoundKey>([&p, m](int32_t k) -> const CompoundKey& { return p.keys[m][k]; }, a, n);
  auto channel = [&keys, factor](D3DVECTOR CompoundKey::*field, float D3DVECTOR::*axis) {
    return SplineInterpolate(keys.a.*field.*axis, keys.c.*field.*axis, keys.b.*field.*axis, keys.d.*field.*axis,
                             factor);
  };
  for (auto [field, out] : {std::pair{&CompoundKey::position, &p.position}, std::pair{&CompoundKey::rotation, &p.rotation},
                            std::pair{&CompoundKey::scale, &p.scale}})
    *out = {channel(field, &D3DVECTOR::x), channel(field, &D3DVECTOR::y), channel(field, &D3DVECTOR::z)};
}

void HookEffectsStep() {}

void UpdateCompoundObjects() {
  HookEffectsStep();
  for (int32_t slot = 0; slot < kCompoundSlots; ++slot) {
    if (!IsCompoundObjectInUse(slot) || !g_compound.matrices[slot]) continue;
    CompoundObject& object = *g_compound.objects[slot];
    CompoundObjectMatrices& matrices = *g_compound.matrices[slot];
    // The rest pose uses no key: the parts' interpolated values are computed once, below.
    const int32_t parts = PartCount(object);
    for (int32_t p = 0; p < parts; ++p) {
      const D3DVECTOR position = p == 0 ? D3DVECTOR{0, 0, 0} : object.partPositions[p];
      ComposeWorldMatrix(&matrices.rest[p], position, {0, 0, 0}, {1, 1, 1});
    }
    ChainParents(slot, object, matrices.rest);
  }
  for (int32_t slot = 0; slot < kCompoundSlots; ++slot) {
    if (!IsCompoundObjectInUse(slot) || !g_compound.matrices[slot]) continue;
    CompoundObject& object = *g_compound.objects[slot];
    CompoundObjectMatrices& matrices = *g_compound.matrices[slot];
    AdvanceCompoundObjectMotion(slot);
    const int32_t parts = PartCount(object);
    for (int32_t p = 0; p < parts; ++p) {
      InterpolateCompoundKeys(slot, p, object.currentKey, object.keyFactor);
      const CompoundPart& part = object.parts[p];
      if (p == 0) ComposeWorldMatrix(&matrices.animated[p], {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
      else ComposeWorldMatrix(&matrices.animated[p], part.position, part.rotation, part.scale);
    }
    ChainParents(slot, object, matrices.animated);
  }
}

D3DVECTOR GetCompoundPartRestPosition(int32_t slot, int32_t part) {
  const CompoundObjectMatrices* matrices = GetCompoundMatrices(slot);
  if (!matrices || part < 0 || part >= kCompoundMaxParts) return {0, 0, 0};
  return OriginThrough(matrices->rest[part]);
}

D3DVECTOR GetCompoundPartPosition(int32_t slot, int32_t part) {
  const CompoundObjectMatrices* matrices = GetCompoundMatrices(slot);
  if (!matrices || part < 0 || part >= kCompoundMaxParts) return {0, 0, 0};
  return OriginThrough(matrices->animated[part]);
}
