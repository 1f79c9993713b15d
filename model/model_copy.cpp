/*
 * Copies model data between records: a whole model, the plain fields of one material, or the skin,
 * motions and bones of a model file onto a model already in a slot. Counts come from the source,
 * and destination arrays are sized before elements are written. Where a source array is shorter
 * than its count, the mesh, texture, motion and key copies fall back to default or empty elements.
 * Motions are copied before bones, because each bone receives one key list per motion of the
 * destination. CopySkinFromModelFile occupies a second slot while it works and releases it at the
 * end.
 */
#include "model/model_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/model_records.h"
#include "model/bone_pose.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_editing_arrays.h"
#include "model/model_runtime.h"
#include "model/model_store.h"

namespace {

// Upper limit for the summed axis distance in the nearest-position search; a source position this
// far away or farther does not match.
constexpr float kNoMatchDistance = 99999.9f;

// Element i of an array, or a default element where a count runs past it.
template <typename Array, typename T = typename Array::value_type>
T ElementOr(const Array& values, int32_t i, T fallback) {
  // Returns a copy, so the caller may hold it while the arrays change. A negative index also gives
  // the fallback.
  return i >= 0 && static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : fallback;
}

// The first count elements into the destination array: a fresh array of count + 1 elements when
// reallocating, else the destination's own, grown when it is too small for them.
template <typename Source, typename Array, typename T = typename Array::value_type>
void CopyCounted(const Source& source, int32_t count, Array* destination, bool reallocate, T fill) {
  const size_t n = static_cast<size_t>(NonNegative(count));
  // assign discards the old contents, and the extra element means that even a count of 0 leaves an
  // array of one.
  if (reallocate) destination->assign(n + 1, fill);
  else if (destination->size() < n) destination->resize(n, fill);
  // Copies no more than the source really holds. With a count of 4, a source of 3 and an existing
  // destination of 10, elements 0 to 2 are copied, element 3 gets the fill value and 4 to 9 stay
  // as they were.
  const size_t have = source.size() < n ? source.size() : n;
  std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(have), destination->begin());
  // Without this, slots inside the count that the source could not supply would show the
  // destination's previous data.
  std::fill(destination->begin() + static_cast<std::ptrdiff_t>(have), destination->begin() + static_cast<std::ptrdiff_t>(n), fill);
}

// A skinned array of one entry per position; its contents are the next skinning's to write.
void SizeSkinned(ZeroedArray<D3DVECTOR>* values, int32_t count, bool reallocate) {
  const size_t n = static_cast<size_t>(NonNegative(count));
  if (reallocate) values->assign(n + 1, D3DVECTOR{0, 0, 0});
  else if (values->size() < n) values->resize(n, D3DVECTOR{0, 0, 0});
}

void CopyKeyLists(const ModelBone& source, ModelBone* target, int32_t motions) {
  GrowBoneKeyLists(target, motions);
  for (int32_t k = 0; k < motions; ++k) {
    BoneKeyList& list = target->keyLists[static_cast<size_t>(k)];
    // A motion for which the source bone has no list gets an empty one. The list may be left from
    // earlier use, so its key count has to be set to 0 explicitly.
    if (static_cast<size_t>(k) >= source.keyLists.size()) {
      SizeBoneKeyList(&list, 0);
      continue;
    }
    const BoneKeyList& from = source.keyLists[static_cast<size_t>(k)];
    int32_t keys = NonNegative(from.keyCount);
    // The copy below reads this many keys, so a count larger than the stored keys is cut to what
    // exists.
    if (static_cast<size_t>(keys) > from.keys.size()) keys = static_cast<int32_t>(from.keys.size());
    SizeBoneKeyList(&list, keys);
    std::copy(from.keys.begin(), from.keys.begin() + keys, list.keys.begin());
  }
}

// Name, rest pose and parent, and one key list per motion; the tree links are not copied.
void CopyBoneRecord(const ModelBone& source, ModelBone* target, int32_t motions) {
  // The target's animation fields, such as animPosition and ownMotion, also keep their values.
  // Parents may differ afterwards, so links built earlier no longer describe the bones.
  std::memcpy(target->name, source.name, sizeof target->name);
  target->restPosition = source.restPosition;
  std::memcpy(target->restRotation, source.restRotation, sizeof target->restRotation);
  target->restScale = source.restScale;
  target->parent = source.parent;
  CopyKeyLists(source, target, motions);
}

