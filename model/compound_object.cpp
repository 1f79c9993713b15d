#include "model/compound_object.h"

#include <algorithm>
#include <cstring>

#include "core/device_state.h"
#include "core/frame_timing.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/names_from_files.h"
#include "platform/d3d/d3dx_texture.h"

CompoundSlots g_compound;

namespace {
bool IsSlot(int32_t slot) { return slot >= 0 && slot < kCompoundSlots; }
bool IsPart(int32_t part) { return part >= 0 && part < kCompoundMaxParts; }

void ReleaseTexture(IDirect3DTexture9*& texture) {
  if (texture) texture->Release();
  texture = nullptr;
}

// A part's row of texture numbers mostly holds none: a row found empty by one comparison is left as
// it is, so that a reset of every part does not step through all their entries one by one.
void ReleaseTextureRow(IDirect3DTexture9* (&row)[kCompoundPartTextures]) {
  static IDirect3DTexture9* const kNone[kCompoundPartTextures] = {};
  if (std::memcmp(row, kNone, sizeof row) == 0) return;
  for (IDirect3DTexture9*& texture : row) ReleaseTexture(texture);
}

// The part's model goes back to the store (the sweep frees it) and its textures are released.
void ReleasePartModel(int32_t slot, int32_t part) {
  int32_t& modelSlot = g_compound.partModelSlots[slot][part];
  if (modelSlot >= 0) ReleaseModelSlot(modelSlot);
  modelSlot = -1;
  if (CompoundObjectMatrices* m = g_compound.matrices[slot].get()) {
    ReleaseTextureRow(m->objectTextures[part]);
    ReleaseTextureRow(m->partTextures[part]);
  }
}

// The slot's object, its scene object and its matrix set, made at the slot's first reset only; a
// later reset reuses all three, so repeated loads into one slot do not pile them up.
CompoundObject* EnsureSlotRecords(int32_t slot) {
  if (!g_compound.objects[slot]) {
    g_compound.objects[slot] = MakeZeroedRecord<CompoundObject>();
    CompoundObject* object = g_compound.objects[slot].get();
    object->sceneObject = Chara_Create();
    // A new scene object names the model slot of its own index, which is not this object's model.
    if (CHARA_OBJECT* chara = Chara_Get(object->sceneObject)) chara->modelSlot = -1;
    for (int32_t& modelSlot : g_compound.partModelSlots[slot]) modelSlot = -1;
  }
  if (!g_compound.matrices[slot]) {
    g_compound.matrices[slot] = MakeZeroedRecord<CompoundObjectMatrices>();
  } else {
    ReleaseCompoundMatrices(g_compound.matrices[slot].get());
  }
  InitCompoundMatrices(g_compound.matrices[slot].get());
  return g_compound.objects[slot].get();
}

void ResetWholeObject(CompoundObject* object) {
  object->version = kQzoVersion;
  object->partCount = 1;
  CopyCp932Text(object->parts[0].name, kCompoundNameSize, "新規.QZO");
  object->position = {0, 0, 0};
  object->rotation = {0, 0, 0};
  object->scale = {1, 1, 1};
  for (CompoundMotion& motion : object->motions) {
    motion.used = 0;
    motion.name[0] = '\0';
    motion.length = 60;
  }
  object->motionCount = 1;
  object->motions[0].used = 1;
  CopyCp932Text(object->motions[0].name, kCompoundNameSize, "モーション名");
  std::memset(object->extraMotionNames, 0, sizeof object->extraMotionNames);
  CopyCp932Text(object->extraMotionNames[0], kCompoundExtraNameSize, "なし");
  object->extraMotionCount = 1;
  object->frame = 0;
  object->frameAccumulator = 0;
  object->currentMotion = 0;
  object->currentKey = 0;
  object->keyFactor = 0;
}
}  // namespace

CompoundObject* GetCompoundObject(int32_t slot) { return IsSlot(slot) ? g_compound.objects[slot].get() : nullptr; }
CompoundObjectMatrices* GetCompoundMatrices(int32_t slot) {
  return IsSlot(slot) ? g_compound.matrices[slot].get() : nullptr;
}
bool IsCompoundObjectInUse(int32_t slot) { return GetCompoundObject(slot) && g_compound.partFlags[slot][0] == 1; }

