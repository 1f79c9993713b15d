// The Map3 reader and writer: every field of the five versions from files built by the layouts,
// the writer's bytes, and hostile files (huge, negative and over-limit counts, long texts and every
// truncation), which keep what was read whole and never write past a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/map3.h"
#include "content/map_shared.h"
#include "core/engine_records.h"
#include "map3_builder.h"
#include "map_test_env.h"

namespace {

void ExpectTriple(const float* got, const Triple& want) {
  EXPECT_EQ(got[0], want.x);
  EXPECT_EQ(got[1], want.y);
  EXPECT_EQ(got[2], want.z);
}
void ExpectNames(const Map3NameList& got, const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_STREQ(got[i].text, want[i].c_str()) << i;
}

// What the version's reader makes of the shape, field by field; what the version lacks keeps the
// new-map values.
void ExpectMap(const Map3& got, const Map3Spec& m, int32_t version) {
  const Map3Spec fresh;
  const bool hasBounds = version != 2002000;
  const bool hasLists = version >= 2020000;
  EXPECT_EQ(got.version, version);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got.bounds[i], hasBounds ? m.bounds[i] : fresh.bounds[i]) << i;
  ASSERT_EQ(got.firstTableCount, static_cast<int32_t>(m.firstTable.size()));
  for (size_t e = 0; e < m.firstTable.size(); ++e)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.firstTable[e][i], m.firstTable[e][i]);
  EXPECT_EQ(got.firstTable[m.firstTable.size()][5], 5.0f);  // the new entries after them
  const size_t second = hasBounds ? m.secondTable.size() : 0;
  ASSERT_EQ(got.secondTableCount, static_cast<int32_t>(second));
  for (size_t e = 0; e < second; ++e)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got.secondTable[e][i], m.secondTable[e][i]);
  EXPECT_EQ(got.secondTable[99][4], 5.0f);
  EXPECT_STREQ(got.secondModelFile, m.secondModel.c_str());
  for (size_t i = 0; i < m.modelFiles.size() && i < 10; ++i) {
    EXPECT_EQ(got.modelFlags[i], m.modelFiles[i].flag) << i;
    EXPECT_STREQ(got.modelFiles[i], m.modelFiles[i].flag == 1 ? m.modelFiles[i].file.c_str() : "") << i;
  }
  const size_t placements = hasLists ? m.placements.size() : 0;
  ASSERT_EQ(got.modelPlacements.size(), placements);
  EXPECT_EQ(got.modelPlacementCount, static_cast<int32_t>(placements));
  for (size_t i = 0; i < placements; ++i) {
    SCOPED_TRACE(testing::Message() << "placement " << i);
    const Map3ModelPlacement& p = got.modelPlacements[i];
    const ModelPlacementSpec& w = m.placements[i];
    const ModelPlacementSpec none;
    EXPECT_STREQ(p.folder, w.folder.c_str());
    EXPECT_STREQ(p.file, w.file.c_str());
    EXPECT_EQ(p.value, version == 2020000 ? none.value : w.value);
    ExpectTriple(p.firstTriple, version == 2020000 ? none.first : w.first);
    ExpectTriple(p.secondTriple, version == 2020000 ? none.second : w.second);
    ExpectNames(p.names, version == 2021000 ? w.names : none.names);
    EXPECT_EQ(p.modelSlot, -1);
  }
  const size_t objects = hasLists ? m.objects.size() : 0;
  ASSERT_EQ(got.objectPlacements.size(), objects);
  EXPECT_EQ(got.objectPlacementCount, static_cast<int32_t>(objects));
  for (size_t i = 0; i < objects; ++i) {
    SCOPED_TRACE(testing::Message() << "object " << i);
    const Map3ObjectPlacement& p = got.objectPlacements[i];
    const ObjectSpec& w = m.objects[i];
    EXPECT_EQ(p.placementIndex, w.placement);
    EXPECT_EQ(p.visible, w.visible);
    ExpectTriple(p.position, w.position);
    ExpectTriple(p.rotation, w.rotation);
    ExpectTriple(p.scale, w.scale);
    ExpectNames(p.names, version == 2021000 ? w.names : std::vector<std::string>{});
    EXPECT_EQ(p.charaIndex, -1);
  }
  const size_t effects = hasLists ? m.effects.size() : 0;
  ASSERT_EQ(got.effectPlacements.size(), effects);
  for (size_t i = 0; i < effects; ++i) {
    SCOPED_TRACE(testing::Message() << "effect " << i);
    const Map3EffectPlacement& p = got.effectPlacements[i];
    const EffectSpec& w = m.effects[i];
    EXPECT_EQ(p.enabled, w.enabled);
    ExpectTriple(p.position, w.position);
    ExpectTriple(p.rotation, w.rotation);
    ExpectTriple(p.scale, w.scale);
    EXPECT_STREQ(p.folder, w.folder.c_str());
    EXPECT_STREQ(p.file, w.file.c_str());
    EXPECT_EQ(p.effectDataIndex, -1);
    EXPECT_EQ(p.effectInstanceIndex, -1);
  }
  const size_t regions = hasLists ? m.regions.size() : 0;
  ASSERT_EQ(got.regions.size(), regions);
  EXPECT_EQ(got.regionCount, static_cast<int32_t>(regions));
  for (size_t i = 0; i < regions; ++i) {
    SCOPED_TRACE(testing::Message() << "region " << i);
    const Map3Region& r = got.regions[i];
    const RegionSpec& w = m.regions[i];
    EXPECT_EQ(r.flag, w.flag);
    ExpectTriple(r.firstTriple, w.first);
    ExpectTriple(r.secondTriple, w.second);
    EXPECT_STREQ(r.name, w.name.c_str());
    ExpectNames(r.names, w.names);
  }
}