// The motion array holds at least count motions afterwards, and the count becomes count.
void CopyMotions(const Model3& source, Model3* target, int32_t count) {
  if (target->motions.size() < static_cast<size_t>(count)) {
    const size_t old = target->motions.size();
    target->motions.resize(static_cast<size_t>(count));
    for (size_t i = old; i < target->motions.size(); ++i) InitMotion(&target->motions[i]);
  }
  target->motionCount = count;
  for (int32_t i = 0; i < count; ++i) {
    // A motion contains no pointers, so the assignment duplicates the name and all UV tracks.
    // Motions past the source array become default ones, and elements beyond count are not
    // touched.
    if (static_cast<size_t>(i) < source.motions.size()) target->motions[static_cast<size_t>(i)] = source.motions[static_cast<size_t>(i)];
    else InitMotion(&target->motions[static_cast<size_t>(i)]);
  }
}

void CopyShadowMesh(const ShadowMesh& source, ShadowMesh* target) {
  target->present = source.present;
  target->vertexCount = NonNegative(source.vertexCount);
  target->faceCount = NonNegative(source.faceCount);
  // The counts set above serve as sizes here. The arrays are replaced on each copy, whatever the
  // caller of CopyModel chose for the mesh arrays.
  CopyCounted(source.vertices, target->vertexCount, &target->vertices, true, ShadowVertex{{0, 0, 0}, 0});
  CopyCounted(source.faces, target->faceCount, &target->faces, true, ShadowFace{});
  CopyCounted(source.transformed, target->vertexCount, &target->transformed, true, D3DVECTOR{0, 0, 0});
}

// The bone array has a fixed 128 entries, so the result is safe as a loop bound: -1 gives 0 and
// 200 gives 128.
int32_t BoneLimit(int32_t count) { return count < 0 ? 0 : (count > kModelMaxBones ? kModelMaxBones : count); }

}  // namespace

// Fields are copied one by one so that the target keeps its own sub-mesh vectors and their counts,
// which a plain assignment would replace. A field added to ModelMaterial is not carried over until
// it is added here.
void CopyMaterialFields(const ModelMaterial& s, ModelMaterial* t) {
  std::memcpy(t->name, s.name, sizeof t->name);
  // Ends the name even when the source used all 256 bytes without a terminator.
  t->name[sizeof t->name - 1] = '\0';
  t->textureIndex = s.textureIndex;
  std::memcpy(t->colour, s.colour, sizeof t->colour);
  t->fillMode = s.fillMode;
  t->uvMappingMode = s.uvMappingMode;
  std::memcpy(t->uvOffset, s.uvOffset, sizeof t->uvOffset);
  std::memcpy(t->uvScale, s.uvScale, sizeof t->uvScale);
  t->doubleSided = s.doubleSided;
  t->storedInt = s.storedInt;
  t->mirror = s.mirror;
  t->specular = s.specular;
  std::memcpy(t->specularColour, s.specularColour, sizeof t->specularColour);
  t->textureOn = s.textureOn;
  t->blendMode = s.blendMode;
  t->shadowMap = s.shadowMap;
  t->storedShort = s.storedShort;
  t->bloom = s.bloom;
  t->storedFloatA = s.storedFloatA;
  t->storedByte = s.storedByte;
  t->storedFloatB = s.storedFloatB;
  t->bump = s.bump;
  t->normalMapTexture = s.normalMapTexture;
  t->displacement = s.displacement;
  t->displacementTexture = s.displacementTexture;
  t->displacementStrength = s.displacementStrength;
  t->reflection = s.reflection;
  t->storedShortB = s.storedShortB;
  t->storedByteB = s.storedByteB;
  t->reflectivity = s.reflectivity;
  t->alphaTest = s.alphaTest;
  t->alphaReference = s.alphaReference;
  t->zWrite = s.zWrite;
  t->centre = s.centre;
  t->boxMin = s.boxMin;
  t->boxMax = s.boxMax;
  t->uvScroll = s.uvScroll;
  std::memcpy(t->uvScrollSpeed, s.uvScrollSpeed, sizeof t->uvScrollSpeed);
  std::memcpy(t->uvScrollOffset, s.uvScrollOffset, sizeof t->uvScrollOffset);
  t->visible = s.visible;
}

