// The Map3Store and the loading and freeing of maps: models through the loader thread, the scene
// objects that show them, and the effects the map starts.
#include "content/map3.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map_data.h"
#include "content/map_shared.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "model/lib_data_loader.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "play/movie.h"

namespace {

std::vector<Map3*>& Store() { return g_engineScene.map3Store; }

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

// "data folder\placement folder" into a loader-sized field; false (logged) when it does not fit.
bool JoinDataFolder(char (&joined)[kMap3TextSize], const char* folder) {
  const int written = std::snprintf(joined, sizeof joined, "%s\\%s", g_engineMain.dataFolder, folder);
  if (written >= 0 && static_cast<size_t>(written) < sizeof joined) return true;
  Log("*** Load Error *** フォルダ名が長すぎます。(%s\\%s)", g_engineMain.dataFolder, folder);
  return false;
}

void LoadMainModels(Map3* map) {
  if (map->secondModelFile[0]) map->secondModelSlot = LoadModelSync(map->secondModelFile);
  if (map->modelFlags[0] != 1) return;
  map->mainModelSlot = LoadModelSync(map->modelFiles[0]);
  map->mainModel = GetModel(map->mainModelSlot);
  if (map->mainModel) SetRenderType(map->mainModel, 3);
  map->mainObjectIndex = Chara_Create();
  map->mainObject = Chara_Get(map->mainObjectIndex);
  map->mainObject->modelSlot = map->mainModelSlot;
  map->mainObject->reservedBytes[1] = 0;
}

void LoadPlacedModels(Map3* map) {
  for (Map3ModelPlacement& placement : map->modelPlacements) {
    char folder[kMap3TextSize];
    placement.modelSlot = -1;
    if (!JoinDataFolder(folder, placement.folder)) continue;
    placement.modelSlot = LoadModelFromFolder(folder, placement.file);
    if (placement.modelSlot < 0) Log("*** Load Error *** %s/%s", folder, placement.file);
  }
}

void CreatePlacedObjects(Map3* map) {
  const int32_t models = static_cast<int32_t>(map->modelPlacements.size());
  // Each object takes the lowest free one, as Chara_Create gives it; nothing is freed in between,
  // so each search starts after the last object made.
  int32_t previous = -1;
  for (Map3ObjectPlacement& placement : map->objectPlacements) {
    placement.charaIndex = previous = Chara_CreateAfter(previous);
    CHARA_OBJECT* object = Chara_Get(placement.charaIndex);
    // An index the map does not hold shows nothing.
    const int32_t index = placement.placementIndex;
    object->modelSlot = index >= 0 && index < models ? map->modelPlacements[static_cast<size_t>(index)].modelSlot : -1;
    if (!placement.visible) object->visible = 0;
    object->Chara_SetPos(placement.position[0], placement.position[1], placement.position[2]);
    object->Chara_SetRot(placement.rotation[0], placement.rotation[1], placement.rotation[2]);
    object->Chara_SetScale(placement.scale[0], placement.scale[1], placement.scale[2]);
  }
}

// Each placement starts a world instance of its effect, looping. Loading the effect pumps window
// messages and may move the instance store, so the instance is looked up again after it; its
// index stays current through Map3OnEffectInstanceDeleted.
void StartEffects(Map3* map) {
  for (size_t e = 0; e < map->effectPlacements.size(); ++e) {
    Map3EffectPlacement& placement = map->effectPlacements[e];
    placement.effectInstanceIndex = CreateEffectInstance(kEffectInstanceWorld);
    EffectInstance* instance = GetEffectInstance(placement.effectInstanceIndex);
    std::memcpy(instance->position, placement.position, sizeof instance->position);
    std::memcpy(instance->rotation, placement.rotation, sizeof instance->rotation);
    char folder[kMap3TextSize];
    placement.effectDataIndex = JoinDataFolder(folder, placement.folder) ? QZE_Load(folder, placement.file) : -1;
    EffectData* data = GetEffectData(placement.effectDataIndex);
    instance = GetEffectInstance(placement.effectInstanceIndex);
    if (!data || !data->inUse || !instance) continue;
    data->loop = 1;
    instance->dataIndex = placement.effectDataIndex;
    BindEffectInstance(placement.effectInstanceIndex);
  }
}

// The effect instances the map started, highest index first, so that deleting one never moves
// another the map holds; each deletion lets its placement go through Map3OnEffectInstanceDeleted.
// Instances already released (at shutdown) are left to their store.
void DeleteStartedEffects(Map3* map) {
  for (;;) {
    int32_t highest = -1;
    for (const Map3EffectPlacement& placement : map->effectPlacements) {
      const EffectInstance* instance = GetEffectInstance(placement.effectInstanceIndex);
      if (instance && instance->alive) highest = std::max(highest, placement.effectInstanceIndex);
    }
    if (highest < 0) return;
    DeleteEffectInstance(highest);
  }
}

}  // namespace

