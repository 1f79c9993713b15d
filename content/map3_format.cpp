// The Map3 file: the readers of versions 2002000, 2002010, 2020000, 2020100 and 2021000 and the
// writer of 2021000. The file carries no limits of its own, so the reader checks what it says: a
// negative count refuses the file; a count the bytes left cannot hold means the file was cut short
// (the records read whole are kept, the rest stays at its new-map values); the fixed tables keep
// 100 entries, the model file table 10 and texts 255 bytes, the surplus read past.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/map3.h"
#include "content/map_shared.h"
#include "core/log.h"
#include "core/read_log.h"
#include "platform/win/files.h"

namespace {

// The least bytes one item takes in the file: its fixed fields and an empty length or count for
// each text and list.
constexpr size_t kNameMinimumBytes = 4;
constexpr size_t kFirstTableEntryBytes = 24;
constexpr size_t kSecondTableEntryBytes = 20;
constexpr size_t kEffectPlacementMinimumBytes = 1 + 36 + 4 + 4;

size_t ModelPlacementMinimumBytes(int32_t version) {
  if (version == 2020000) return 8;
  return version == 2020100 ? 8 + 4 + 24 : 8 + 4 + 24 + 4;
}
constexpr size_t kObjectFixedBytes = 4 + 1 + 36;
size_t ObjectPlacementMinimumBytes(int32_t version) {
  return version == kMap3CurrentVersion ? kObjectFixedBytes + kNameMinimumBytes : kObjectFixedBytes;
}
size_t RegionMinimumBytes() { return 1 + 24 + 4 + 4; }

struct Map3ReadOutcome {
  bool refused = false;
  const char* refusedSection = nullptr;
  bool overLimit = false;  // a fixed table over 100 entries or a model file table over 10
};

// A list count from the file: negative refuses the file.
bool ReadCount(ByteCursor& in, int32_t* count, const char* section, Map3ReadOutcome* outcome) {
  *count = 0;
  if (!in.Read(count)) return false;
  if (*count >= 0) return true;
  outcome->refused = true;
  outcome->refusedSection = section;
  return false;
}

// Never more items reserved than the bytes left could fill.
size_t Fillable(const ByteCursor& in, int32_t count, size_t itemBytes) {
  return std::min(static_cast<size_t>(count), in.left() / itemBytes);
}

bool ReadNames(ByteCursor& in, Map3NameList* names, Map3ReadOutcome* outcome) {
  bool refused = false;
  if (ReadNameList(in, names, &refused)) return true;
  if (refused) {
    outcome->refused = true;
    outcome->refusedSection = "名前";
  }
  return false;
}

// A fixed table of up to 100 entries of Width 32-bit values; entries past 100 are read past.
template <size_t Width>
bool ReadFixedTable(ByteCursor& in, float (&table)[kMap3FixedTableSize][Width], int32_t* count,
                    const char* section, Map3ReadOutcome* outcome) {
  int32_t inFile = 0;
  *count = 0;
  if (!ReadCount(in, &inFile, section, outcome)) return false;
  const int32_t kept = std::min(inFile, kMap3FixedTableSize);
  for (int32_t i = 0; i < kept; ++i) {
    float entry[Width];
    if (!in.ReadArray(entry)) return false;
    std::memcpy(table[i], entry, sizeof entry);
    *count = i + 1;
  }
  if (inFile == kept) return true;
  outcome->overLimit = true;
  return in.Skip(static_cast<uint64_t>(inFile - kept) * Width * 4);
}

// Up to 10 entries of a flag and, for flag 1, a file; entries past 10 are read past.
bool ReadModelFileTable(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  int32_t count = 0;
  if (!ReadCount(in, &count, "モデルファイル", outcome)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t flag = 0;
    char file[kMap3TextSize] = {};
    if (!in.Read(&flag)) return false;
    if (flag == 1 && !in.ReadText(file)) return false;
    if (i >= kMap3ModelFileCount) {
      outcome->overLimit = true;
      continue;
    }
    map->modelFlags[i] = flag;
    std::memcpy(map->modelFiles[i], file, sizeof file);
  }
  return true;
}

// The part every version from 2020000 on shares with 2021000: up to the model file table.
bool ReadHead2002010(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  float bounds[6];
  if (!in.ReadArray(bounds)) return false;
  std::memcpy(map->bounds, bounds, sizeof bounds);
  return ReadFixedTable(in, map->firstTable, &map->firstTableCount, "テーブル1", outcome) &&
         ReadFixedTable(in, map->secondTable, &map->secondTableCount, "テーブル2", outcome) &&
         in.ReadText(map->secondModelFile) && ReadModelFileTable(in, map, outcome);
}

bool ReadHead2002000(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  return ReadFixedTable(in, map->firstTable, &map->firstTableCount, "テーブル1", outcome) &&
         in.ReadText(map->secondModelFile) && ReadModelFileTable(in, map, outcome);
}

bool ReadModelPlacement(ByteCursor& in, int32_t version, Map3ModelPlacement* p, Map3ReadOutcome* outcome) {
  if (!in.ReadText(p->folder) || !in.ReadText(p->file)) return false;
  if (version == 2020000) return true;
  if (!in.Read(&p->value) || !in.ReadArray(p->firstTriple) || !in.ReadArray(p->secondTriple)) return false;
  return version == 2020100 || ReadNames(in, &p->names, outcome);
}

// The fixed fields in one read (a map may place thousands of objects; a record the file ends
// inside is dropped whole anyway): placement index, visible, position, rotation, scale.
bool ReadObjectPlacement(ByteCursor& in, int32_t version, Map3ObjectPlacement* p, Map3ReadOutcome* outcome) {
  const uint8_t* fixed = in.Take(kObjectFixedBytes);
  if (!fixed) return false;
  std::memcpy(&p->placementIndex, fixed, 4);
  p->visible = fixed[4];
  std::memcpy(p->position, fixed + 5, 12);
  std::memcpy(p->rotation, fixed + 17, 12);
  std::memcpy(p->scale, fixed + 29, 12);
  return version != kMap3CurrentVersion || ReadNames(in, &p->names, outcome);
}

bool ReadEffectPlacement(ByteCursor& in, Map3EffectPlacement* p) {
  return in.Read(&p->enabled) && in.ReadArray(p->position) && in.ReadArray(p->rotation) &&
         in.ReadArray(p->scale) && in.ReadText(p->folder) && in.ReadText(p->file);
}

bool ReadRegionHead(ByteCursor& in, Map3Region* r) {
  return in.Read(&r->flag) && in.ReadArray(r->firstTriple) && in.ReadArray(r->secondTriple);
}

bool ReadRegion2021000(ByteCursor& in, Map3Region* r, Map3ReadOutcome* outcome) {
  return ReadRegionHead(in, r) && in.ReadText(r->name) && ReadNames(in, &r->names, outcome);
}

// A list of records, each read into a new-entry record by read(in, record); the records read
// whole are kept, and the list's count follows them.
template <typename Record, typename ReadOne>
bool ReadList(ByteCursor& in, std::vector<Record>* list, size_t minimumBytes, const char* section,
              Map3ReadOutcome* outcome, ReadOne read) {
  list->clear();
  int32_t count = 0;
  if (!ReadCount(in, &count, section, outcome)) return false;
  list->reserve(Fillable(in, count, minimumBytes));
  for (int32_t i = 0; i < count; ++i) {
    // Read in place; a record the file ends inside is taken back.
    if (!read(in, &list->emplace_back())) {
      list->pop_back();
      return false;
    }
  }
  return true;
}

bool ReadPlacements(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  const int32_t version = map->version;
  return ReadList(in, &map->modelPlacements, ModelPlacementMinimumBytes(version), "モデル配置", outcome,
                  [&](ByteCursor& c, Map3ModelPlacement* p) { return ReadModelPlacement(c, version, p, outcome); }) &&
         ReadList(in, &map->objectPlacements, ObjectPlacementMinimumBytes(version), "オブジェクト", outcome,
                  [&](ByteCursor& c, Map3ObjectPlacement* p) { return ReadObjectPlacement(c, version, p, outcome); });
}

bool ReadEffectPlacements(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  return ReadList(in, &map->effectPlacements, kEffectPlacementMinimumBytes, "エフェクト", outcome,
                  [](ByteCursor& c, Map3EffectPlacement* p) { return ReadEffectPlacement(c, p); });
}

bool ReadRegions2021000(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  return ReadList(in, &map->regions, RegionMinimumBytes(), "領域", outcome,
                  [&](ByteCursor& c, Map3Region* r) { return ReadRegion2021000(c, r, outcome); });
}

// 2020000 stores every region's flag, triples and name list, then every region's name. A region
// is kept whole once its name is read; those whose name the file lost are dropped.
bool ReadRegions2020000(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  std::vector<Map3Region> heads;
  const bool headsWhole = ReadList(in, &heads, RegionMinimumBytes(), "領域", outcome, [&](ByteCursor& c, Map3Region* r) {
    return ReadRegionHead(c, r) && ReadNames(c, &r->names, outcome);
  });
  map->regions.clear();
  if (!headsWhole) return false;
  map->regions.reserve(heads.size());
  for (Map3Region& region : heads) {
    if (!in.ReadText(region.name)) return false;
    map->regions.push_back(std::move(region));
  }
  return true;
}

bool ReadBody(ByteCursor& in, Map3* map, Map3ReadOutcome* outcome) {
  switch (map->version) {
    case 2002000:
      return ReadHead2002000(in, map, outcome);
    case 2002010:
      return ReadHead2002010(in, map, outcome);
    case 2020000:
      return ReadHead2002010(in, map, outcome) && ReadPlacements(in, map, outcome) &&
             ReadRegions2020000(in, map, outcome) && ReadEffectPlacements(in, map, outcome);
    case 2020100:
    case kMap3CurrentVersion:
      return ReadHead2002010(in, map, outcome) && ReadPlacements(in, map, outcome) &&
             ReadEffectPlacements(in, map, outcome) && ReadRegions2021000(in, map, outcome);
    default:
      return true;  // a version between the read ones: nothing to read
  }
}

}  // namespace

