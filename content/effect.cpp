/*
 * Keeps the list of running effect instances, moves their frames on, finds the keys each part
 * stands between and draws effect pictures. An instance names its data by index and holds one
 * state per part; binding creates those states, and most later steps do nothing unless their
 * number matches the data. Advancing comes before the key search, whose key and factor are what
 * the interpolation takes. Interpolated values land in the data, which instances share, so they
 * must be used before another instance of the same data is interpolated. Instances are known by
 * list position, which a deletion shifts.
 */
#include "content/effect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "content/effect_data.h"
#include "content/map3.h"
#include "content/particles.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "play/movie.h"
#include "render/picture_store.h"
#include "render/scene_light.h"

namespace {

// Creating or deleting an instance can move the elements, so references and pointers into this
// list must not be held across either; hold the index.
std::vector<EffectInstance>& Store() { return g_engineScene.effectInstances; }
std::function<void(int32_t)> g_deletionTrace;

// Limits the stored count to the key array, so that loops and lookups using it cannot run past the
// end.
int32_t KeyCount(const EffectPart& part) { return std::clamp(part.keyCount, 0, kEffectMaxKeys); }

// The scene objects an earlier binding of the same instance made, given back before it binds
// again: their model slot is the effect's model, shared by every instance of the data, so it is
// taken off before the release frees the slot of the object.
void ReleaseBoundObjects(EffectInstance* instance) {
  for (EffectPartState& state : instance->partStates) {
    if (!state.ownsObject) continue;
    if (CHARA_OBJECT* object = Chara_Get(state.resourceId)) {
      object->modelSlot = -1;
      Chara_Release(state.resourceId);
    }
    // With the mark cleared, a second call skips this state, even if the object had already gone.
    state.ownsObject = 0;
    state.resourceId = 0;
  }
}

// Out-of-range and non-finite values reach the drawing from file values and particle motion;
// clamped, they stay off screen (or at the largest size) instead of overflowing the corner sums.
constexpr float kCoordinateLimit = 16777216.0f;
constexpr float kScaleLimit = 65536.0f;

// The comparisons are arranged so that NaN fails the first one and yields low; std::clamp would
// hand NaN through. Infinity yields high.
float Clamped(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }

}  // namespace

// Rounds towards zero, so -2.7 becomes -2. The limit of 16777216 fits an int32_t, which keeps the
// cast defined for infinities and NaN too.
int32_t TruncateCoordinate(float value) {
  return static_cast<int32_t>(std::trunc(Clamped(value, -kCoordinateLimit, kCoordinateLimit)));
}

int32_t CreateEffectInstance(int32_t kind) {
  EffectInstance instance;
  instance.kind = kind;
  Store().push_back(std::move(instance));
  return static_cast<int32_t>(Store().size() - 1);
}

void BindEffectInstance(int32_t index) {
  EffectInstance* instance = GetEffectInstance(index);
  if (!instance) return;
  // Must run before the resize, which could drop states that still own scene objects.
  ReleaseBoundObjects(instance);
  EffectData* data = GetEffectDataInUse(instance->dataIndex);
  // Only added states start from the defaults; those already present keep their old key numbers
  // until FindEffectKeys runs. Without data the list becomes empty.
  instance->partStates.resize(data ? data->parts.size() : 0, EffectPartState{});
  for (size_t j = 0; data && j < data->parts.size(); ++j) {
    EffectPart& part = data->parts[j];
    if (part.kind != kEffectPartModel) continue;
    // The model is taken from the first key alone. An index outside the data's model list gives
    // -1, so the object shows nothing.
    const int32_t model = part.keys[0].modelIndex;
    part.resourceId = model >= 0 && static_cast<size_t>(model) < data->models.size()
                          ? data->models[static_cast<size_t>(model)].resourceId
                          : -1;
    EffectPartState& state = instance->partStates[j];
    state.resourceId = Chara_Create();
    state.ownsObject = 1;
    CHARA_OBJECT* object = Chara_Get(state.resourceId);
    object->ownFrameFlag = 1;
    // Chara_Create gives the object its own index as model slot: it must show the part's model
    // or nothing. It is no movie member, so a playing movie culls it.
    object->modelSlot = part.resourceId;
  }
  instance->frame = 0;
  instance->frameFraction = 0;
}