bool CopyModelSlot(int32_t sourceSlot, int32_t destinationSlot, uint8_t reallocate) {
  // The unsigned cast covers both ends of the range with one comparison: -1 becomes 4294967295 and
  // fails like any slot that is too high.
  if (static_cast<uint32_t>(sourceSlot) >= static_cast<uint32_t>(kModelStoreSlots) ||
      static_cast<uint32_t>(destinationSlot) >= static_cast<uint32_t>(kModelStoreSlots))
    return false;
  const Model3* source = GetModel(sourceSlot);
  Model3* destination = GetModel(destinationSlot);
  if (!source || !destination) return false;
  // When both slots are the same, CopyModel returns at once and the result is still true.
  CopyModel(source, destination, reallocate);
  return true;
}

// Copying a record onto itself is refused, since replacing an array would destroy the data being
// read. The destination keeps its slotIndex and its in-use, loaded and release bytes, which belong
// to the slot and not to the model.
void CopyModel(const Model3* s, Model3* d, uint8_t reallocateFlag) {
  if (!s || !d || s == d) return;
  const bool reallocate = reallocateFlag != 0;
  d->version = s->version;
  std::memcpy(d->folder, s->folder, sizeof d->folder);
  std::memcpy(d->file, s->file, sizeof d->file);
  std::memcpy(d->path, s->path, sizeof d->path);
  d->positionCount = NonNegative(s->positionCount);
  d->normalCount = NonNegative(s->normalCount);
  d->colourCount = NonNegative(s->colourCount);
  d->uvCount = NonNegative(s->uvCount);
  CopyCounted(s->positions, d->positionCount, &d->positions, reallocate, D3DVECTOR{0, 0, 0});
  CopyCounted(s->normals, d->normalCount, &d->normals, reallocate, D3DVECTOR{0, 0, 0});
  CopyCounted(s->colours, d->colourCount, &d->colours, reallocate, ModelColour{0, 0, 0, 0});
  CopyCounted(s->uvs, d->uvCount, &d->uvs, reallocate, ModelUv{0, 0});
  // Skin records go by the position count, as there is one per position. The fill has autoBind 0,
  // unlike the records that NewModelRecord preallocates.
  CopyCounted(s->skin, d->positionCount, &d->skin, reallocate, SkinWeight{0, 0, 0.0f, 0});

  d->faceCount = NonNegative(s->faceCount);
  // Faces ignore the reallocate flag: the array is grown if needed and otherwise reused.
  GrowFaces(d, d->faceCount);
  for (int32_t f = 0; f < d->faceCount; ++f) {
    // A face past the end of the source array becomes an empty one with no corners.
    const ModelFace from = ElementOr(s->faces, f, ModelFace{});
    ModelFace& to = d->faces[static_cast<size_t>(f)];
    to.cornerCount = from.cornerCount;
    // cornerCount is a byte and could exceed the four stored corners, so the loop stops at four.
    // For a triangle the fourth corner keeps the destination's old values, as does spare in each
    // corner.
    const int32_t corners = from.cornerCount < kModelMaxCorners ? from.cornerCount : kModelMaxCorners;
    for (int32_t c = 0; c < corners; ++c) {
      to.corners[c].position = from.corners[c].position;
      to.corners[c].normal = from.corners[c].normal;
      to.corners[c].colour = from.corners[c].colour;
      to.corners[c].uv = from.corners[c].uv;
    }
    to.material = from.material;
    to.normal = from.normal;
    to.selected = from.selected;
  }
  // Only the size matters here, and it depends on the positionCount set above.
  SizeSkinned(&d->skinnedPositions, d->positionCount, reallocate);
  SizeSkinned(&d->skinnedNormals, d->positionCount, reallocate);

  d->textureCount = s->textureCount > 0 ? s->textureCount : 0;
  SizeTextures(d, d->textureCount);
  for (int32_t i = 0; i < d->textureCount; ++i) {
    TextureEntry cleared{};
    ClearTextureEntry(&cleared);
    d->textures[static_cast<size_t>(i)] = ElementOr(s->textures, i, cleared);
  }
  d->displacementRequest = s->displacementRequest;
  d->storedFloat = s->storedFloat;

  d->materialCount = NonNegative(s->materialCount);
  SizeMaterials(d, d->materialCount);
  for (int32_t i = 0; i < d->materialCount && static_cast<size_t>(i) < s->materials.size(); ++i)
    CopyMaterialFields(s->materials[static_cast<size_t>(i)], &d->materials[static_cast<size_t>(i)]);

  std::memcpy(d->modelColour, s->modelColour, sizeof d->modelColour);
  std::memcpy(d->motionListValues, s->motionListValues, sizeof d->motionListValues);
  // Has to come before the bones: it sets d->motionCount, which decides how many key lists
  // CopyBoneRecord writes.
  CopyMotions(*s, d, NonNegative(s->motionCount));
  d->boneCount = BoneLimit(s->boneCount);
  for (int32_t b = 0; b < d->boneCount; ++b) CopyBoneRecord(s->bones[b], &d->bones[b], d->motionCount);

  CopyShadowMesh(s->shadowMesh, &d->shadowMesh);
  d->normalMode = s->normalMode;
  d->normalParameter = s->normalParameter;
  d->renderType = s->renderType;
  d->animated = s->animated;
  std::memcpy(d->boneCentres, s->boneCentres, sizeof d->boneCentres);
  std::memcpy(d->boneCentreCounts, s->boneCentreCounts, sizeof d->boneCentreCounts);
  d->displayMode = s->displayMode;
  d->currentFrame = s->currentFrame;
  d->frameAccumulator = s->frameAccumulator;
  d->currentMotion = s->currentMotion;
  d->looped = s->looped;
  d->boxMin = s->boxMin;
  d->boxMax = s->boxMax;
  d->billboard = s->billboard;
}