// A fresh record as NewMap3Slot makes it, outside the store.
std::unique_ptr<Map3> FreshMap() {
  auto map = std::make_unique<Map3>();
  ResetMap3(map.get());
  return map;
}

bool Read(Map3* map, const std::vector<uint8_t>& bytes) {
  return ReadMap3Image(map, bytes.data(), bytes.size(), "test.map3");
}

class Map3Format : public LoggedTest {};

TEST_F(Map3Format, EachVersionReadsItsLayoutFieldByField) {
  const Map3Spec shape = FullMap3Spec();
  for (int32_t version : {2002000, 2002010, 2020000, 2020100, 2021000}) {
    SCOPED_TRACE(version);
    auto map = FreshMap();
    ASSERT_TRUE(Read(map.get(), BuildMap3(version, shape)));
    ExpectMap(*map, shape, version);
    EXPECT_TRUE(TakeLog().empty());  // a whole file logs nothing
  }
}

// The oldest version has a main and a second model and nothing else.
TEST_F(Map3Format, A2002000MapHoldsOnlyItsModelFiles) {
  Map3Spec shape;
  shape.secondModel = "sky.qzp";
  shape.modelFiles = {{1, "ground.qzp"}};
  auto map = FreshMap();
  ASSERT_TRUE(Read(map.get(), BuildMap3(2002000, shape)));
  EXPECT_STREQ(map->secondModelFile, "sky.qzp");
  EXPECT_EQ(map->modelFlags[0], 1);
  EXPECT_STREQ(map->modelFiles[0], "ground.qzp");
  EXPECT_EQ(map->modelFlags[1], 0);
  EXPECT_EQ(map->firstTableCount, 0);
  EXPECT_TRUE(map->modelPlacements.empty());
  EXPECT_TRUE(map->objectPlacements.empty());
  EXPECT_TRUE(map->effectPlacements.empty());
  EXPECT_TRUE(map->regions.empty());
  EXPECT_STREQ(map->path, "新規.Map3");
}

