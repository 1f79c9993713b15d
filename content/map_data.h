// Map lists (MapData): several Map3 maps, each loaded from its own folder and shifted by its own
// offset. The MapDataStore of the scene record holds the records by slot; a free slot is null.
// Main thread only. The file: magic "MD3" (not checked), int32 version 2021000, the entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/map3.h"

constexpr int32_t kMapDataCurrentVersion = 2021000;

struct MapDataEntry {
  char folder[kMap3TextSize] = {};    // the map's folder, relative to the data folder
  char file[kMap3TextSize] = {};      // the Map3 file in that folder
  float position[3] = {0, 0, 0};      // x and z move the map's objects; all three kept as its offset
  float rotation[3] = {0, 0, 0};      // stored only
  float scale[3] = {1, 1, 1};         // stored only
  Map3NameList names = Map3NameList(1);  // stored only; one empty name when new
  int32_t map3Slot = -1;
  uint8_t flag = 1;                   // not in the file
};

struct MapData {
  int32_t version = kMapDataCurrentVersion;
  std::vector<MapDataEntry> entries;
  int32_t slotIndex = -1;
  uint8_t inUse = 0;
  char name[kMap3TextSize] = {};      // the file loaded, "新規.MapData" when new
};

int32_t LoadMapData(const char* file);  // relative to the current folder; the slot, or -1 (the slot stays taken)
int32_t NewMapDataSlot();               // the first free slot, else a new one; the record reset, in use 0
void ResetMapData(MapData* record);     // the new-record values; the slot index is kept
MapData* GetMapData(int32_t slot);      // null outside the store or for a free slot
int32_t MapDataCount();                 // slots, free ones included
void FreeMapData(int32_t slot);         // each entry's map freed; the slot free
void FreeAllMapData();                  // waits for the load queue, then frees every record under the LoaderLock
bool WriteMapDataFile(MapData* record, const char* path);  // version 2021000; false when it cannot be written

// The entries after magic and version from the bytes that follow them; false when the file is
// refused (a negative count). A list cut short keeps the entries read whole, with a log line.
bool ReadMapDataBody(MapData* record, const uint8_t* bytes, size_t size, const char* path);

// FreeAllMap3 has emptied the map store: every entry's map slot becomes -1, so that a later free
// never frees a map that has taken the slot since.
void MapDataOnAllMap3Freed();
