/*
 * Builds the default state of a Model3 record and sizes the arrays it holds. NewModelRecord
 * allocates a zeroed record, makes room in the mesh arrays on request, passes it through
 * ResetNewModel and marks it in use last. The sizing helpers only add elements, because the
 * separate counts say how much of an array is valid. ResetNewModel therefore empties the mesh by
 * zeroing counts, and calls a sizing helper before it writes element 0 of an array. LinkBoneTree
 * derives the child and sibling links from the parent indices, so it has to run again after
 * parents change.
 */
#include "model/model3.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/engine_records.h"
#include "core/file_helper.h"
#include "model/model_runtime.h"
#include "model/model_store.h"

// The acquire load pairs with the release in Store: a thread that reads a stored value here also
// sees what the storing thread wrote before it. The const_cast is there because atomic_ref needs a
// non-const object; the load changes nothing.
uint8_t SharedByte::Load() const {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(value)).load(std::memory_order_acquire);
}

void SharedByte::Store(uint8_t on) { std::atomic_ref<uint8_t>(value).store(on, std::memory_order_release); }

// Text that is too long is cut at size - 1 bytes, and null gives an empty field. Passing the text
// through "%s" keeps a percent sign in a name from being read as a format.
void CopyModelText(char* field, size_t size, const char* text) {
  if (size == 0) return;
  std::snprintf(field, size, "%s", text ? text : "");
}

void InitMaterial(ModelMaterial* m) {
  CopyModelText(m->name, sizeof m->name, "グループ");
  m->textureIndex = 0;
  for (float& c : m->colour) c = 255.0f;
  m->fillMode = 4;
  m->uvMappingMode = 0;
  m->uvOffset[0] = m->uvOffset[1] = 0.0f;
  m->uvScale[0] = m->uvScale[1] = 1.0f;
  m->doubleSided = 0;
  m->storedInt = 4;
  m->mirror = 0;
  m->specular = 0;
  for (int32_t& c : m->specularColour) c = 64;
  m->textureOn = 0;
  m->blendMode = 0;
  m->shadowMap = 1;
  m->storedShort = 0;
  m->bloom = 0;
  m->storedFloatA = 1.0f;
  m->storedByte = 0;
  m->storedFloatB = 1.0f;
  m->bump = 0;
  m->normalMapTexture = 0;
  m->displacement = 0;
  m->displacementTexture = 0;
  m->displacementStrength = 1.0f;
  m->reflection = 0;
  m->storedShortB = 0;
  m->storedByteB = 0;
  m->reflectivity = 1.0f;
  m->alphaTest = 0;
  m->alphaReference = 1;
  m->zWrite = 1;
  m->subVertexCount = 0;
  m->subFaces.clear();
  m->subFaceCount = 0;
  m->centre = {0, 0, 0};
  m->boxMin = m->boxMax = {0, 0, 0};
  m->uvScroll = 0;
  m->uvScrollSpeed[0] = m->uvScrollSpeed[1] = 0.0f;
  m->uvScrollOffset[0] = m->uvScrollOffset[1] = 0.0;
  m->visible = 1;
}

// Only the first byte of each text is cleared, which is enough to make it an empty string; the
// bytes behind it stay.
void ClearTextureEntry(TextureEntry* entry) {
  entry->used = 0;
  entry->folder[0] = entry->file[0] = entry->path[0] = '\0';
  entry->width = entry->height = 0;
}

void InitBoneKey(BoneKey* key) {
  key->frame = 0;
  key->position = {0, 0, 0};
  key->rotation[0] = key->rotation[1] = key->rotation[2] = 0.0f;
  // x, y, z = 0 with w = 1 is the identity quaternion; all four at zero would be no rotation at
  // all.
  key->rotation[3] = 1.0f;
  key->scale = {1, 1, 1};
}

namespace {

// The defaults of a motion whose bytes are all zero already (fresh room of the motion array): the
// 256 UV tracks are left untouched, so their pages are not written.
void InitZeroedMotion(ModelMotion* motion) {
  CopyModelText(motion->name, sizeof motion->name, "モーション名");
  motion->length = 60;
  motion->loop = 1;
  // Zero would name motion 0 as the successor, so "none" has to be written even into zeroed
  // memory.
  motion->next = -1;
}

}  // namespace

void InitMotion(ModelMotion* motion) {
  // ModelMotion holds only numbers and fixed arrays, so it may be cleared bytewise; a vector
  // member would break this.
  std::memset(motion, 0, sizeof *motion);
  InitZeroedMotion(motion);
}