EffectInstance* GetEffectInstance(int32_t index) {
  std::vector<EffectInstance>& store = Store();
  if (index < 0 || static_cast<size_t>(index) >= store.size()) return nullptr;
  return &store[static_cast<size_t>(index)];
}

int32_t GetEffectInstanceCount() { return static_cast<int32_t>(Store().size()); }

void DeleteEffectInstance(int32_t index) {
  if (!GetEffectInstance(index)) return;
  // Later instances move down by one: when 2 is deleted, the old 3 becomes 2. The particles are
  // handled while the instance is still in the list, the movie and the map after it has left.
  RenumberParticlesAfterDeletion(index);
  // Moved out first, so that the release works on a local record and not on a list element that
  // the erase has overwritten with its neighbour.
  EffectInstance removed = std::move(Store()[static_cast<size_t>(index)]);
  Store().erase(Store().begin() + index);
  ReleaseEffectInstance(&removed);
  MovieOnEffectInstanceDeleted(index);
  Map3OnEffectInstanceDeleted(index);
  if (g_deletionTrace) g_deletionTrace(index);
}

void SetEffectInstanceDeletionTrace(std::function<void(int32_t)> trace) { g_deletionTrace = std::move(trace); }

// The scene objects of its model parts stay in the CharaStore.
void ReleaseEffectInstance(EffectInstance* instance) {
  if (!instance) return;
  instance->alive = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<EffectPartState>().swap(instance->partStates);
}

// Working from the end means no remaining instance changes its index.
void ClearEffectInstances() {
  while (!Store().empty()) DeleteEffectInstance(GetEffectInstanceCount() - 1);
}

void AdvanceEffectInstances(float step) {
  // The index is not raised in the loop header because a deletion brings the next instance to the
  // same index.
  for (int32_t i = 0; i < GetEffectInstanceCount();) {
    EffectInstance& instance = Store()[static_cast<size_t>(i)];
    const EffectData* data = GetBoundEffectData(&instance);
    if (!data) {
      ++i;
      continue;
    }
    // The remainder carries over: a fraction of 0.75 and a step of 1.5 give 2.25, so the frame
    // rises by 2 and 0.25 is left.
    instance.frameFraction += step;
    while (instance.frameFraction >= 1) {
      instance.frameFraction -= 1;
      instance.frame += 1;
    }
    if (instance.frame < data->length) {
      ++i;
    } else if (data->loop) {
      // Subtracting the length keeps the overshoot: with length 60, frame 61 becomes 1 and not 0.
      // A length of zero or less holds the frame at 0.
      instance.frame = data->length > 0 ? instance.frame - data->length : 0;
      ++i;
    } else if (AnyParticleOfInstance(i)) {
      ++i;  // its particles still need it; its frame counts on and its parts are inactive
    } else {
      DeleteEffectInstance(i);  // the next instance now has index i
    }
  }
}

void FindEffectKeys(int32_t index) {
  EffectInstance* instance = GetEffectInstance(index);
  // A null instance gives null data, so a bad index also ends at the check below. The matching
  // sizes are what make partStates[p] valid in the loop.
  const EffectData* data = GetBoundEffectData(instance);
  if (!data) return;
  for (size_t p = 0; p < data->parts.size(); ++p) {
    const EffectPart& part = data->parts[p];
    const EffectKeyPair pair = FindEffectKeyPair(part.keys, KeyCount(part), instance->frame);
    EffectPartState& state = instance->partStates[p];
    state.currentKey = pair.current;
    state.nextKey = pair.next;
    state.blendFactor = pair.factor;
  }
}