// The magic is not checked; versions between the read ones read no body; a header cut short is
// too old, never an unread version.
TEST_F(Map3Format, HeadersOutsideTheReadVersionsReadNoBody) {
  const Map3Spec shape = FullMap3Spec();
  auto map = FreshMap();
  EXPECT_TRUE(Read(map.get(), BuildMap3(2021000, shape, nullptr, "XYZ")));
  ExpectMap(*map, shape, 2021000);
  struct Case {
    std::vector<uint8_t> bytes;
    bool read;
    int32_t version;
  } cases[] = {
      {BuildMap3(2020050, shape), true, 2020050},
      {BuildMap3(2002005, shape), true, 2002005},
      {BuildMap3(2001999, shape), false, 2001999},
      {BuildMap3(2021001, shape), false, 2021001},
      {{'M', 'A', 'P', 0x10, 0x2B, 0x1F}, false, 0},  // six bytes
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    map = FreshMap();
    EXPECT_EQ(Read(map.get(), c.bytes), c.read);
    EXPECT_EQ(map->version, c.version);
    EXPECT_TRUE(map->modelPlacements.empty());
    EXPECT_EQ(map->firstTableCount, 0);
    EXPECT_EQ(map->secondModelFile[0], '\0');
  }
}

// The writer writes 2021000 in the layout: the bytes of the builder's file, whatever version the
// record came from, and a written file reads back to the same record.
TEST_F(Map3Format, The2021000WriterRoundTripsEveryList) {
  const Map3Spec shape = FullMap3Spec();
  const std::vector<uint8_t> file = BuildMap3(2021000, shape);
  auto map = FreshMap();
  ASSERT_TRUE(Read(map.get(), file));
  EXPECT_EQ(BuildMap3Image(*map), file);
  auto old = FreshMap();
  ASSERT_TRUE(Read(old.get(), BuildMap3(2020100, shape)));
  TempFolder folder;
  const std::string path = folder.Windows() + "\\out.map3";
  ASSERT_TRUE(WriteMap3File(old.get(), path.c_str()));
  EXPECT_EQ(old->version, 2021000);
  std::vector<uint8_t> written;
  ASSERT_TRUE(FileHelper::ReadWholeFile(path.c_str(), &written));
  auto back = FreshMap();
  ASSERT_TRUE(Read(back.get(), written));
  Map3Spec without = shape;  // 2020100 has no name lists
  for (auto& p : without.placements) p.names.clear();
  for (auto& o : without.objects) o.names.clear();
  ExpectMap(*back, without, 2021000);
  EXPECT_FALSE(WriteMap3File(map.get(), (folder.Windows() + "\\missing\\out.map3").c_str()));
}

// A count of 2^31 - 1 in each list, the file ending after the list's real records: the file is
// cut short there, the records before the cut are kept, and nothing is allocated beyond what the
// bytes left could fill.
TEST_F(Map3Format, HugeCountsAreBoundedByTheBytesLeft) {
  const Map3Spec shape = FullMap3Spec();
  Map3Offsets at;
  const std::vector<uint8_t> good = BuildMap3(2021000, shape, &at);
  struct Case {
    const char* name;
    size_t count, end;  // the count's offset; where the file is cut
    size_t placements, objects;
  } cases[] = {
      {"first table", at.firstTableCount, at.secondTableCount, 0, 0},
      {"model files", at.modelFileCount, at.placementCount, 0, 0},
      {"placements", at.placementCount, at.objectCount, 2, 0},
      {"placement names", at.firstPlacementNames, at.secondPlacement, 0, 0},
      {"objects", at.objectCount, at.effectCount, 2, 2},
      {"effects", at.effectCount, at.regionCount, 2, 2},
      {"regions", at.regionCount, at.end, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.end));
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + c.count, &huge, 4);
    auto map = FreshMap();
    ASSERT_TRUE(Read(map.get(), bytes));
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Logged(log, "途中でファイルが終わっています"));
    EXPECT_EQ(log.size(), 1u);
    const size_t limit = bytes.size();
    EXPECT_LE(map->modelPlacements.capacity(), limit / 40);
    EXPECT_LE(map->objectPlacements.capacity(), limit / 45);
    EXPECT_LE(map->effectPlacements.capacity(), limit / 45);
    EXPECT_LE(map->regions.capacity(), limit / 33);
    for (const Map3ModelPlacement& p : map->modelPlacements) EXPECT_LE(p.names.capacity(), limit / 4);
    // The records read whole are kept, counted, and the rest keeps its defaults.
    EXPECT_EQ(map->modelPlacements.size(), c.placements);
    EXPECT_EQ(map->modelPlacementCount, static_cast<int32_t>(c.placements));
    EXPECT_EQ(map->objectPlacements.size(), c.objects);
    EXPECT_EQ(map->objectPlacementCount, static_cast<int32_t>(c.objects));
    EXPECT_EQ(map->effectPlacements.size(), c.count >= at.effectCount ? 2u : 0u);
    EXPECT_EQ(map->regions.size(), c.count == at.regionCount ? 2u : 0u);
    EXPECT_EQ(map->regionCount, static_cast<int32_t>(map->regions.size()));
    EXPECT_EQ(map->firstTableCount, 2);
    if (c.placements) {
      EXPECT_STREQ(map->modelPlacements[1].file, "b.qzp");
    }
    if (c.objects) {
      EXPECT_EQ(map->objectPlacements[1].position[2], 9.0f);
    }
  }
}