namespace {

BoneKey DefaultKey() {
  BoneKey key;
  InitBoneKey(&key);
  return key;
}

ModelMaterial DefaultMaterial() {
  ModelMaterial m{};
  InitMaterial(&m);
  return m;
}

// The names of the bones of a new model, made once.
struct BoneNames {
  char text[kModelMaxBones][16];
  uint8_t length[kModelMaxBones];  // with the terminator
  BoneNames() {
    for (int32_t i = 0; i < kModelMaxBones; ++i) {
      // %02d is a minimum width: index 5 gives ボーン_05 and 127 gives ボーン_127. In UTF-8 the latter
      // takes 13 bytes and a terminator, which fits the 16.
      const int n = i == 0 ? std::snprintf(text[i], sizeof text[i], "%s", "親ボーン")
                           : std::snprintf(text[i], sizeof text[i], "ボーン_%02d", i);
      length[i] = static_cast<uint8_t>(n + 1);
    }
  }
};

// A bone at rest named as in a new model, with one key list of one default key (kept in the bone,
// so a new record allocates nothing per bone).
void ResetBone(ModelBone* bone, int32_t index) {
  // A local static is built on the first call, and the language makes that safe when two threads
  // allocate records at once.
  static const BoneNames names;
  std::memcpy(bone->name, names.text[index], names.length[index]);
  bone->restPosition = {0, 0, 0};
  bone->restRotation[0] = bone->restRotation[1] = bone->restRotation[2] = 0.0f;
  bone->restRotation[3] = 1.0f;
  bone->restScale = {1, 1, 1};
  bone->parent = 0;
  bone->firstChild = bone->nextSibling = 0;
  // The list must exist before it is sized, and the key before it is set. InitBoneKey still runs
  // on a key that was there already, since growing does not reset old elements.
  GrowBoneKeyLists(bone, 1);
  SizeBoneKeyList(&bone->keyLists[0], 1);
  InitBoneKey(&bone->keyLists[0].keys[0]);
}

}  // namespace

void GrowFaces(Model3* model, int32_t count) {
  if (count > 0 && model->faces.size() < static_cast<size_t>(count)) model->faces.resize(static_cast<size_t>(count), ModelFace{});
}

// Lowering the count leaves the keys in place. With 5 keys, a count of 2 and then of 4 brings keys
// 2 and 3 back with their old values; only newly added elements are default keys.
void SizeBoneKeyList(BoneKeyList* list, int32_t count) {
  if (count < 0) count = 0;
  if (list->keys.size() < static_cast<size_t>(count)) list->keys.resize(static_cast<size_t>(count), DefaultKey());
  list->keyCount = count;
}

void SizeMotions(Model3* model, int32_t count) {
  if (count < 0) count = 0;
  if (model->motionCount < count && model->motions.size() < static_cast<size_t>(count)) {
    // The old size marks where the zeroed elements begin, so motions already present are not
    // overwritten.
    size_t old = model->motions.size();
    model->motions.resize(static_cast<size_t>(count));  // zero
    for (size_t i = old; i < model->motions.size(); ++i) InitZeroedMotion(&model->motions[i]);
  }
  model->motionCount = count;
}

// Testing for count > 0 first keeps a negative count from turning into a huge size_t.
void GrowBoneKeyLists(ModelBone* bone, int32_t count) {
  if (count > 0 && bone->keyLists.size() < static_cast<size_t>(count)) bone->keyLists.resize(static_cast<size_t>(count));
}

void SizeMaterials(Model3* model, int32_t count) {
  if (count > 0 && model->materials.size() < static_cast<size_t>(count)) model->materials.resize(static_cast<size_t>(count), DefaultMaterial());
}

void SizeTextures(Model3* model, int32_t count) {
  if (count <= 0 || model->textures.size() >= static_cast<size_t>(count)) return;
  TextureEntry cleared{};  // all zero, so that the new entries of the zeroed room are not written
  ClearTextureEntry(&cleared);
  model->textures.resize(static_cast<size_t>(count), cleared);
}