bool ReadNameList(ByteCursor& in, Map3NameList* names, bool* refused) {
  names->clear();
  int32_t count = 0;
  if (!in.Read(&count)) return false;
  if (count < 0) {
    *refused = true;
    return false;
  }
  names->reserve(Fillable(in, count, kNameMinimumBytes));
  for (int32_t i = 0; i < count; ++i) {
    if (!in.ReadText(names->emplace_back().text)) {
      names->pop_back();
      return false;
    }
  }
  return true;
}

bool IsReadMap3Version(int32_t version) { return version >= 2002000 && version <= kMap3CurrentVersion; }

bool ReadMap3Image(Map3* map, const uint8_t* bytes, size_t size, const char* path) {
  if (size < kMap3HeaderBytes) {
    map->version = 0;
    return false;
  }
  std::memcpy(&map->version, bytes + 3, 4);
  if (!IsReadMap3Version(map->version)) return false;
  ByteCursor in(bytes + kMap3HeaderBytes, size - kMap3HeaderBytes);
  Map3ReadOutcome outcome;
  ReadBody(in, map, &outcome);
  map->modelPlacementCount = static_cast<int32_t>(map->modelPlacements.size());
  map->objectPlacementCount = static_cast<int32_t>(map->objectPlacements.size());
  map->regionCount = static_cast<int32_t>(map->regions.size());
  const char* name = path ? path : "";
  if (outcome.refused) {
    LogRefusedCount(outcome.refusedSection, name);
    return false;
  }
  LogCursorCuts(in, name);
  if (outcome.overLimit) Log("*** Load Error *** %s の上限を超える項目を読み飛ばしました。", name);
  return true;
}