// -1, and 2^31 (which the int32 count reads as its lowest value).
TEST_F(Map3Format, ANegativeCountRefusesTheFile) {
  const Map3Spec shape = FullMap3Spec();
  Map3Offsets at;
  const std::vector<uint8_t> good = BuildMap3(2021000, shape, &at);
  for (size_t offset : {at.firstTableCount, at.modelFileCount, at.placementCount, at.firstPlacementNames,
                        at.objectCount, at.effectCount, at.regionCount}) {
    for (uint32_t negative : {0xFFFFFFFFu, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << offset << " " << negative);
      std::vector<uint8_t> bytes = good;
      std::memcpy(bytes.data() + offset, &negative, 4);
      auto map = FreshMap();
      EXPECT_FALSE(Read(map.get(), bytes));
      EXPECT_TRUE(Logged(TakeLog(), "の数が負の値です"));
    }
  }
}

// Name lists hold a list of one in themselves and longer ones in a vector: names survive growing,
// copies are their own, and a list filled again starts with an empty name.
TEST(Map3NameLists, KeepTheirNamesThroughGrowthCopiesAndReuse) {
  Map3NameList list;
  EXPECT_TRUE(list.empty());
  std::snprintf(list.emplace_back().text, kMap3TextSize, "first");
  ASSERT_EQ(list.size(), 1u);
  for (const char* name : {"second", "third"}) std::snprintf(list.emplace_back().text, kMap3TextSize, "%s", name);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_GE(list.capacity(), 3u);
  EXPECT_STREQ(list[0].text, "first");
  EXPECT_STREQ(list[2].text, "third");
  Map3NameList copy = list;
  std::snprintf(copy[0].text, kMap3TextSize, "changed");
  EXPECT_STREQ(list[0].text, "first");
  Map3NameList moved = std::move(copy);
  EXPECT_STREQ(moved[0].text, "changed");
  EXPECT_EQ(moved.size(), 3u);
  list.pop_back();
  list.resize(4);
  EXPECT_STREQ(list[1].text, "second");
  EXPECT_STREQ(list[2].text, "");
  EXPECT_STREQ(list[3].text, "");
  std::string joined;
  for (const Map3Name& name : list) joined += std::string(name.text) + ",";
  EXPECT_EQ(joined, "first,second,,,");
  list.clear();
  EXPECT_TRUE(list.empty());
  {
    std::vector<Map3NameList> ones(50);
    for (Map3NameList& one : ones) std::snprintf(one.emplace_back().text, kMap3TextSize, "old name");
  }
  std::vector<Map3NameList> again(50);
  for (Map3NameList& one : again) {
    EXPECT_STREQ(one.emplace_back().text, "");
    EXPECT_EQ(one.size(), 1u);
  }
  EXPECT_EQ(Map3NameList(2).size(), 2u);
}

