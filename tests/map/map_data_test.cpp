// Map lists: the file read and written, each entry's map loaded from its folder and shifted by its
// own x and z offset, failures, the version boxes, and the slots FreeAllMap3 leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/map3.h"
#include "content/map_data.h"
#include "map3_builder.h"
#include "map_test_env.h"

namespace {

// Puts one small town map and its two models into the temporary data folder, so each test only has
// to write a list naming that map and load it. The map sits in "area" and the lists at the root,
// so loading an entry involves a folder other than the current one. The two objects of the town
// stand at (1, 2, 3) and (-5, 0, 7), and the positions expected in the tests are these plus the
// offset of an entry.
class MapDataLoad : public MapLoadTest {
 protected:
  void SetUp() override {
    MapLoadTest::SetUp();
    const std::vector<uint8_t> model = BuildQzpFixture(2020000);
    Put("area/ground.qzp", model);  // the main model, next to its map
    Put("mdl/a.qzp", model);        // placed models, relative to the data folder
    Map3Spec town;
    town.modelFiles = {{1, "ground.qzp"}};
    town.placements = {Placed("mdl", "a.qzp")};
    town.objects = {{0, 1, {1, 2, 3}, {}, {1, 1, 1}, {}}, {0, 1, {-5, 0, 7}, {}, {1, 1, 1}, {}}};
    Put("area/town.map3", BuildMap3(2021000, town));
  }
  // Every call overwrites the same list.mapdata and loads it by its bare name, so the data folder
  // must be the current folder at that moment. Returns the list's slot, or -1 when the load fails.
  int32_t LoadList(const std::vector<MapDataEntrySpec>& entries, int32_t version = 2021000) {
    Put("list.mapdata", BuildMapData(version, entries));
    return LoadMapData("list.mapdata");
  }
  // Lets a test check that the current folder after a list load is still the data folder.
  std::string CurrentFolder() {
    char folder[512] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
  }
};

TEST_F(MapDataLoad, TwoEntriesOfOneMapLoadTwiceEachShiftedByItsOwnOffset) {
  // A map loaded before the list is freed by it.
  Put("area2/town.map3", std::vector<uint8_t>(BuildMap3(2002000, Map3Spec{})));
  // LoadMap3 gets a bare file name here, so the map's folder has to be current for the call. The
  // data folder is restored afterwards because LoadList also opens its file by a relative name.
  ASSERT_TRUE(SetCurrentDirectoryA("area2"));
  ASSERT_EQ(LoadMap3("town.map3"), 0);
  SetCurrentDirectoryA(windowsFolder_.c_str());

  // The first entry also has a rotation and a scale that are not neutral, yet the positions
  // expected below are plain sums of placement and offset.
  const int32_t slot = LoadList({{"area", "town.map3", {10, 5, -20}, {1, 2, 3}, {2, 2, 2}, {"east"}},
                                 {"area", "town.map3", {-3, 0, 4}, {}, {1, 1, 1}, {}}});
  ASSERT_EQ(slot, 0);
  const MapData* list = GetMapData(slot);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->inUse, 1);
  EXPECT_STREQ(list->name, "list.mapdata");
  EXPECT_EQ(CurrentFolder(), windowsFolder_);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(Map3Count(), 2);  // the earlier map was freed first
  const float offsets[2][3] = {{10, 5, -20}, {-3, 0, 4}};
  const float placed[2][3] = {{1, 2, 3}, {-5, 0, 7}};
  // Two entries naming the same file still get a map each; a shared one could not carry two
  // offsets.
  EXPECT_NE(list->entries[0].map3Slot, list->entries[1].map3Slot);
  for (size_t e = 0; e < 2; ++e) {
    SCOPED_TRACE(e);
    const Map3* map = GetMap3(list->entries[e].map3Slot);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->inUse, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(map->offset[i], offsets[e][i]);
    ASSERT_EQ(map->objectPlacements.size(), 2u);
    for (size_t o = 0; o < 2; ++o) {
      const CHARA_OBJECT* object = Chara_Get(map->objectPlacements[o].charaIndex);
      // For the first object of entry 0 this is x = 1 + 10 = 11 and z = 3 - 20 = -17; for the
      // second object of entry 1 it is x = -5 - 3 = -8 and z = 7 + 4 = 11.
      EXPECT_EQ(object->position.x, placed[o][0] + offsets[e][0]);
      EXPECT_EQ(object->position.y, placed[o][1]);  // the y offset moves nothing
      EXPECT_EQ(object->position.z, placed[o][2] + offsets[e][2]);
      // The base position keeps the placement as the map file gives it, without the offset.
      EXPECT_EQ(object->basePosition.x, placed[o][0]);
      EXPECT_EQ(object->basePosition.z, placed[o][2]);
    }
    ASSERT_NE(map->mainObject, nullptr);
    // The main object has no placement of its own, so its position is the offset alone, again
    // without y.
    EXPECT_EQ(map->mainObject->position.x, offsets[e][0]);
    EXPECT_EQ(map->mainObject->position.y, 0.0f);
    EXPECT_EQ(map->mainObject->position.z, offsets[e][2]);
  }
  // Freeing the list frees its maps.
  const int32_t object = GetMap3(list->entries[0].map3Slot)->objectPlacements[0].charaIndex;
  // The object's index is fetched before this call, because GetMapData and GetMap3 return null for
  // the slots once the list is freed. The object's record can still be looked up and only has
  // inUse cleared.
  FreeMapData(slot);
  EXPECT_EQ(GetMapData(slot), nullptr);
  EXPECT_EQ(GetMap3(0), nullptr);
  EXPECT_EQ(GetMap3(1), nullptr);
  EXPECT_EQ(Chara_Get(object)->inUse, 0);
}