// The writer.

namespace {

// Position, rotation and scale, as objects and effect placements store them.
void PutTransform(ByteWriter& w, const float (&position)[3], const float (&rotation)[3], const float (&scale)[3]) {
  w.PutArray(position);
  w.PutArray(rotation);
  w.PutArray(scale);
}

// A count the record may hold out of range is written as what its table can give.
int32_t TableCount(int32_t count) { return std::clamp(count, 0, kMap3FixedTableSize); }

}  // namespace

std::vector<uint8_t> BuildMap3Image(const Map3& map) {
  std::vector<uint8_t> bytes;
  ByteWriter w(&bytes);
  w.Bytes({'M', 'A', 'P'});
  w.Put(kMap3CurrentVersion);
  w.PutArray(map.bounds);
  w.Put(TableCount(map.firstTableCount));
  for (int32_t i = 0; i < TableCount(map.firstTableCount); ++i) w.PutArray(map.firstTable[i]);
  w.Put(TableCount(map.secondTableCount));
  for (int32_t i = 0; i < TableCount(map.secondTableCount); ++i) w.PutArray(map.secondTable[i]);
  w.Text(map.secondModelFile, sizeof map.secondModelFile);
  w.Put(kMap3ModelFileCount);
  for (int32_t i = 0; i < kMap3ModelFileCount; ++i) {
    w.Put(map.modelFlags[i]);
    if (map.modelFlags[i] == 1) w.Text(map.modelFiles[i], sizeof map.modelFiles[i]);
  }
  w.Put(static_cast<int32_t>(map.modelPlacements.size()));
  for (const Map3ModelPlacement& p : map.modelPlacements) {
    w.Text(p.folder, sizeof p.folder);
    w.Text(p.file, sizeof p.file);
    w.Put(p.value);
    w.PutArray(p.firstTriple);
    w.PutArray(p.secondTriple);
    PutNames(w, p.names);
  }
  w.Put(static_cast<int32_t>(map.objectPlacements.size()));
  for (const Map3ObjectPlacement& p : map.objectPlacements) {
    w.Put(p.placementIndex);
    w.Put(p.visible);
    PutTransform(w, p.position, p.rotation, p.scale);
    PutNames(w, p.names);
  }
  w.Put(static_cast<int32_t>(map.effectPlacements.size()));
  for (const Map3EffectPlacement& p : map.effectPlacements) {
    w.Put(p.enabled);
    PutTransform(w, p.position, p.rotation, p.scale);
    w.Text(p.folder, sizeof p.folder);
    w.Text(p.file, sizeof p.file);
  }
  w.Put(static_cast<int32_t>(map.regions.size()));
  for (const Map3Region& r : map.regions) {
    w.Put(r.flag);
    w.PutArray(r.firstTriple);
    w.PutArray(r.secondTriple);
    w.Text(r.name, sizeof r.name);
    PutNames(w, r.names);
  }
  return bytes;
}

bool WriteMap3File(Map3* map, const char* path) {
  if (!map) return false;
  map->version = kMap3CurrentVersion;
  return WriteFileBytes(path, BuildMap3Image(*map));
}