// Fixed tables keep 100 entries, the model file table 10, texts 255 bytes: the surplus is read
// past, so everything after it is read as written.
TEST_F(Map3Format, OverLimitTablesAndTextsAreReadPast) {
  Map3Spec shape = FullMap3Spec();
  shape.firstTable.clear();
  for (int e = 0; e < 101; ++e) shape.firstTable.push_back({float(e), 0, 0, 0, 0, float(-e)});
  shape.secondTable.assign(150, {1, 2, 3, 4, 5});
  shape.modelFiles.resize(12);
  shape.modelFiles[11] = {1, "eleventh.qzp"};
  shape.modelFiles[9] = {1, "ninth.qzp"};
  shape.placements[0].file = std::string(300, 'a');
  shape.objects[0].names = {std::string(256, 'b')};
  auto map = FreshMap();
  ASSERT_TRUE(Read(map.get(), BuildMap3(2021000, shape)));
  const std::vector<std::string> log = TakeLog();
  EXPECT_TRUE(Logged(log, "上限を超える項目を読み飛ばしました"));
  EXPECT_TRUE(Logged(log, "255バイトを超える名前を切り詰めました"));
  EXPECT_FALSE(Logged(log, "途中でファイルが終わっています"));
  EXPECT_EQ(map->firstTableCount, 100);
  EXPECT_EQ(map->firstTable[99][0], 99.0f);
  EXPECT_EQ(map->firstTable[99][5], -99.0f);
  EXPECT_EQ(map->secondTableCount, 100);
  EXPECT_STREQ(map->modelFiles[9], "ninth.qzp");
  EXPECT_EQ(std::string(map->modelPlacements[0].file), std::string(255, 'a'));
  EXPECT_EQ(std::string(map->objectPlacements[0].names[0].text), std::string(255, 'b'));
  // What follows the surplus is read as written.
  EXPECT_STREQ(map->modelPlacements[1].file, "b.qzp");
  ASSERT_EQ(map->regions.size(), 2u);
  EXPECT_STREQ(map->regions[1].name, "r1");
}

// Every prefix of every version's file: the read keeps the records read whole, in order, and
// logs the cut once; ASan checks that nothing is written past a record.
TEST_F(Map3Format, EveryTruncationKeepsTheWholeRecordsBeforeTheCut) {
  const Map3Spec shape = FullMap3Spec();
  for (int32_t version : {2002000, 2002010, 2020000, 2020100, 2021000}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> good = BuildMap3(version, shape);
    for (size_t size = kMap3HeaderBytes; size < good.size(); ++size) {
      SCOPED_TRACE(size);
      auto map = FreshMap();
      ASSERT_TRUE(ReadMap3Image(map.get(), good.data(), size, "cut.map3"));
      const std::vector<std::string> log = TakeLog();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find("途中でファイルが終わっています"), std::string::npos);
      ASSERT_LE(map->modelPlacements.size(), shape.placements.size());
      for (size_t i = 0; i < map->modelPlacements.size(); ++i)
        EXPECT_STREQ(map->modelPlacements[i].file, shape.placements[i].file.c_str());
      ASSERT_LE(map->objectPlacements.size(), shape.objects.size());
      for (size_t i = 0; i < map->objectPlacements.size(); ++i)
        EXPECT_EQ(map->objectPlacements[i].scale[2], shape.objects[i].scale.z);
      ASSERT_LE(map->effectPlacements.size(), shape.effects.size());
      for (size_t i = 0; i < map->effectPlacements.size(); ++i)
        EXPECT_STREQ(map->effectPlacements[i].file, shape.effects[i].file.c_str());
      ASSERT_LE(map->regions.size(), shape.regions.size());
      for (size_t i = 0; i < map->regions.size(); ++i) EXPECT_STREQ(map->regions[i].name, shape.regions[i].name.c_str());
      EXPECT_LE(map->firstTableCount, 2);
    }
  }
}

}  // namespace