TEST_F(MapDataLoad, AnEntryWhoseMapFailsKeepsATakenEmptySlotAndShiftsNothing) {
  // One entry fails on its file, one loads, and one fails on its folder. The large offsets of the
  // failing entries would show up in the town's positions if they were applied to the wrong map.
  const int32_t slot = LoadList({{"area", "nowhere.map3", {100, 0, 100}, {}, {1, 1, 1}, {}},
                                 {"area", "town.map3", {1, 0, 1}, {}, {1, 1, 1}, {}},
                                 {"no such folder", "town.map3", {50, 0, 50}, {}, {1, 1, 1}, {}}});
  ASSERT_GE(slot, 0);
  const MapData* list = GetMapData(slot);
  EXPECT_EQ(list->entries[0].map3Slot, -1);
  EXPECT_EQ(list->entries[2].map3Slot, -1);  // a folder that does not exist loads nothing
  // Two slots for three entries: the missing file uses up slot 0 and the town gets slot 1, while
  // the missing folder takes none.
  ASSERT_EQ(Map3Count(), 2);
  ASSERT_NE(GetMap3(0), nullptr);  // the failed load's slot: taken, empty
  EXPECT_EQ(GetMap3(0)->inUse, 0);
  EXPECT_EQ(list->entries[1].map3Slot, 1);
  const Map3* map = GetMap3(1);
  // Only the entry's own offset of 1 is added: x = 1 + 1 = 2 for the first object, and z = 7 + 1 =
  // 8 for the second.
  EXPECT_EQ(Chara_Get(map->objectPlacements[0].charaIndex)->position.x, 2.0f);
  EXPECT_EQ(Chara_Get(map->objectPlacements[1].charaIndex)->position.z, 8.0f);
  const std::vector<std::string> log = TakeLog();
  EXPECT_TRUE(Logged(log, "nowhere.map3 を開くことができませんでした。"));
  EXPECT_TRUE(Logged(log, "no such folder を開くことができませんでした。"));
}

