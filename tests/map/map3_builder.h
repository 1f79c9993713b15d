// Builds Map3 and MapData file images byte by byte from the formats' layouts, independently of
// the engine's writer, from a plain description of the map's content.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/qzp_builder.h"  // ByteBuilder

struct Triple {
  float x = 0, y = 0, z = 0;
};

// The defaults also serve as expected values: for version 2020000, which stores only folder and
// file, the format test compares value and both triples with a default-made spec.
struct ModelPlacementSpec {
  std::string folder, file;
  int32_t value = 0;
  Triple first, second{5, 5, 5};
  std::vector<std::string> names;
};
// A placement of a model file and nothing else.
inline ModelPlacementSpec Placed(const std::string& folder, const std::string& file) {
  ModelPlacementSpec p;
  p.folder = folder;
  p.file = file;
  return p;
}
// placement is an index into Map3Spec::placements. The builder writes it unchecked, so a test can
// store one that is out of range.
struct ObjectSpec {
  int32_t placement = 0;
  uint8_t visible = 1;
  Triple position, rotation, scale{1, 1, 1};
  std::vector<std::string> names;
};
struct EffectSpec {
  uint8_t enabled = 1;
  Triple position, rotation, scale{1, 1, 1};
  std::string folder, file;
};
struct RegionSpec {
  uint8_t flag = 1;
  Triple first, second{10, 10, 10};
  std::string name;
  std::vector<std::string> names;
};
struct ModelFileSpec {
  int32_t flag = 0;
  std::string file;  // written only for flag 1
};

// The inner vectors must hold exactly 6 and 5 floats. BuildMap3 writes whatever they hold without
// a length, so one float too many or too few would shift everything after it. The default bounds
// are what the format test expects from a version that stores none.
struct Map3Spec {
  float bounds[6] = {-100, 0, -100, 100, 100, 100};
  std::vector<std::vector<float>> firstTable;   // entries of 6
  std::vector<std::vector<float>> secondTable;  // entries of 5
  std::string secondModel;
  std::vector<ModelFileSpec> modelFiles;
  std::vector<ModelPlacementSpec> placements;
  std::vector<ObjectSpec> objects;
  std::vector<EffectSpec> effects;
  std::vector<RegionSpec> regions;
};

inline void PutTriple(ByteBuilder& b, const Triple& t) { b.F32(t.x).F32(t.y).F32(t.z); }
inline void PutTransform(ByteBuilder& b, const Triple& position, const Triple& rotation, const Triple& scale) {
  PutTriple(b, position);
  PutTriple(b, rotation);
  PutTriple(b, scale);
}
// An empty list still takes up its count, a zero.
inline void PutNames(ByteBuilder& b, const std::vector<std::string>& names) {
  b.I32(static_cast<int32_t>(names.size()));
  for (const std::string& n : names) b.Text(n);
}

// Where the counted fields of a built image start, so that tests can corrupt them.
struct Map3Offsets {
  // A field stays 0 when the build never reaches its part, as secondPlacement does with fewer than
  // two placements. firstPlacementNames marks a real count only in 2021000; in 2020100 it is
  // merely where the first placement ends.
  size_t firstTableCount = 0, secondTableCount = 0, modelFileCount = 0, secondModel = 0, placementCount = 0,
         objectCount = 0, firstObjectIndex = 0, effectCount = 0, regionCount = 0, firstPlacementNames = 0,
         secondPlacement = 0, end = 0;
};