void ResetNewModel(Model3* m) {
  m->version = kQzpCurrentVersion;
  CopyModelText(m->folder, sizeof m->folder, g_engineMain.dataFolder);
  CopyModelText(m->file, sizeof m->file, "新規.QZP");
  // Needs folder and file filled first. Two texts of at most 255 bytes and the slash make 511,
  // which with the terminator exactly fills path.
  std::snprintf(m->path, sizeof m->path, "%s/%s", m->folder, m->file);
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = 0;
  m->faceCount = 0;
  SizeMaterials(m, 1);
  InitMaterial(&m->materials[0]);
  m->materialCount = 1;
  SizeTextures(m, 1);
  ClearTextureEntry(&m->textures[0]);
  m->textureCount = 1;
  m->displacementRequest = 0;
  m->storedFloat = 1.0f;
  m->boneCount = 2;
  // All 128 bones are reset although only two count, so raising boneCount exposes bones that are
  // already named and at rest.
  for (int32_t i = 0; i < kModelMaxBones; ++i) ResetBone(&m->bones[i], i);
  m->subdivisionLevel = 4;
  for (float& c : m->modelColour) c = 255.0f;
  m->extraMotionCount = 1;
  CopyModelText(m->extraMotionNames[0], sizeof m->extraMotionNames[0], "なし");
  m->lightFlag = 1;
  m->vertexColourFlag = 0;
  m->storedInt = 0;
  m->storedFloatB = 1.0f;
  if (m->motions.empty()) {
    m->motions.resize(1);  // zero
    InitZeroedMotion(&m->motions[0]);
  }
  m->motionCount = 1;
  m->motionListValues[0] = m->motionListValues[1] = m->motionListValues[2] = 1;
  m->shadowType = 0;
  m->shadowHeight = -0.01f;
  m->shadowSize = 1.0f;
  m->shadowDirection = {0, 1, 0};
  m->shadowMesh.present = 0;
  m->shadowMesh.vertexCount = m->shadowMesh.faceCount = 0;
  m->loaded.Store(0);
  m->visible = 1;
  m->release.Store(0);
  m->normalMode = 1;
  m->normalParameter = 0;
  SetRenderType(m, 3);
  m->animated = 0;
  std::memset(m->boneCentres, 0, sizeof m->boneCentres);
  std::memset(m->boneCentreCounts, 0, sizeof m->boneCentreCounts);
  m->displayMode = kDisplaySolid;
  m->currentFrame = 0;
  m->frameAccumulator = 0;
  m->currentMotion = 0;
  m->looped = 0;
  m->boxMin = m->boxMax = {0, 0, 0};
  m->billboard = 0;
}

Model3* NewModelRecord(ModelPreallocRequest prealloc) {
  Model3* m = new Model3{};
  if (prealloc == ModelPreallocRequest::kPreallocate) {
    // Sized to the capacities, touched only where a tool writes: zero pages, and for the skin
    // records pages of copies of {0, 0, 0, 1} (every one starts bound to the nearest bone).
    const size_t points = static_cast<size_t>(g_indexCapacity > 0 ? g_indexCapacity : 0);
    m->positions.resize(points);
    m->normals.resize(points);
    m->colours.resize(points);
    m->uvs.resize(points);
    m->skin.assign(points, SkinWeight{0, 0, 0.0f, 1});
    m->skinnedPositions.resize(points);
    m->skinnedNormals.resize(points);
    GrowFaces(m, g_vertexCapacity);
  }
  // Runs after the sizing and sets the mesh counts to zero, so a preallocated record has room but
  // no geometry yet.
  ResetNewModel(m);
  m->inUse.Store(1);
  return m;
}

void LinkBoneTree(Model3* m) {
  const int32_t count = m->boneCount < kModelMaxBones ? m->boneCount : kModelMaxBones;
  // Old links go first; otherwise a second run would append to chains left by the previous one.
  for (int32_t i = 0; i < count; ++i) m->bones[i].firstChild = m->bones[i].nextSibling = 0;
  // Children are chained in index order. With parents 0, 0 and 1 for bones 1, 2 and 3, bone 0 gets
  // first child 1, bone 1 gets sibling 2 and first child 3. Bone 0 is skipped because index 0
  // means no link.
  for (int32_t i = 1; i < count; ++i) {
    const int32_t p = m->bones[i].parent;
    if (p < 0 || p >= i) continue;  // parents precede children; anything else would make a cycle
    ModelBone& parent = m->bones[p];
    if (parent.firstChild == 0) {
      parent.firstChild = i;
    } else if (parent.firstChild != i) {
      int32_t b = parent.firstChild;
      // Walks to the end of the sibling chain; the guard bounds the walk to the number of bones.
      for (int guard = 0; m->bones[b].nextSibling != 0 && guard < kModelMaxBones; ++guard) b = m->bones[b].nextSibling;
      m->bones[b].nextSibling = i;
    }
  }
}

bool SetModelLightFlag(Model3* model, uint8_t value) {
  if (!model) return false;
  model->lightFlag = value;
  return true;
}

int SetModelDisplayMode(int32_t slot, int32_t mode) {
  Model3* model = GetModel(slot);
  if (!model) return 0;
  model->displayMode = mode;
  return 1;
}

bool LoadExtraMotion(Model3*, int32_t, const char*) { return false; }