TEST_F(MapDataLoad, VersionsOutsideTheOneReadShowTheirBox) {
  struct Case {
    int32_t version;
    const char* box;
  } cases[] = {{2020999, "MapData形式のバージョンが古いので"}, {2021001, "MapData形式のバージョンが新しいので"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const size_t shown = boxes.Shown().size();
    EXPECT_EQ(LoadList({{"area", "town.map3", {}, {}, {1, 1, 1}, {}}}, c.version), -1);
    ASSERT_EQ(boxes.Shown().size(), shown + 1);
    EXPECT_NE(boxes.Shown().back().text.find(c.box), std::string::npos);
    EXPECT_NE(boxes.Shown().back().text.find("list.mapdata"), std::string::npos);
    EXPECT_EQ(Map3Count(), 0);  // nothing loaded
  }
  // The file ends inside its version number, and it is reported as too old rather than as a file
  // that cannot be opened.
  Put("short.mapdata", {'M', 'D', '3', 0x48});
  EXPECT_EQ(LoadMapData("short.mapdata"), -1);
  EXPECT_NE(boxes.Shown().back().text.find("MapData形式のバージョンが古いので"), std::string::npos);
  EXPECT_EQ(LoadMapData("absent.mapdata"), -1);
  EXPECT_TRUE(Logged(TakeLog(), "absent.mapdata を開くことができませんでした。"));
  // Two wrong versions, the short file and the absent one make four. The good load below therefore
  // gets slot 4, since failed slots are not handed out again.
  EXPECT_EQ(MapDataCount(), 4);  // every failed load keeps its slot
  EXPECT_EQ(GetMapData(3)->inUse, 0);
  EXPECT_EQ(LoadList({{"area", "town.map3", {}, {}, {1, 1, 1}, {}}}), 4);
}

// FreeAllMap3 leaves no stale slot in the lists: freeing a list afterwards never frees the map
// that took the slot since.
TEST_F(MapDataLoad, ListsForgetTheirMapsWhenEveryMapIsFreed) {
  const int32_t slot = LoadList({{"area", "town.map3", {}, {}, {1, 1, 1}, {}}});
  // The town is in map slot 0, the same slot that the separate load below receives after the store
  // was emptied.
  ASSERT_EQ(GetMapData(slot)->entries[0].map3Slot, 0);
  FreeAllMap3();
  EXPECT_EQ(GetMapData(slot)->entries[0].map3Slot, -1);
  ASSERT_TRUE(SetCurrentDirectoryA("area"));
  ASSERT_EQ(LoadMap3("town.map3"), 0);
  // The entry's slot is -1 by now, so freeing the list must leave the new map in slot 0 alone.
  // With a stale 0 it would free a map it does not own.
  FreeMapData(slot);
  ASSERT_NE(GetMap3(0), nullptr);
  EXPECT_EQ(GetMap3(0)->inUse, 1);
  FreeAllMapData();
  EXPECT_EQ(MapDataCount(), 0);
}

// Reads and writes the list format directly from memory, without loading any map, so it needs the
// log but no loader thread.
class MapDataFormat : public LoggedTest {};

TEST_F(MapDataFormat, TheWriterWritesTheLayoutAndTheReaderReadsItBack) {
  // The second entry has an empty folder and no names, so zero lengths and a zero count go through
  // the reader and writer too.
  const std::vector<MapDataEntrySpec> entries = {{"a\\b", "one.map3", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {"x", "y"}},
                                                 {"", "two.map3", {-1, 0, 1}, {}, {1, 1, 1}, {}}};
  const std::vector<uint8_t> file = BuildMapData(2021000, entries);
  MapData record;
  ResetMapData(&record);
  EXPECT_STREQ(record.name, "新規.MapData");
  ASSERT_EQ(record.entries.size(), 0u);
  // The body starts after 7 bytes: three letters and the 4-byte version. The reader gets neither,
  // so the size shrinks by 7 as well.
  ASSERT_TRUE(ReadMapDataBody(&record, file.data() + 7, file.size() - 7, "list"));
  ASSERT_EQ(record.entries.size(), 2u);
  const MapDataEntry& e = record.entries[0];
  EXPECT_STREQ(e.folder, "a\\b");
  EXPECT_STREQ(e.file, "one.map3");
  EXPECT_EQ(e.position[2], 3.0f);
  EXPECT_EQ(e.rotation[0], 4.0f);
  EXPECT_EQ(e.scale[1], 8.0f);
  ASSERT_EQ(e.names.size(), 2u);
  EXPECT_STREQ(e.names[1].text, "y");
  // Reading the body loads no map, so the entry does not hold a map slot yet.
  EXPECT_EQ(e.map3Slot, -1);
  EXPECT_EQ(e.flag, 1);
  EXPECT_TRUE(record.entries[1].names.empty());
  TempFolder folder;
  const std::string path = folder.Windows() + "\\out.mapdata";
  // A wrong version is set on purpose: the writer must put 2021000 into the record and the file
  // instead of passing on the 5.
  record.version = 5;
  ASSERT_TRUE(WriteMapDataFile(&record, path.c_str()));
  EXPECT_EQ(record.version, 2021000);
  std::vector<uint8_t> written;
  ASSERT_TRUE(FileHelper::ReadWholeFile(path.c_str(), &written));
  // Comparing whole files covers the header and each field at once, including those not checked
  // one by one above.
  EXPECT_EQ(written, file);
  // A new entry holds one empty name.
  EXPECT_EQ(MapDataEntry{}.names.size(), 1u);
}

// Huge and negative counts, long texts and every truncation of the list.
TEST_F(MapDataFormat, HostileListsAreBoundedOrRefused) {
  const std::vector<MapDataEntrySpec> entries = {{"a", "one.map3", {1, 2, 3}, {}, {1, 1, 1}, {"x"}},
                                                 {std::string(300, 'f'), "two.map3", {}, {}, {1, 1, 1}, {}}};
  const std::vector<uint8_t> file = BuildMapData(2021000, entries);
  const uint8_t* body = file.data() + 7;
  const size_t size = file.size() - 7;
  MapData record;
  ASSERT_TRUE(ReadMapDataBody(&record, body, size, "long"));
  // The 300 letters are cut to 255, which leaves room for the terminator. The next field still
  // reads as "two.map3", so the reader has to skip all 300 bytes and not just the ones it keeps.
  EXPECT_EQ(std::string(record.entries[1].folder), std::string(255, 'f'));
  EXPECT_STREQ(record.entries[1].file, "two.map3");
  EXPECT_TRUE(Logged(TakeLog(), "255バイトを超える名前を切り詰めました"));

  std::vector<uint8_t> huge(body, body + size);
  const int32_t big = 0x7FFFFFFF;
  // The entry count is the first 4 bytes of the body. A count that is too large is no failure: the
  // two entries present are kept and the early end is logged.
  std::memcpy(huge.data(), &big, 4);
  ASSERT_TRUE(ReadMapDataBody(&record, huge.data(), huge.size(), "huge"));
  EXPECT_EQ(record.entries.size(), 2u);
  // Memory is reserved by the bytes at hand, at most one entry per 48 bytes, and not by the
  // claimed count of 2147483647.
  EXPECT_LE(record.entries.capacity(), huge.size() / 48);
  EXPECT_TRUE(Logged(TakeLog(), "途中でファイルが終わっています"));

  std::vector<uint8_t> negative(body, body + size);
  const int32_t minus = -1;
  std::memcpy(negative.data(), &minus, 4);
  // Unlike a count that is too large, a negative one refuses the list, and the entries left in the
  // record by the previous read are cleared.
  EXPECT_FALSE(ReadMapDataBody(&record, negative.data(), negative.size(), "negative"));
  EXPECT_TRUE(record.entries.empty());
  EXPECT_TRUE(Logged(TakeLog(), "の数が負の値です"));

  const std::vector<uint8_t> small = BuildMapData(2021000, {entries[0], {"b", "two.map3", {}, {}, {1, 1, 1}, {"y", "z"}}});
  // Runs from an empty body up to one byte short of the whole. Each cut still succeeds with the
  // entries that are complete and logs exactly one line; TakeLog clears the log, so lines of
  // earlier cuts are not counted.
  for (size_t cut = 0; cut < small.size() - 7; ++cut) {
    SCOPED_TRACE(cut);
    MapData part;
    ASSERT_TRUE(ReadMapDataBody(&part, small.data() + 7, cut, "cut"));
    ASSERT_LE(part.entries.size(), 1u);  // the second entry is never whole before the end
    if (!part.entries.empty()) {
      EXPECT_STREQ(part.entries[0].names[0].text, "x");
    }
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("途中でファイルが終わっています"), std::string::npos);
  }
}

}  // namespace