namespace {

// What one part holds goes back to its defaults; the slot's matrix set is the caller's.
void ResetPartRecord(CompoundObject* object, int32_t slot, int32_t part) {
  // Every motion's 16 keys at rest, copied from one table made once.
  struct KeyTable {
    CompoundKey keys[kCompoundMaxMotions][kCompoundMaxKeys];
  };
  static const KeyTable* const restKeys = [] {
    auto* table = new KeyTable;
    for (auto& motionKeys : table->keys)
      for (CompoundKey& key : motionKeys) key = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    return table;
  }();
  object->slotIndex = slot;
  ReleasePartModel(slot, part);
  // A reset part is absent; for part 0 that means the object is not in use until a load succeeds.
  g_compound.partFlags[slot][part] = 0;
  object->partPositions[part] = {0, 0, 0};
  CompoundPart& p = object->parts[part];
  static_assert(sizeof p.keys == sizeof restKeys->keys);
  std::memcpy(p.keys, restKeys->keys, sizeof p.keys);
  p.keyCapacity = kCompoundMaxKeys;
  p.parent = 0;
  p.storedWord = 0;
  for (CompoundMotion& motion : object->motions) motion.keyCount = 1;
  object->motionCapacity = kCompoundMaxMotions;
  if (part == 0) ResetWholeObject(object);
  else CopyCp932Text(p.name, kCompoundNameSize, "新規.QZP");
}

}  // namespace

void ResetQzoPart(int32_t slot, int32_t part) {
  if (!IsSlot(slot) || !IsPart(part)) return;
  ResetPartRecord(EnsureSlotRecords(slot), slot, part);
}

void ResetAllQzoParts(int32_t slot) {
  if (!IsSlot(slot)) return;
  // The matrix set is renewed once: resetting the parts one by one would renew it for each and
  // end with the same cleared set.
  CompoundObject* object = EnsureSlotRecords(slot);
  for (int32_t part = 0; part < kCompoundMaxParts; ++part) ResetPartRecord(object, slot, part);
}

bool LoadQzoPart(int32_t slot, int32_t part, const char* path) {
  CompoundObject* object = GetCompoundObject(slot);
  if (!object || !IsPart(part) || !path) return false;
  object->partCount = std::max(object->partCount, part + 1);
  ReleasePartModel(slot, part);
  const int32_t modelSlot = LoadModelSync(path);
  Model3* model = GetModel(modelSlot);
  if (!model) return false;
  g_compound.partModelSlots[slot][part] = modelSlot;
  CopyCp932Text(object->parts[part].name, kCompoundNameSize, path);
  const int32_t textures =
      std::min<int32_t>({model->textureCount, kCompoundPartTextures, static_cast<int32_t>(model->textures.size())});
  for (int32_t i = 0; i < textures; ++i)
    if (model->textures[i].used == 1) LoadCompoundPartTexture(slot, part, i, model->textures[i].file);
  model->rebuildRequest = 1;
  g_compound.partFlags[slot][part] = 1;
  TimerResetRequest();
  return true;
}

bool CopyQzoPart(CompoundObject* object, int32_t source, int32_t target) {
  if (!object || !IsPart(source) || !IsPart(target) || !IsSlot(object->slotIndex)) return false;
  if (GetCompoundObject(object->slotIndex) != object) return false;
  const int32_t slot = object->slotIndex;
  char name[kCompoundNameSize];
  std::memcpy(name, object->parts[source].name, sizeof name);
  // Into the object's own slot; LoadQzoPart releases the target's earlier model first.
  const bool loaded = LoadQzoPart(slot, target, name);
  std::memcpy(object->parts[target].name, name, sizeof name);
  object->partPositions[target] = object->partPositions[source];
  std::memcpy(object->parts[target].keys, object->parts[source].keys, sizeof object->parts[target].keys);
  object->partCount = std::max(object->partCount, std::max(source, target));
  return loaded;
}

