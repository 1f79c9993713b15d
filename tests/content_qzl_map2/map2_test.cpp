// The MAP2 tile map: the reader against the byte table and its versions, refused and truncated
// files, reloads, the writer, the tile pictures and the default map.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/map2.h"
#include "qzl_map2_builders.h"
#include "render/picture_store.h"
#include "tile_test_env.h"

namespace {

// Versions below 2005000 get this message and versions above 2008000 the next one; both bounds
// themselves load.
constexpr const char* kTooOld = "ＭＡＰ２形式のバージョンが古いので\n読み込むことができません。\n\n%s";
constexpr const char* kTooNew =
    "ＭＡＰ２形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s";

class Map2Test : public MapTest {
 protected:
  // The file is written again on each call, so a test can load one variant after another under the
  // same name, and that name is the one the log lines carry.
  bool Load(const std::vector<uint8_t>& bytes, const std::string& name = "x.map2") {
    Write(name, bytes);
    return LoadMap2(map, name.c_str());
  }
};

// The map holds exactly the shape's pictures and cells, the rest zero.
void ExpectMap(const Map2* map, const Map2Spec& shape, const std::string& where) {
  EXPECT_EQ(map->version, shape.version) << where;
  // This has to be an ASSERT: the loop below indexes shape.pictures by the map's own count, which
  // is in range only when the two agree. It leaves this helper only; the calling test goes on.
  ASSERT_EQ(map->pictureCount, static_cast<int32_t>(shape.pictures.size())) << where;
  // All records are visited, not just those in use, so that a flag or name left over from an
  // earlier map is found.
  for (int32_t i = 0; i < kMap2MaxPictures; ++i) {
    const bool used = i < map->pictureCount;
    EXPECT_EQ(map->flags[i], used ? shape.pictures[i].first : 0) << where << " picture " << i;
    EXPECT_EQ(std::string(map->names[i]), used ? shape.pictures[i].second : "") << where << " picture " << i;
  }
  EXPECT_EQ(map->width, shape.width) << where;
  EXPECT_EQ(map->height, shape.height) << where;
  // k walks shape.cells in row order and moves on only inside the grid. When the shape lists fewer
  // cells than width * height, as for a cut file, the remaining grid cells are expected to be 0.
  size_t k = 0;
  for (int32_t r = 0; r < kMap2MaxSide; ++r)
    for (int32_t c = 0; c < kMap2MaxSide; ++c) {
      const bool inGrid = r < shape.height && c < shape.width;
      const int32_t want = inGrid && k < shape.cells.size() ? shape.cells[k] : 0;
      if (inGrid) ++k;
      if (map->grid[r][c] != want) {
        ADD_FAILURE() << where << " cell " << r << ", " << c << ": " << map->grid[r][c] << " for " << want;
        // One misplaced cell usually shifts all that follow, so the first difference is reported
        // and the rest left out.
        return;
      }
    }
}

TEST_F(Map2Test, FixtureReadsFieldByFieldAndLoadsItsTilePictures) {
  const Map2Spec shape = FixtureMap2();
  ASSERT_TRUE(Load(BuildMap2(shape)));
  ExpectMap(map, shape, "fixture");
  // The record keeps the size of the image file, not the 32 x 32 at which a tile is drawn.
  const uint32_t sizes[3][2] = {{8, 4}, {16, 8}, {4, 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(g_map2TilePictures[i].texture, nullptr) << i;
    EXPECT_EQ(g_map2TilePictures[i].info.Width, sizes[i][0]) << i;
    EXPECT_EQ(g_map2TilePictures[i].info.Height, sizes[i][1]) << i;
  }
  EXPECT_EQ(g_map2TilePictures[3].texture, nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Map2Test, VersionTable) {
  const Map2Spec before = FixtureMap2();  // what each row finds in the map
  Map2Spec other;
  other.pictures = {{0, "blue.bmp"}};
  other.width = 2;
  other.height = 1;
  other.cells = {0, 0};
  // The shape is taken by value, so each row gets its own copy and the shared one keeps its
  // version and magic.
  auto versioned = [&](Map2Spec shape, int32_t version, const std::string& magic = "MAP2") {
    shape.version = version;
    shape.magic = magic;
    return shape;
  };
  // A refused file must leave the map as it was, so those rows expect the earlier content. The row
  // with magic XXXX loads, which shows that the magic is not compared.
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;  // not written when empty
    bool result;
    Map2Spec after;   // the map's content afterwards
    const char* box;  // its format (the path after it), or null
    std::string log;
  } cases[] = {
      {"magic XXXX, 2008000", "x.map2", BuildMap2(versioned(other, 2008000, "XXXX")), true, versioned(other, 2008000),
       nullptr, ""},
      {"2004999", "x.map2", BuildMap2(versioned(other, 2004999)), false, before, kTooOld, ""},
      {"2005000", "x.map2", BuildMap2(versioned(other, 2005000)), true, versioned(other, 2005000), nullptr, ""},
      {"2006000: nothing read, the pictures reloaded", "x.map2", BuildMap2(versioned(other, 2006000)), true, before,
       nullptr, ""},
      {"2008001", "x.map2", BuildMap2(versioned(other, 2008001)), false, before, kTooNew, ""},
      {"5 bytes: too old", "x.map2", {'M', 'A', 'P', '2', 0x40}, false, before, kTooOld, ""},
      {"no file name", "", {}, false, before, "ファイル名が指定されていません。", ""},
      {"missing file", "none.map2", {}, false, before, nullptr, "none.map2 を開くことができませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same loaded map; without this a row would see what the one before
    // it left.
    ASSERT_TRUE(Load(BuildMap2(before), "before.map2"));
    for (PictureRecord& record : g_map2TilePictures) {  // so that a reload shows
      if (record.texture) record.texture->Release();
      record.texture = nullptr;
    }
    if (!c.bytes.empty()) Write(c.file, c.bytes);
    EXPECT_EQ(LoadMap2(map, c.file.c_str()), c.result);
    ExpectMap(map, c.after, "after");
    // A texture can be here only if this load made it. Version 2006000 returns true with the old
    // content, so all three pictures must be back; a row that loads the other shape brings back
    // record 0 alone; a refused file brings back none.
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(g_map2TilePictures[i].texture != nullptr, c.result && i < static_cast<int32_t>(c.after.pictures.size())) << i;
    ExpectBox(c.box, c.file);
    EXPECT_EQ(TakeLog(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
  }
  // A null map is refused even though the file is good.
  EXPECT_FALSE(LoadMap2(nullptr, "before.map2"));
}

TEST_F(Map2Test, BrokenFilesAreRefusedAndLeaveTheMapAsItWas) {
  // Each offset in Map2Ends is where a part ends and so where the next one starts: at.header is
  // the place of the picture count, at.pictures.back() that of the width and at.width that of the
  // height. The cases below patch fields through these.
  Map2Ends at;
  const std::vector<uint8_t> good = BuildMap2(FixtureMap2(), &at);
  ASSERT_TRUE(Load(good));
  // The whole struct is copied because the byte comparison also covers fields that ExpectMap does
  // not look at, such as the map's own name.
  const auto snapshot = std::make_unique<Map2>(*map);
  auto with = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    // memcpy is used because a field may start at any offset after names of varying length, where
    // writing through an int32_t pointer could be misaligned.
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  Map2Spec longName = FixtureMap2();
  longName.pictures[1].second = std::string(300, 'n');
  // 256 is the first length refused; the 300-byte case lies well past the limit.
  Map2Spec name256 = FixtureMap2();
  name256.pictures[2].second = std::string(256, 'n');
  const size_t firstLength = at.pictureCount + 1;  // after the first flag byte
  // The counts sit just outside what is allowed: 17 against 16 pictures, 65 against 64 cells a
  // side, and -1 below zero.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"17 pictures", with(at.header, 17), "タイル画像の数が上限 16 を超えています。"},
      {"-1 pictures", with(at.header, -1), "タイル画像の数が負の値です。"},
      {"width 65", with(at.pictures.back(), 65), "横のセルの数が上限 64 を超えています。"},
      {"width -1", with(at.pictures.back(), -1), "横のセルの数が負の値です。"},
      {"height 65", with(at.width, 65), "縦のセルの数が上限 64 を超えています。"},
      {"a 300-byte name", BuildMap2(longName), "タイル画像の名前が255バイトを超えています。"},
      {"a 256-byte name", BuildMap2(name256), "タイル画像の名前が255バイトを超えています。"},
      {"a negative name length", with(firstLength, -7), "タイル画像の名前の長さが負の値です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.bytes));
    EXPECT_EQ(std::memcmp(map, snapshot.get(), sizeof(Map2)), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::string("*** Load Error *** ") + c.reason + " (x.map2)"});
    // The old textures must survive too, so a load may not release them before the whole file has
    // passed its checks.
    for (int32_t i = 0; i < 3; ++i) EXPECT_NE(g_map2TilePictures[i].texture, nullptr) << i;
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(Map2Test, EveryTruncationKeepsWhatWasReadWhole) {
  const Map2Spec shape = FixtureMap2();
  Map2Ends at;
  const std::vector<uint8_t> full = BuildMap2(shape, &at);
  // The loop starts at the end of the header because a shorter file has no whole version and is
  // refused as too old, which the version table covers.
  for (size_t cut = at.header; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(Load(BuildMap2(FixtureMap2(2005000)), "before.map2"));  // every field set before the cut
    // Only the cut load's messages are to be counted at the end of the round.
    TakeLog();
    EXPECT_TRUE(Load(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut))));
    // The expected map is built from the end offsets: a part counts as read when its end is at or
    // before the cut. A cut one byte short of at.width therefore expects every picture, but width
    // 0, height 0 and no cells.
    Map2Spec kept;
    kept.version = shape.version;
    for (size_t i = 0; i < at.pictures.size(); ++i)
      if (at.pictures[i] <= cut) kept.pictures.push_back(shape.pictures[i]);
    kept.width = cut >= at.width ? shape.width : 0;
    kept.height = cut >= at.height ? shape.height : 0;
    for (size_t i = 0; i < at.cells.size(); ++i)
      if (at.cells[i] <= cut) kept.cells.push_back(shape.cells[i]);
    ExpectMap(map, kept, "cut");
    // The tile records past the pictures read hold no picture.
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(g_map2TilePictures[i].texture != nullptr, i < static_cast<int32_t>(kept.pictures.size())) << i;
    // The load returns true, so this single log line is the only sign that the file was short.
    EXPECT_EQ(TakeLog().size(), 1u);  // where the file ended
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(Map2Test, AReloadWithShorterNamesAndFewerPicturesLeavesNothingBehind) {
  Write("grassland.bmp", SolidBmp(2, 2, 0, 128, 0));
  Write("sea.bmp", SolidBmp(2, 2, 0, 0, 128));
  Map2Spec first = FixtureMap2();
  first.pictures[0].second = "grassland.bmp";
  ASSERT_TRUE(Load(BuildMap2(first)));
  Map2Spec second;
  second.pictures = {{0, "sea.bmp"}};
  second.width = second.height = 1;
  second.cells = {0};
  ASSERT_TRUE(Load(BuildMap2(second)));
  ExpectMap(map, second, "second");
  EXPECT_STREQ(map->names[0], "sea.bmp");
  // The old name grassland.bmp takes 13 bytes and its terminator, 14 in all. The literal has 7
  // letters, 6 written zeros and its own terminator, also 14, so any byte of the old name left
  // behind the new one shows.
  EXPECT_EQ(std::memcmp(map->names[0], "sea.bmp\0\0\0\0\0\0", 14), 0);
  EXPECT_NE(g_map2TilePictures[0].texture, nullptr);
  EXPECT_EQ(g_map2TilePictures[1].texture, nullptr);
  EXPECT_EQ(g_map2TilePictures[2].texture, nullptr);
  // The picture info is cleared as well, not just the texture pointer.
  EXPECT_EQ(g_map2TilePictures[1].info.Width, 0u);
}

TEST_F(Map2Test, WritingA2005000MapGivesA2008000FileOfTheByteTable) {
  ASSERT_TRUE(Load(BuildMap2(FixtureMap2(2005000))));
  // Reading keeps the version found in the file; it is the writer that raises it, in the map as
  // well as in the file.
  EXPECT_EQ(map->version, 2005000);
  // The 12 bytes are 11 letters and the terminator. The map's own name is not part of the format,
  // so the written file must still equal the fixture's bytes.
  std::memcpy(map->name, "not written", 12);
  ASSERT_TRUE(WriteMap2File(map, "w.map2"));
  EXPECT_EQ(map->version, 2008000);
  EXPECT_EQ(ReadFileBytes(folder.Host("w.map2")), BuildMap2(FixtureMap2(2008000)));
  Map2* copy = NewMap2();
  ASSERT_TRUE(LoadMap2(copy, "w.map2"));
  ExpectMap(copy, FixtureMap2(2008000), "read back");

  EXPECT_FALSE(WriteMap2File(nullptr, "w.map2"));
  // The helper supplies the paths; the lambda binds the map so that the same helper can serve
  // writers of other types.
  ExpectWritesFail([&](const char* path) { return WriteMap2File(copy, path); });
}

TEST_F(Map2Test, TilePicturesAndTheDefaultMap) {
  // Valid tile indexes run from 0 to 15, so -1 and 16 are the nearest on either side.
  EXPECT_FALSE(LoadTilePicture(-1, "red.bmp"));
  EXPECT_FALSE(LoadTilePicture(16, "red.bmp"));
  EXPECT_TRUE(LoadTilePicture(15, "red.bmp"));
  EXPECT_EQ(g_map2TilePictures[15].info.Width, 8u);
  // A picture that fails to load leaves a null texture but a size of 32 x 32, so callers must test
  // the texture and not the size.
  EXPECT_FALSE(LoadTilePicture(14, "missing.bmp"));
  EXPECT_EQ(g_map2TilePictures[14].texture, nullptr);
  EXPECT_EQ(g_map2TilePictures[14].info.Width, 32u);
  EXPECT_EQ(g_map2TilePictures[14].info.Height, 32u);
  TakeLog();
  IDirect3DDevice9* device = g_framework.device;
  // The device is global and has to be put back for the loads that follow. The check in between is
  // an EXPECT, which does not leave the test before the restoring line.
  g_framework.device = nullptr;
  EXPECT_FALSE(LoadTilePicture(0, "red.bmp"));  // no device
  g_framework.device = device;

  // The default map's pictures: BMP bytes under the .psd names, read by content when the PSD
  // reader refuses them.
  Write(U8(u8"草.psd"), SolidBmp(32, 32, 0, 160, 0));
  Write(U8(u8"川.psd"), SolidBmp(32, 32, 0, 0, 200));
  NewDefaultMap2(map);
  EXPECT_STREQ(map->names[0], "草.psd");
  EXPECT_STREQ(map->names[1], "川.psd");
  EXPECT_EQ(map->flags[0], 1);
  EXPECT_EQ(map->flags[1], 0);
  EXPECT_EQ(map->pictureCount, 2);
  EXPECT_EQ(map->width, 64);
  EXPECT_EQ(map->height, 64);
  for (int32_t r = 0; r < 64; ++r)
    for (int32_t c = 0; c < 64; ++c) ASSERT_EQ(map->grid[r][c], r == 0 || c == 0 ? 1 : 0) << r << ", " << c;
  EXPECT_NE(g_map2TilePictures[0].texture, nullptr);
  EXPECT_NE(g_map2TilePictures[1].texture, nullptr);
  // Record 15 was filled by hand near the start of this test, so a null here shows that making the
  // default map clears the records past its two pictures.
  EXPECT_EQ(g_map2TilePictures[15].texture, nullptr);  // not a picture of this map
  NewDefaultMap2(nullptr);

  // Freeing drops the current map and the textures of all tile records, not just those the map
  // used.
  FreeMap2();
  EXPECT_EQ(GetMap2(), nullptr);
  for (const PictureRecord& record : g_map2TilePictures) EXPECT_EQ(record.texture, nullptr);
  Map2* fresh = NewMap2();
  EXPECT_EQ(GetMap2(), fresh);
  EXPECT_EQ(fresh->pictureCount, 0);
  EXPECT_EQ(fresh->width, 0);
}

}  // namespace