// The file in the version's layout: each version stores what its row of the format table says.
inline std::vector<uint8_t> BuildMap3(int32_t version, const Map3Spec& m, Map3Offsets* at = nullptr,
                                      const char* magic = "MAP") {
  Map3Offsets o;
  ByteBuilder b;
  b.Raw(magic, 3).I32(version);
  // Versions are matched by equality, so a number outside the five, such as 2020050, gets the
  // 2020100 layout: bounds, both tables and all lists, but no names on placements or objects.
  const bool v2002000 = version == 2002000;
  if (!v2002000)
    for (float f : m.bounds) b.F32(f);
  o.firstTableCount = b.size();
  b.I32(static_cast<int32_t>(m.firstTable.size()));
  for (const auto& e : m.firstTable)
    for (float f : e) b.F32(f);
  // In 2002000 no second table follows, so this offset equals secondModel and must not be patched
  // as a count.
  o.secondTableCount = b.size();
  if (!v2002000) {
    b.I32(static_cast<int32_t>(m.secondTable.size()));
    for (const auto& e : m.secondTable)
      for (float f : e) b.F32(f);
  }
  o.secondModel = b.size();
  b.Text(m.secondModel);
  o.modelFileCount = b.size();
  b.I32(static_cast<int32_t>(m.modelFiles.size()));
  for (const ModelFileSpec& f : m.modelFiles) {
    b.I32(f.flag);
    if (f.flag == 1) b.Text(f.file);
  }
  // The two oldest versions end after the model files. This early return has to hand over the
  // offsets itself, with those of the later lists still 0.
  if (version == 2002000 || version == 2002010) {
    o.end = b.size();
    if (at) *at = o;
    return b.bytes;
  }
  o.placementCount = b.size();
  b.I32(static_cast<int32_t>(m.placements.size()));
  for (size_t i = 0; i < m.placements.size(); ++i) {
    const ModelPlacementSpec& p = m.placements[i];
    if (i == 1) o.secondPlacement = b.size();
    b.Text(p.folder).Text(p.file);
    // A 2020000 placement is its two texts alone, so firstPlacementNames is never set for that
    // version.
    if (version == 2020000) continue;
    b.I32(p.value);
    PutTriple(b, p.first);
    PutTriple(b, p.second);
    // Taken before the names are written, so it points at their count and not past it.
    if (i == 0) o.firstPlacementNames = b.size();
    if (version == 2021000) PutNames(b, p.names);
  }
  o.objectCount = b.size();
  b.I32(static_cast<int32_t>(m.objects.size()));
  for (size_t i = 0; i < m.objects.size(); ++i) {
    const ObjectSpec& ob = m.objects[i];
    if (i == 0) o.firstObjectIndex = b.size();
    b.I32(ob.placement).U8(ob.visible);
    PutTransform(b, ob.position, ob.rotation, ob.scale);
    if (version == 2021000) PutNames(b, ob.names);
  }
  // Shared by both branches below, since the versions differ in whether effects come before or
  // after the regions, not in how an effect is stored.
  auto effects = [&] {
    o.effectCount = b.size();
    b.I32(static_cast<int32_t>(m.effects.size()));
    for (const EffectSpec& e : m.effects) {
      b.U8(e.enabled);
      PutTransform(b, e.position, e.rotation, e.scale);
      b.Text(e.folder).Text(e.file);
    }
  };
  if (version == 2020000) {
    // Every region's flag, triples and name list, then every region's name; effects last.
    o.regionCount = b.size();
    b.I32(static_cast<int32_t>(m.regions.size()));
    for (const RegionSpec& r : m.regions) {
      b.U8(r.flag);
      PutTriple(b, r.first);
      PutTriple(b, r.second);
      PutNames(b, r.names);
    }
    for (const RegionSpec& r : m.regions) b.Text(r.name);
    effects();
  } else {
    effects();
    o.regionCount = b.size();
    b.I32(static_cast<int32_t>(m.regions.size()));
    // Here each region is written whole, its name ahead of its name list, unlike the split form of
    // 2020000.
    for (const RegionSpec& r : m.regions) {
      b.U8(r.flag);
      PutTriple(b, r.first);
      PutTriple(b, r.second);
      b.Text(r.name);
      PutNames(b, r.names);
    }
  }
  // The image's full length, which is also where the region list stops in the later layouts other
  // than 2020000.
  o.end = b.size();
  if (at) *at = o;
  return b.bytes;
}

// A map with something distinct in every field.
inline Map3Spec FullMap3Spec() {
  Map3Spec m;
  const float bounds[6] = {-1.5f, 2, -3, 4, 5, 6.5f};
  for (int i = 0; i < 6; ++i) m.bounds[i] = bounds[i];
  // The second entry (e = 1) is {110, 111, 102, 103, 104, 106.5}, so a swapped entry or a shifted
  // field shows up in a comparison.
  for (int e = 0; e < 2; ++e) m.firstTable.push_back({100.0f + 10 * e, 101.0f + 10 * e, 102, 103, 104, 105.5f + e});
  for (int e = 0; e < 3; ++e) m.secondTable.push_back({200.0f + 10 * e, 201, 202, 203, 204.5f + e});
  m.secondModel = "ground2.qzp";
  // Ten entries, as many as the engine's model file table keeps. Those not set below have flag 0
  // and are written as the flag alone.
  m.modelFiles.resize(10);
  m.modelFiles[0] = {1, "main.qzp"};
  m.modelFiles[2] = {1, "extra.qzp"};
  m.modelFiles[3] = {2, ""};  // a flag other than 1 has no file
  m.placements = {{"mdl", "a.qzp", 7, {1, 2, 3}, {4, 5, 6}, {"n1", "n2"}}, {"mdl\\sub", "b.qzp", 8, {}, {5, 5, 5}, {}}};
  // The objects name the placements in reverse, 1 then 0, so an index confused with the object's
  // own position is noticed.
  m.objects = {{1, 0, {1, 2, 3}, {10, 20, 30}, {2, 3, 4}, {"o"}}, {0, 1, {-4, 0, 9}, {}, {1, 1, 1}, {}}};
  m.effects = {{0, {7, 8, 9}, {0, 90, 0}, {2, 2, 2}, "fx", "e.qze"}, {1, {}, {}, {1, 1, 1}, "", "f.qze"}};
  // One region has two names and the other none, so both a filled and an empty name list are read
  // with more data after them.
  m.regions = {{0, {1, 1, 1}, {2, 2, 2}, "r0", {"ra", "rb"}}, {1, {3, 3, 3}, {10, 10, 10}, "r1", {}}};
  return m;
}

// A MapData file of entries {folder, file, position, rotation, scale, names}.
struct MapDataEntrySpec {
  std::string folder, file;
  Triple position, rotation, scale{1, 1, 1};
  std::vector<std::string> names;
};
// The version changes only the number in the header; the entries have the same layout, name lists
// included, for every value passed.
inline std::vector<uint8_t> BuildMapData(int32_t version, const std::vector<MapDataEntrySpec>& entries) {
  ByteBuilder b;
  b.Raw("MD3", 3).I32(version).I32(static_cast<int32_t>(entries.size()));
  for (const MapDataEntrySpec& e : entries) {
    b.Text(e.folder).Text(e.file);
    PutTransform(b, e.position, e.rotation, e.scale);
    PutNames(b, e.names);
  }
  return b.bytes;
}