void InterpolateEffectPart(int32_t dataIndex, int32_t partIndex, int32_t c, float t) {
  EffectPart* part = GetEffectPart(GetEffectData(dataIndex), partIndex);
  if (!part) return;
  const int32_t n = KeyCount(*part);
  if (c < 0 || c >= n) return;
  // The spline takes four keys: the one before c, c itself and the two after, with the end keys
  // repeated where there are none. With 3 keys, c = 0 uses 0, 0, 1, 2 and c = 2 uses 1, 2, 2, 2.
  const EffectKey& a = part->keys[std::max(c - 1, 0)];
  const EffectKey& b = part->keys[c];
  const int32_t dIndex = std::min(c + 1, n - 1);
  const EffectKey& d = part->keys[dIndex];
  const EffectKey& e = part->keys[std::min(dIndex + 1, n - 1)];
  for (int i = 0; i < 3; ++i) {
    const float offset = part->partOffset[i];
    part->currentPosition[i] = SplineInterpolate(a.position[i] + offset, b.position[i] + offset,
                                                 d.position[i] + offset, e.position[i] + offset, t);
    part->currentRotation[i] = SplineInterpolate(a.rotation[i], b.rotation[i], d.rotation[i], e.rotation[i], t);
    part->currentScale[i] = SplineInterpolate(a.scale[i], b.scale[i], d.scale[i], e.scale[i], t);
  }
  for (int i = 0; i < 4; ++i)
    part->currentColour[i] = SplineInterpolate(a.colour[i], b.colour[i], d.colour[i], e.colour[i], t);
}

EffectData* GetBoundEffectData(const EffectInstance* instance) {
  if (!instance) return nullptr;
  EffectData* data = GetEffectDataInUse(instance->dataIndex);
  // A differing part count means the data changed since the binding; the instance then counts as
  // unbound until BindEffectInstance runs again.
  if (!data || data->parts.size() != instance->partStates.size()) return nullptr;
  return data;
}

// partIndex is not checked, so it must be valid for both the data and the instance, as it is for
// data from GetBoundEffectData. The result points into data and lives no longer than its parts.
const EffectKey* GetShownEffectKey(const EffectInstance& instance, const EffectData& data, int32_t partIndex) {
  const EffectPart& part = data.parts[static_cast<size_t>(partIndex)];
  const int32_t current = instance.partStates[static_cast<size_t>(partIndex)].currentKey;
  if (current < 0 || current >= KeyCount(part)) return nullptr;
  const EffectKey& key = part.keys[current];
  if (!key.on || EffectPartLocalFrame(part, instance.frame) < 0) return nullptr;
  return &key;
}

void DrawEffectPictureInBlend(int32_t picture, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                              const float colour[4]) {
  const PictureHandle handle{picture};
  // An angle has no natural limit to clamp to, so a non-finite one becomes 0.
  const float turn = std::isfinite(angle) ? angle : 0.0f;
  int32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<int32_t>(Clamped(colour[i], 0, 255));
  DrawPictureEx(&handle, x, y, turn, Clamped(scaleX, 0, kScaleLimit), Clamped(scaleY, 0, kScaleLimit), c[0], c[1], c[2],
                c[3]);
}

void DrawEffectPicture(int32_t picture, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                       const float colour[4], int32_t blend) {
  SetBlendMode(blend);
  ApplyBlendMode();
  DrawEffectPictureInBlend(picture, x, y, angle, scaleX, scaleY, colour);
  // Plain alpha blending is set afterwards, not the mode that was active before the call.
  SetBlendMode(kBlendAlpha);
  ApplyBlendMode();
}

void UpdateEffectParticles(float) { UpdateParticles(); }
void DrawEffectParticles() { DrawParticles(); }
void ClearEffectParticles() { ClearParticles(); }
void RemoveEffectParticle(int32_t index) { RemoveParticle(index); }

void ReleaseEffectRecords() {
  ClearParticles();
  std::vector<EffectData>& data = g_engineScene.effectData;
  // Records are emptied in place and both lists keep their length, so existing indices stay in
  // range. The deletion hooks do not run.
  for (size_t i = data.size(); i-- > 0;) data[i] = EffectData{};
  for (EffectInstance& instance : Store()) ReleaseEffectInstance(&instance);
}

void FreeEffectStores() {
  DestroyEffectParticleList();
  // Drops the instances without DeleteEffectInstance, so neither the movie, the map nor the trace
  // is told.
  std::vector<EffectInstance>().swap(Store());
  ClearEffectDataStore();
}