bool ReadVersionedFile(const char* name, const char* format, int32_t oldest, int32_t newest,
                       std::vector<uint8_t>* bytes, int32_t* version) {
  if (!FileHelper::ReadWholeFile(name, bytes)) {
    Log("%s を開くことができませんでした。", name);
    return false;
  }
  *version = 0;  // a header cut short is too old
  if (bytes->size() >= kMap3HeaderBytes) std::memcpy(version, bytes->data() + 3, 4);
  const bool tooOld = *version < oldest;
  if (!tooOld && *version <= newest) return true;
  char message[1024];
  std::snprintf(message, sizeof message,
                tooOld ? "%s形式のバージョンが古いので\n読み込むことができません。\n\n%s"
                       : "%s形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                format, name);
  AlertBox(message);
  return false;
}

void ResetMap3(Map3* map) {
  if (!map) return;
  const int32_t slot = map->slotIndex;
  *map = Map3{};
  map->slotIndex = slot;
  for (auto& entry : map->firstTable) entry[5] = 5.0f;
  for (auto& entry : map->secondTable) entry[4] = 5.0f;
  CopyText(map->path, "新規.Map3");
}

int32_t NewMap3Slot() { return NewStoreSlot(Store(), ResetMap3); }
Map3* GetMap3(int32_t slot) { return GetStoreSlot(Store(), slot); }

int32_t Map3Count() { return static_cast<int32_t>(Store().size()); }

int32_t LoadMap3(const char* file) {
  const int32_t slot = NewMap3Slot();
  Map3* map = GetMap3(slot);
  const char* name = file ? file : "";
  std::vector<uint8_t> bytes;
  if (!ReadVersionedFile(name, "Map3", 2002000, kMap3CurrentVersion, &bytes, &map->version)) return -1;
  if (!ReadMap3Image(map, bytes.data(), bytes.size(), name)) {
    ResetMap3(map);  // refused: the slot stays taken, empty
    return -1;
  }
  bytes = {};
  CopyText(map->path, name);
  LoadMainModels(map);
  LoadPlacedModels(map);
  CreatePlacedObjects(map);
  StartEffects(map);
  map->inUse = 1;
  map->loaded = 1;
  TimerResetRequest();
  return slot;
}

void FreeMap3(int32_t slot) {
  Map3* map = GetMap3(slot);
  if (!map || !map->inUse) return;
  Chara_Release(map->mainObjectIndex);
  ReleaseModelSlot(map->mainModelSlot);
  ReleaseModelSlot(map->secondModelSlot);
  for (const Map3ModelPlacement& placement : map->modelPlacements) ReleaseModelSlot(placement.modelSlot);
  for (const Map3ObjectPlacement& placement : map->objectPlacements) Chara_Release(placement.charaIndex);
  DeleteStartedEffects(map);
  Store()[static_cast<size_t>(slot)] = nullptr;
  delete map;
}

void FreeAllMap3() {
  WaitForEmptyLoadQueue();
  {
    CriticalSectionLock lock(&g_engineMain.loaderLock);
    FreeStore(Store(), FreeMap3);
  }
  MapDataOnAllMap3Freed();
  MovieOnAllMap3Freed();
}

void Map3OnEffectInstanceDeleted(int32_t index) {
  for (Map3* map : Store()) {
    if (!map) continue;
    for (Map3EffectPlacement& placement : map->effectPlacements) {
      if (placement.effectInstanceIndex == index)
        placement.effectInstanceIndex = -1;
      else if (placement.effectInstanceIndex > index)
        placement.effectInstanceIndex -= 1;
    }
  }
}
