// Effect instances: playing copies of a loaded effect, each with its own frame, kind, place and
// one part state per part. The store compacts on deletion; every holder of an index is renumbered
// (particles here, movie tracks and map placements through their hooks). A reference to an
// instance is valid only until the next creation or deletion.
#pragma once
#include <cstdint>
#include <functional>

#include "core/effect_records.h"

// CreateEffectInstance appends {data index -1, frame 0, kind, place 0, no part states}; the caller
// sets the data index, position and rotation, then binds (or, as a screen-effect trigger does,
// only sizes the part states to the effect's parts).
int32_t CreateEffectInstance(int32_t kind);
void BindEffectInstance(int32_t index);        // part states for the data's parts; scene objects for model parts
EffectInstance* GetEffectInstance(int32_t index);  // null outside the store
int32_t GetEffectInstanceCount();
void DeleteEffectInstance(int32_t index);      // later instances move down; holders renumbered
void ReleaseEffectInstance(EffectInstance* instance);  // not alive, part states freed; its scene objects stay
void ClearEffectInstances();
void AdvanceEffectInstances(float step);       // once per update step
void FindEffectKeys(int32_t instance);         // the current and next key of every part at the instance frame
void InterpolateEffectPart(int32_t data, int32_t part, int32_t key, float factor);  // the part's current state

// The key pair enclosing a frame: the first r with key[r].frame <= frame < key[r + 1].frame, else
// the last key twice (-1 without keys); the factor is the frame's place between the two, 0 when
// their frames are equal.
struct EffectKeyPair {
  int32_t current, next;
  float factor;
};
template <typename Key>
EffectKeyPair FindEffectKeyPair(const Key* keys, int32_t n, int64_t frame) {
  EffectKeyPair pair{n - 1, n - 1, 0};
  for (int32_t r = 0; r + 1 < n; ++r) {
    if (keys[r].frame <= frame && frame < keys[r + 1].frame) {
      pair = {r, r + 1, 0};
      break;
    }
  }
  if (pair.current < 0) return pair;
  const int64_t span = static_cast<int64_t>(keys[pair.next].frame) - keys[pair.current].frame;
  if (span != 0) pair.factor = static_cast<float>(frame - keys[pair.current].frame) / static_cast<float>(span);
  return pair;
}

// The EffectData the instance plays, when its data index names a record in use and it holds one
// part state per part of it; null otherwise, and every operation then skips the instance.
EffectData* GetBoundEffectData(const EffectInstance* instance);
// The part's current key when it is on and the part is active at the instance frame; else null.
const EffectKey* GetShownEffectKey(const EffectInstance& instance, const EffectData& data, int32_t part);
// What the renderers do with every instance each frame: its keys found anew, then for every part
// but emitters visit(instance, data, part index, key), key being the part's shown key (the part
// interpolated just before) or null when the part is not shown. visit must not create or delete
// instances.
template <typename Visit>
void VisitEffectParts(Visit visit) {
  const int32_t count = GetEffectInstanceCount();
  for (int32_t t = 0; t < count; ++t) {
    FindEffectKeys(t);
    const EffectInstance* instance = GetEffectInstance(t);
    const EffectData* data = GetBoundEffectData(instance);
    if (!data) continue;
    for (size_t j = 0; j < data->parts.size(); ++j) {
      if (data->parts[j].kind == kEffectPartEmitter) continue;
      const int32_t part = static_cast<int32_t>(j);
      const EffectKey* key = GetShownEffectKey(*instance, *data, part);
      const EffectPartState& state = instance->partStates[j];
      if (key) InterpolateEffectPart(instance->dataIndex, part, state.currentKey, state.blendFactor);
      visit(*instance, *data, part, key);
    }
  }
}

// One picture of an effect through its PictureHandle, centred at (x, y) in VirtualScreen units,
// in the key's blend mode (then back to mode 0); colour clamped to 0..255, scale to 0..65536.
void DrawEffectPicture(int32_t picture, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                       const float colour[4], int32_t blend);
// The same in the blend mode that is applied now.
void DrawEffectPictureInBlend(int32_t picture, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                              const float colour[4]);
// A drawn coordinate truncated toward zero, kept within +-2^24 (far off screen) so that no sum overflows.
int32_t TruncateCoordinate(float value);

// Particle forwarders (content/particles.h).
void UpdateEffectParticles(float step);  // once per update step (again inside the movie step)
void DrawEffectParticles();              // the 2D overlay: every counted particle
void ClearEffectParticles();
void RemoveEffectParticle(int32_t index);

// Tests hold indices as the movie and the maps do: called with each deleted index, after the
// store has moved and the particles and the other holders have been renumbered.
void SetEffectInstanceDeletionTrace(std::function<void(int32_t index)> trace);

// Shutdown: the records released (data, then instances), then the stores freed.
void ReleaseEffectRecords();
void FreeEffectStores();