// Gives each position of the destination the skin record of the nearest source position, then
// takes over the source's motions and bones. Coordinates are compared as stored, so the two models
// have to share position and scale for a useful match. The work grows with the product of both
// position counts: 10,000 against 10,000 means 100 million distances.
void CopySkinFromModelFile(int32_t destinationSlot, const char* file) {
  const int32_t sourceSlot = LoadModelSync(file);
  const Model3* source = GetModel(sourceSlot);
  Model3* d = GetModel(destinationSlot);
  if (source && d && source != d) {
    const Model3& s = *source;
    const int32_t sourcePositions = static_cast<int32_t>(std::min<size_t>(NonNegative(s.positionCount), s.positions.size()));
    // The loop reads positions and writes skin, so it is limited by the count and by both array
    // sizes.
    const int32_t positions = static_cast<int32_t>(
        std::min({static_cast<size_t>(NonNegative(d->positionCount)), d->positions.size(), d->skin.size()}));
    for (int32_t p = 0; p < positions; ++p) {
      const D3DVECTOR& v = d->positions[static_cast<size_t>(p)];
      float best = kNoMatchDistance;
      int32_t nearest = -1;
      for (int32_t i = 0; i < sourcePositions; ++i) {
        const D3DVECTOR& w = s.positions[static_cast<size_t>(i)];
        // Sums the absolute axis differences, which needs no square root: differences of 1, -2 and
        // 0.5 give 3.5. This can choose another neighbour than the straight-line distance would.
        const float distance = std::fabs(v.x - w.x) + std::fabs(v.y - w.y) + std::fabs(v.z - w.z);
        // The strict comparison keeps the lowest index when several source positions are equally
        // near.
        if (distance < best) {
          best = distance;
          nearest = i;
        }
      }
      // A position with no source position within reach keeps its own record.
      if (nearest >= 0 && static_cast<size_t>(nearest) < s.skin.size()) d->skin[static_cast<size_t>(p)] = s.skin[static_cast<size_t>(nearest)];
    }
    // The copied skin records hold bone indices of the source, so its bones must come along.
    // Motions go first, because the bone copy uses the new motion count.
    CopyMotions(s, d, NonNegative(s.motionCount));
    d->boneCount = BoneLimit(s.boneCount);
    for (int32_t b = 0; b < d->boneCount; ++b) CopyBoneRecord(s.bones[b], &d->bones[b], d->motionCount);
    // The motion being played may not exist in the new set. With 3 motions, a current motion of 5
    // restarts at motion 0, frame 0, while 2 continues unchanged.
    if (d->currentMotion < 0 || d->currentMotion >= d->motionCount) {
      d->currentMotion = 0;
      d->currentFrame = 0;
    }
    // The model is live: its bone states, bind pose and buffers follow the new bones.
    LinkBoneTree(d);
    if (ModelRuntime* runtime = GetModelRuntime(destinationSlot)) SizeModelRuntime(runtime);
    ComputeBindPose(d, destinationSlot);
    d->rebuildRequest = 1;
  }
  // Stands outside the block so that the loaded slot is given back even when the destination does
  // not exist. The source must not be used after this.
  if (sourceSlot >= 0) ReleaseModelSlot(sourceSlot);
}
