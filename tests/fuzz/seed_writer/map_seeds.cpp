// Map3 and MapData seeds: each Map3 version's layout from the map tests' builder over the files the
// map3 target provides, what the engine's writer makes of the oldest, and map lists over the
// map_data target's map, from the builder and from the writer.
#include <cstdio>

#include "content/map3.h"
#include "content/map_data.h"
#include "content/map_shared.h"
#include "seeds.h"
#include "tests/effect/qze_builder.h"  // ReadHostFile
#include "tests/map/map3_builder.h"

namespace {

Map3Spec TargetMap() {
  Map3Spec m;
  m.firstTable = {{1, 2, 3, 4, 5, 6}};
  m.secondTable = {{1, 2, 3, 4, 5}};
  m.secondModel = "sky.qzp";
  m.modelFiles.resize(10);
  m.modelFiles[0] = {1, "ground.qzp"};
  m.placements = {{"mdl", "a.qzp", 1, {}, {5, 5, 5}, {"a"}}, Placed("mdl", "missing.qzp")};
  m.objects = {{0, 1, {1, 0, 2}, {0, 90, 0}, {1, 1, 1}, {"tree"}}, {1, 0, {}, {}, {2, 2, 2}, {}}};
  m.effects = {{1, {0, 1, 0}, {}, {1, 1, 1}, "fx", "e.qze"}};
  m.regions = {{1, {}, {10, 10, 10}, "zone", {"x"}}};
  return m;
}

}  // namespace

void WriteMapSeeds() {
  const Map3Spec shape = TargetMap();
  for (int32_t version : {2002000, 2002010, 2020000, 2020100, 2021000})
    WriteSeed("map3", "fixture-" + std::to_string(version) + ".map3", BuildMap3(version, shape));
  Map3 map;
  ResetMap3(&map);
  const std::vector<uint8_t> old = BuildMap3(2020000, shape);
  if (ReadMap3Image(&map, old.data(), old.size(), "seed")) WriteSeed("map3", "writer-2021000.map3", BuildMap3Image(map));

  const std::vector<MapDataEntrySpec> entries = {{"area", "town.map3", {10, 5, -20}, {}, {1, 1, 1}, {"east"}},
                                                 {"area", "town.map3", {-3, 0, 4}, {}, {1, 1, 1}, {}}};
  WriteSeed("map_data", "fixture-2021000.mapdata", BuildMapData(2021000, entries));
  MapData list;
  ResetMapData(&list);
  const std::vector<uint8_t> file = BuildMapData(2021000, {entries[0]});
  if (ReadMapDataBody(&list, file.data() + kMap3HeaderBytes, file.size() - kMap3HeaderBytes, "seed") &&
      WriteMapDataFile(&list, "/tmp/qz-seed-writer.mapdata")) {
    WriteSeed("map_data", "writer-2021000.mapdata", ReadHostFile("/tmp/qz-seed-writer.mapdata"));
    std::remove("/tmp/qz-seed-writer.mapdata");
  }
}