bool RemoveQzoPart(CompoundObject* object, int32_t part) {
  if (!object || !IsPart(part)) return false;
  for (int32_t p = part + 1; p < object->partCount && p < kCompoundMaxParts; ++p) {
    CopyQzoPart(object, p, p - 1);
    object->parts[p - 1].parent = object->parts[p].parent;
    object->parts[p - 1].storedWord = object->parts[p].storedWord;
    g_compound.partFlags[object->slotIndex][p - 1] = g_compound.partFlags[object->slotIndex][p];
  }
  // Parents keep naming the same parts: those above the removed one move down with it, and the
  // children of the removed part hang from part 0.
  for (int32_t p = 1; p < kCompoundMaxParts; ++p) {
    int32_t& parent = object->parts[p].parent;
    if (parent > part) parent -= 1;
    else if (parent == part) parent = 0;
  }
  if (object->partCount > 1) {
    object->partCount -= 1;
    const int32_t last = object->partCount;
    if (last > 0 && last < kCompoundMaxParts) {
      ReleasePartModel(object->slotIndex, last);
      g_compound.partFlags[object->slotIndex][last] = 0;
    }
  }
  return true;
}

void DisableQzoPart(int32_t slot, int32_t part) {
  if (IsSlot(slot) && IsPart(part)) g_compound.partFlags[slot][part] = 0;
}

bool SetCompoundPosition(CompoundObject* object, float x, float y, float z) {
  if (!object) return false;
  object->position = {x, y, z};
  return true;
}
bool SetCompoundPosition(CompoundObject* object, D3DVECTOR v) { return SetCompoundPosition(object, v.x, v.y, v.z); }
bool SetCompoundRotation(CompoundObject* object, float x, float y, float z) {
  if (!object) return false;
  object->rotation = {x, y, z};
  return true;
}
bool SetCompoundRotation(CompoundObject* object, D3DVECTOR v) { return SetCompoundRotation(object, v.x, v.y, v.z); }
bool AddCompoundRotation(CompoundObject* object, float x, float y, float z) {
  if (!object) return false;
  object->rotation = {object->rotation.x + x, object->rotation.y + y, object->rotation.z + z};
  return true;
}
bool SetCompoundScale(CompoundObject* object, float x, float y, float z) {
  if (!object) return false;
  object->scale = {x, y, z};
  return true;
}
bool SetCompoundScale(CompoundObject* object, D3DVECTOR v) { return SetCompoundScale(object, v.x, v.y, v.z); }

void InitCompoundMatrices(CompoundObjectMatrices* matrices) {
  if (!matrices) return;
  matrices->value = 0;
  std::memset(matrices->objectTextures, 0, sizeof matrices->objectTextures);
  std::memset(matrices->values, 0, sizeof matrices->values);
  std::memset(matrices->partTextures, 0, sizeof matrices->partTextures);
}

void ReleaseCompoundMatrices(CompoundObjectMatrices* matrices) {
  if (!matrices) return;
  for (auto& row : matrices->objectTextures) ReleaseTextureRow(row);
  for (auto& row : matrices->partTextures) ReleaseTextureRow(row);
}

void LoadCompoundPartTexture(int32_t slot, int32_t part, int32_t i, const char* path) {
  CompoundObjectMatrices* matrices = GetCompoundMatrices(slot);
  if (!matrices || !IsPart(part) || i < 0 || i >= kCompoundPartTextures) return;
  IDirect3DTexture9*& entry = matrices->partTextures[part][i];
  ReleaseTexture(entry);
  if (!g_framework.device || !path) return;
  // The fixed key opaque black whatever the extension: qzi and psd are not decoded here.
  D3DXIMAGE_INFO info{};
  D3DXCreateTextureFromFileExA(g_framework.device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                               D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000u, &info, nullptr,
                               &entry);
  Model3* model = GetModel(g_compound.partModelSlots[slot][part]);
  if (!entry || !model || i >= static_cast<int32_t>(model->textures.size())) return;
  model->textures[i].width = static_cast<int32_t>(info.Width);
  model->textures[i].height = static_cast<int32_t>(info.Height);
}

void FreeAllCompoundObjects() {
  for (int32_t slot = 0; slot < kCompoundSlots; ++slot) {
    if (g_compound.objects[slot]) {
      for (int32_t part = 0; part < kCompoundMaxParts; ++part) ReleasePartModel(slot, part);
      Chara_Release(g_compound.objects[slot]->sceneObject);
    }
    ReleaseCompoundMatrices(g_compound.matrices[slot].get());
    g_compound.matrices[slot].reset();
    g_compound.objects[slot].reset();
    for (int32_t part = 0; part < kCompoundMaxParts; ++part) {
      g_compound.partFlags[slot][part] = 0;
      g_compound.partModelSlots[slot][part] = -1;
    }
  }
}
