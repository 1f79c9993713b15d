// The MapDataStore, the MapData file (version 2021000 read and written) and the loading of a map
// list: every map freed, then each entry's map loaded from its folder and shifted by its offset.
#include "content/map_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/map_shared.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/read_log.h"
#include "model/lib_data_loader.h"
#include "platform/win/files.h"

namespace {

// An entry's least size in the file: two empty texts, nine floats and an empty name list.
constexpr size_t kEntryMinimumBytes = 4 + 4 + 36 + 4;

std::vector<MapData*>& Store() { return g_engineScene.mapDataStore; }

// The read parts of an entry: false when the file ended inside it (or refused its name list).
bool ReadEntry(ByteCursor& in, MapDataEntry* entry, bool* refused) {
  if (!in.ReadText(entry->folder) || !in.ReadText(entry->file) || !in.ReadArray(entry->position) ||
      !in.ReadArray(entry->rotation) || !in.ReadArray(entry->scale))
    return false;
  return ReadNameList(in, &entry->names, refused);
}

// Objects of the map move by the entry's x and z; their positions before it are kept as base.
void ShiftObject(int32_t index, const float offset[3]) {
  CHARA_OBJECT* object = Chara_Get(index);
  if (!object) return;
  object->basePosition.x = object->position.x;
  object->basePosition.z = object->position.z;
  object->position.x += offset[0];
  object->position.z += offset[2];
}

void LoadEntryMap(MapDataEntry* entry) {
  SetCurrentDirectoryA(g_engineMain.dataFolder);
  if (entry->folder[0] && !SetCurrentDirectoryA(entry->folder)) {
    // Loading from the data folder instead would load some other map of the same name.
    Log("%s を開くことができませんでした。", entry->folder);
    return;
  }
  entry->map3Slot = LoadMap3(entry->file);
  Map3* map = GetMap3(entry->map3Slot);
  if (!map) return;
  map->inUse = 1;
  std::memcpy(map->offset, entry->position, sizeof map->offset);
  if (map->mainObject) ShiftObject(map->mainObjectIndex, entry->position);
  for (const Map3ObjectPlacement& placement : map->objectPlacements) ShiftObject(placement.charaIndex, entry->position);
}

}  // namespace

void ResetMapData(MapData* record) {
  if (!record) return;
  const int32_t slot = record->slotIndex;
  *record = MapData{};
  record->slotIndex = slot;
  std::snprintf(record->name, sizeof record->name, "%s", "新規.MapData");
}

int32_t NewMapDataSlot() { return NewStoreSlot(Store(), ResetMapData); }
MapData* GetMapData(int32_t slot) { return GetStoreSlot(Store(), slot); }

int32_t MapDataCount() { return static_cast<int32_t>(Store().size()); }

bool ReadMapDataBody(MapData* record, const uint8_t* bytes, size_t size, const char* path) {
  ByteCursor in(bytes, size);
  const char* name = path ? path : "";
  record->entries.clear();
  int32_t count = 0;
  bool refused = false;
  if (in.Read(&count) && count < 0) refused = true;
  record->entries.reserve(refused ? 0 : std::min(static_cast<size_t>(std::max(count, 0)), in.left() / kEntryMinimumBytes));
  for (int32_t i = 0; i < count && !refused; ++i) {
    MapDataEntry entry;
    if (!ReadEntry(in, &entry, &refused)) break;
    record->entries.push_back(std::move(entry));
  }
  if (refused) {
    record->entries.clear();
    LogRefusedCount("マップ", name);
    return false;
  }
  LogCursorCuts(in, name);
  return true;
}

int32_t LoadMapData(const char* file) {
  const int32_t slot = NewMapDataSlot();
  MapData* record = GetMapData(slot);
  const char* name = file ? file : "";
  std::vector<uint8_t> bytes;
  if (!ReadVersionedFile(name, "MapData", kMapDataCurrentVersion, kMapDataCurrentVersion, &bytes, &record->version))
    return -1;
  if (!ReadMapDataBody(record, bytes.data() + kMap3HeaderBytes, bytes.size() - kMap3HeaderBytes, name)) return -1;
  std::snprintf(record->name, sizeof record->name, "%s", name);
  FreeAllMap3();
  for (MapDataEntry& entry : record->entries) LoadEntryMap(&entry);
  SetCurrentDirectoryA(g_engineMain.dataFolder);
  record->inUse = 1;
  TimerResetRequest();
  return slot;
}

void FreeMapData(int32_t slot) {
  MapData* record = GetMapData(slot);
  if (!record || !record->inUse) return;
  for (MapDataEntry& entry : record->entries) {
    entry.names.clear();
    FreeMap3(entry.map3Slot);
  }
  record->entries.clear();
  Store()[static_cast<size_t>(slot)] = nullptr;
  delete record;
}

void FreeAllMapData() {
  WaitForEmptyLoadQueue();
  CriticalSectionLock lock(&g_engineMain.loaderLock);
  FreeStore(Store(), FreeMapData);
}

void MapDataOnAllMap3Freed() {
  for (MapData* record : Store()) {
    if (!record) continue;
    for (MapDataEntry& entry : record->entries) entry.map3Slot = -1;
  }
}

bool WriteMapDataFile(MapData* record, const char* path) {
  if (!record) return false;
  record->version = kMapDataCurrentVersion;
  std::vector<uint8_t> bytes;
  ByteWriter w(&bytes);
  w.Bytes({'M', 'D', '3'});
  w.Put(record->version);
  w.Put(static_cast<int32_t>(record->entries.size()));
  for (const MapDataEntry& entry : record->entries) {
    w.Text(entry.folder, sizeof entry.folder);
    w.Text(entry.file, sizeof entry.file);
    w.PutArray(entry.position);
    w.PutArray(entry.rotation);
    w.PutArray(entry.scale);
    PutNames(w, entry.names);
  }
  return WriteFileBytes(path, bytes);
}
