/*
 * Checks the loading, writing and storing of .QZA objects with file images put together in memory.
 * A typical case passes bytes to the fixture's Load, which writes them to its folder and calls
 * Obj2_Load, then fetches the object by id and compares its fields. The sweep over cut files calls
 * ReadQzaImage on the bytes directly and leaves the store out of it. Ids are indices into one
 * global store, so the fixture empties it around each test, and the first load of a test is
 * expected to give id 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/obj2.h"
#include "platform/win/message_box.h"
#include "qza_builder.h"

namespace {

class QzaLoad : public ::testing::Test {
 protected:
  void SetUp() override { Obj2_FreeAll(); }
  void TearDown() override { Obj2_FreeAll(); }
  // Returns the id, or -1 when Obj2_Load fails. A refused file still leaves a new object in the
  // store, so Obj2_Count rises by one either way. Tests that want to look at that object take the
  // count before the call and use it as the id.
  int32_t Load(const std::vector<uint8_t>& bytes, const char* name = "Start.QZA") {
    folder_.Write(name, bytes);
    return Obj2_Load(folder_.windows(), name);
  }
  QzaFolder folder_;
  ScriptedMessageBoxes boxes_;
};

void ExpectKey(const Obj2Key& got, const Obj2Key& want, const std::string& where) {
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << where << " frame " << got.frame << " x " << got.x;
}

TEST_F(QzaLoad, KeyedVersionsReadEveryField) {
  for (int32_t version : {2004050, 2004000}) {
    SCOPED_TRACE(version);
    // SetUp empties the store once per test, so the loop does it again to give the second version
    // id 0 as well.
    Obj2_FreeAll();
    int32_t id = Load(BuildKeyedQza(version));
    ASSERT_EQ(id, 0);
    const Obj2* o = Obj2_Get(id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->version, version);
    EXPECT_STREQ(o->file, "Start.QZA");
    EXPECT_EQ(std::string(o->path), std::string(folder_.windows()) + "\\Start.QZA");
    ASSERT_EQ(o->textureCount, 2);
    EXPECT_STREQ(o->textureNames[0], "red.bmp");
    EXPECT_STREQ(o->textureNames[1], "green.qzi");
    if (version == 2004050) {
      // Only the first value of each block of n counts.
      EXPECT_EQ(o->pivotX[0], 5);
      EXPECT_EQ(o->pivotY[0], 6);
      EXPECT_EQ(o->pivotX[1], 7);
      EXPECT_EQ(o->pivotY[1], 8);
    }
    ASSERT_EQ(o->motions.size(), 2u);
    EXPECT_STREQ(o->motions[0].name, "walk");
    EXPECT_EQ(o->motions[0].length, 60);
    EXPECT_STREQ(o->motions[1].name, "run");
    EXPECT_EQ(o->motions[1].length, 30);
    // partCount is one past the highest part index: 4 covers parts 0 to 3, and part 3 counts
    // although the file marks it as not present.
    EXPECT_EQ(o->partCount, 4);
    EXPECT_EQ(o->parent[1], 0);
    EXPECT_EQ(o->parent[2], 1);
    // Part names belong to the 2004050 layout. A 2004000 file leaves them empty, while parents and
    // keys read the same in both.
    EXPECT_STREQ(o->partNames[1], version == 2004050 ? "body" : "");
    EXPECT_STREQ(o->partNames[2], version == 2004050 ? "arm" : "");
    // Twelve keys: the list grew past its room of eight.
    const Obj2KeyList& body = o->parts[1].keyLists[0];
    ASSERT_EQ(body.count, 12);
    // count gives the keys in use and the vector may be larger, hence a lower bound. The assertion
    // also keeps the loop below inside the vector.
    ASSERT_GE(body.keys.size(), 12u);
    for (int k = 0; k < 12; ++k) ExpectKey(body.keys[k], FixtureKey(k), "body key " + std::to_string(k));
    // Motion 1 keys come from the second motion block of the part.
    ASSERT_EQ(o->parts[1].keyLists[1].count, 1);
    EXPECT_FLOAT_EQ(o->parts[1].keyLists[1].keys[0].x, 77);
    ASSERT_EQ(o->parts[2].keyLists[0].count, 2);
    EXPECT_FLOAT_EQ(o->parts[2].keyLists[0].keys[1].angle, 90);
    EXPECT_EQ(o->parts[2].keyLists[1].count, 0);
    // A part not present keeps the fresh lists: one default key.
    EXPECT_EQ(o->parts[3].keyLists[0].count, 1);
    ExpectKey(o->parts[3].keyLists[0].Key(0), Obj2Key{}, "part 3");
    EXPECT_EQ(o->alive, 1);
    EXPECT_EQ(o->visible, 1);
    EXPECT_EQ(o->frame, 0);
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

// A flip file numbers its pictures from the entry that stands for none, so the texture index is
// the picture number less one: picture 2 becomes texture 1. It carries a motion length but no
// motion name, so the name of the fresh object stays.
TEST_F(QzaLoad, FlipVersionMakesOnePartWhoseKeysPickTextures) {
  int32_t id = Load(BuildFlipQza());
  ASSERT_EQ(id, 0);
  const Obj2* o = Obj2_Get(id);
  EXPECT_EQ(o->version, 2003000);
  ASSERT_EQ(o->textureCount, 2);  // the first entry stands for no picture
  EXPECT_STREQ(o->textureNames[0], "red.bmp");
  EXPECT_STREQ(o->textureNames[1], "green.qzi");
  ASSERT_EQ(o->motions.size(), 1u);
  EXPECT_STREQ(o->motions[0].name, "モーション名");
  EXPECT_EQ(o->motions[0].length, 40);
  EXPECT_EQ(o->partCount, 2);
  EXPECT_EQ(o->parent[1], 0);
  const Obj2KeyList& list = o->parts[1].keyLists[0];
  ASSERT_EQ(list.count, 3);
  const int32_t frames[] = {0, 10, 20}, textures[] = {1, 0, 0};
  for (int k = 0; k < 3; ++k) {
    // Starting from the default key makes the comparison demand defaults in every field except
    // frame and texture, the two values a flip key has in the file.
    Obj2Key want;
    want.frame = frames[k];
    want.texture = textures[k];
    ExpectKey(list.keys[k], want, "key " + std::to_string(k));
  }
}

TEST_F(QzaLoad, Version2004000ReadsAlsoWithoutPivotBlocks) {
  // The pivots of this version are centred after loading, so a file without the blocks reads too.
  QzaBytes b;
  // After the texture name come one motion with length 10 and a part count of 2. Part 1 then has
  // its present word, parent 0, a key count of 1 and the key, with no name field in this version.
  b.Raw("QZA").I32(2004000).I32(1).Text("a.qzi").I32(1).I32(1).Text("m").I32(10).I32(2).I32(1).I32(0).I32(1).Key(Obj2Key{});
  int32_t id = Load(b.bytes);
  ASSERT_EQ(id, 0);
  EXPECT_EQ(Obj2_Get(id)->textureCount, 1);
  EXPECT_STREQ(Obj2_Get(id)->textureNames[0], "a.qzi");
  EXPECT_EQ(Obj2_Get(id)->parts[1].keyLists[0].count, 1);
}

TEST_F(QzaLoad, HeaderChecksShowTheirTexts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
    const char* text;  // the box, with the path after it; null for none
  } cases[] = {
      {"magic", QzaBytes().Raw("QZB").I32(2004050).bytes, -1, "%s は、QZA形式ではありません。"},
      {"short", QzaBytes().Raw("QZ").bytes, -1, "%s は、QZA形式ではありません。"},
      {"old", QzaBytes().Raw("QZA").I32(2002999).bytes, -1, "QZA形式のバージョンが古いので\n読み込むことができません。\n\n%s"},
      {"new", QzaBytes().Raw("QZA").I32(2004051).bytes, -1,
       "QZA形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"},
      {"between", QzaBytes().Raw("QZA").I32(2003001).I32(99).bytes, 0, nullptr},
  };
  // Each case adds one object whether or not it loads, so expectedId is at once the index of the
  // case and the id of its object.
  int32_t expectedId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = boxes_.Shown().size();
    int32_t id = Load(c.bytes, "Obj.QZA");
    EXPECT_EQ(id, c.result < 0 ? -1 : expectedId);
    EXPECT_EQ(Obj2_Count(), expectedId + 1);  // the created object stays in the store
    const Obj2* o = Obj2_Get(expectedId);
    EXPECT_EQ(o->textureCount, 0);
    EXPECT_EQ(o->motions.size(), 1u);
    auto shown = boxes_.Shown();
    // Version 2003001 lies between the flip layout and the keyed ones. It passes the range check
    // and returns its id, but the 99 after it is not taken as a texture count and the object keeps
    // its fresh version.
    if (!c.text) {
      EXPECT_EQ(shown.size(), before);
      EXPECT_EQ(o->version, kQzaCurrentVersion);  // nothing read
    } else {
      ASSERT_EQ(shown.size(), before + 1);
      char want[1024];
      std::snprintf(want, sizeof want, c.text, o->path);
      EXPECT_EQ(shown.back().text, want);
    }
    ++expectedId;
  }
  // No file name, and a file that does not open (logged only).
  EXPECT_EQ(Obj2_Load(folder_.windows(), ""), -1);
  EXPECT_EQ(boxes_.Shown().back().text, "ファイル名が指定されていません。");
  size_t before = boxes_.Shown().size();
  EXPECT_EQ(Obj2_Load(folder_.windows(), "missing.QZA"), -1);
  EXPECT_EQ(boxes_.Shown().size(), before);
  // Both failed calls above created an object too: five from the table plus two make seven.
  EXPECT_EQ(Obj2_Count(), expectedId + 2);
}

// Counts, lengths and indices that break their fields: the load fails, the stored object keeps its
// defaults, and nothing is written past a field (ASan).
TEST_F(QzaLoad, BrokenFilesAreRejected) {
  QzaOffsets at;
  // The builder records where its count and length fields lie, so each case spoils a single int32
  // of a file that is otherwise valid.
  const std::vector<uint8_t> good = BuildKeyedQza(2004050, &at);
  struct Case {
    const char* name;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"33 textures", at.textureCount, 33},
      {"negative textures", at.textureCount, -1},
      {"huge textures", at.textureCount, 0x7FFFFFFF},
      {"name of 256", at.firstNameLength, 256},
      {"negative name", at.firstNameLength, -7},
      {"101 motions", at.motionCount, 101},
      {"negative motions", at.motionCount, -2},
      {"34 parts", at.partCount, 34},
      {"negative parts", at.partCount, INT32_MIN},
      {"parent 33", at.firstParent, 33},
      {"parent -1", at.firstParent, -1},
      {"negative key count", at.firstKeyCount, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    int32_t count = Obj2_Count();
    EXPECT_EQ(Load(bytes), -1);
    // Ids are dense, so the count taken before the load is the id of the object left behind. If
    // this failed, Obj2_Get(count) could not be dereferenced below.
    ASSERT_EQ(Obj2_Count(), count + 1);
    const Obj2* o = Obj2_Get(count);
    EXPECT_EQ(o->textureCount, 0);
    // Two parts, one motion and one key are the fresh values. Even when the fault lies late, as in
    // a parent index, the valid textures and motions before it must not show up in the object.
    EXPECT_EQ(o->partCount, 2);
    EXPECT_EQ(o->motions.size(), 1u);
    EXPECT_EQ(o->parts[1].keyLists[0].count, 1);
  }
  EXPECT_TRUE(boxes_.Shown().empty());  // body faults are logged, not shown
}

// A file cut short keeps every texture, motion, part and key read whole; a list cut inside keeps its
// whole keys (with none, its defaults); what the file did not reach stays at its defaults.
TEST_F(QzaLoad, ShortFilesKeepWhatWasReadWhole) {
  QzaOffsets at;
  const std::vector<uint8_t> good = BuildKeyedQza(2004050, &at);
  constexpr int kDefault = -1;  // the fresh list: one default key
  // Sizes are sums of field widths. The second row adds 4 for the name length, 7 for "red.bmp", 28
  // for seven int32 of pivot x and 9 more, which ends inside pivot y, so no texture is whole. The
  // sixth row takes five 48-byte keys and 20 bytes of the next, so five keys stay.
  struct Case {
    const char* name;
    size_t size;
    // Until the part count is read, parts keeps the fresh value 2; once it is read with no part
    // whole, it drops to 1. A motions value of 0 means that none was read and the fresh motion
    // remains.
    int32_t textures, motions, parts;
    // kDefault and 0 are different results: a list whose first key is cut keeps its default key,
    // while a key count of 0 read whole gives an empty list, as in the last row.
    int32_t lists[4];  // key counts of part 1 motions 0 and 1, part 2 motions 0 and 1
  } cases[] = {
      {"inside texture 2's name", at.secondTexture + 6, 1, 0, 2, {kDefault, kDefault, kDefault, kDefault}},
      {"inside texture 1's pivot y block", at.firstNameLength + 4 + 7 + 7 * 4 + 9, 0, 0, 2,
       {kDefault, kDefault, kDefault, kDefault}},
      {"inside motion 2", at.secondMotion + 5, 2, 1, 2, {kDefault, kDefault, kDefault, kDefault}},
      {"after the part count", at.partCount + 4, 2, 2, 1, {kDefault, kDefault, kDefault, kDefault}},
      {"inside part 1's name", at.firstPart + 6, 2, 2, 1, {kDefault, kDefault, kDefault, kDefault}},
      {"inside key 6 of part 1", at.firstKeyCount + 4 + 5 * 48 + 20, 2, 2, 2, {5, kDefault, kDefault, kDefault}},
      {"inside part 1's motion 1 key", at.secondKeyCount + 4 + 10, 2, 2, 2, {12, kDefault, kDefault, kDefault}},
      {"inside part 2's name", at.secondPart + 6, 2, 2, 2, {12, 1, kDefault, kDefault}},
      {"inside part 2's motion 1 count", at.armKeyCount + 4 + 96 + 2, 2, 2, 3, {12, 1, 2, kDefault}},
      {"before part 3", at.thirdPart, 2, 2, 3, {12, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.size, good.size());
    const int32_t id = Load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size)));
    ASSERT_GE(id, 0) << "a short file loads";
    const Obj2* o = Obj2_Get(id);
    ASSERT_EQ(o->textureCount, c.textures);
    const char* names[] = {"red.bmp", "green.qzi"};
    const int32_t pivots[][2] = {{5, 6}, {7, 8}};
    for (int t = 0; t < 2; ++t) {
      EXPECT_STREQ(o->textureNames[t], t < c.textures ? names[t] : "") << t;
      EXPECT_EQ(o->pivotX[t], t < c.textures ? pivots[t][0] : 0) << t;
      EXPECT_EQ(o->pivotY[t], t < c.textures ? pivots[t][1] : 0) << t;
    }
    if (c.motions == 0) {
      ASSERT_EQ(o->motions.size(), 1u);
      EXPECT_STREQ(o->motions[0].name, "モーション名");
      EXPECT_EQ(o->motions[0].length, 60);
    } else {
      ASSERT_EQ(o->motions.size(), static_cast<size_t>(c.motions));
      EXPECT_STREQ(o->motions[0].name, "walk");
      if (c.motions > 1) {
        EXPECT_EQ(o->motions[1].length, 30);
      }
    }
    EXPECT_EQ(o->partCount, c.parts);
    // A partCount of 2 alone does not show that part 1 was read, since a fresh object has two
    // parts as well. A filled first list settles it.
    EXPECT_STREQ(o->partNames[1], c.parts >= 2 && c.lists[0] != kDefault ? "body" : "");
    EXPECT_STREQ(o->partNames[2], c.parts >= 3 ? "arm" : "");
    EXPECT_EQ(o->parent[2], c.parts >= 3 ? 1 : 0);
    const Obj2KeyList* lists[] = {&o->parts[1].keyLists[0], &o->parts[1].keyLists[1], &o->parts[2].keyLists[0],
                                  &o->parts[2].keyLists[1]};
    for (int l = 0; l < 4; ++l) {
      const Obj2KeyList& list = *lists[l];
      if (c.lists[l] == kDefault) {
        EXPECT_EQ(list.count, 1) << "list " << l;
        ExpectKey(list.Key(0), Obj2Key{}, "default list " + std::to_string(l));
        continue;
      }
      ASSERT_EQ(list.count, c.lists[l]) << "list " << l;
      if (l == 0)
        for (int k = 0; k < list.count; ++k) ExpectKey(list.Key(k), FixtureKey(k), "key " + std::to_string(k));
    }
    if (c.lists[1] == 1) {
      EXPECT_FLOAT_EQ(o->parts[1].keyLists[1].Key(0).x, 77);
    }
    // The keys of a list the file did not fill are never allocated.
    EXPECT_TRUE(o->parts[5].keyLists[0].keys.empty());
  }
  EXPECT_TRUE(boxes_.Shown().empty());

  // Every cut of each version's file, and key counts past the end: a short read, never a refusal.
  const std::vector<uint8_t> files[] = {good, BuildKeyedQza(2004000), BuildFlipQza()};
  // The sweep starts at 7, the three magic bytes plus the int32 version, because shorter input
  // belongs to the header checks.
  for (const auto& file : files)
    for (size_t size = 7; size < file.size(); ++size) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      auto parsed = Obj2_New();
      char problem[256] = "";
      EXPECT_EQ(ReadQzaImage(parsed.get(), cut.data(), cut.size(), problem, sizeof problem), QzaRead::kShort) << size;
      EXPECT_NE(problem[0], '\0') << size;
    }
  // Unlike a negative count, one that is too large is not refused: the reader takes the whole
  // 48-byte keys that the remaining bytes hold. It must not rely on the count for reserving memory
  // or for a product that could overflow. The null message buffer of size 0 is accepted here.
  for (int32_t keyCount : {1000, 0x7FFFFFFF}) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + at.firstKeyCount, &keyCount, 4);
    auto parsed = Obj2_New();
    EXPECT_EQ(ReadQzaImage(parsed.get(), bytes.data(), bytes.size(), nullptr, 0), QzaRead::kShort) << keyCount;
    // The rest of the file read as keys: whole ones only.
    EXPECT_EQ(parsed->parts[1].keyLists[0].count, static_cast<int32_t>((good.size() - at.firstKeyCount - 4) / 48));
    // The bytes of the later parts were used up as keys, so part 1 is the last one counted.
    EXPECT_EQ(parsed->partCount, 2);
  }
}

TEST_F(QzaLoad, FlipEntriesAndCountsAreBounded) {
  // A flip body is an entry count, the entry names, the motion length, a key count and pairs of
  // frame and picture. The first entry is no texture, so 34 entries would mean 33 textures, a
  // number the keyed layout refuses too. In the row with the cut name, two of five bytes are
  // there, so "a.bmp" alone counts.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
    int32_t textureCount;
    int32_t keys;  // part 1's key count in motion 0
  } cases[] = {
      {"no entries", QzaBytes().Raw("QZA").I32(2003000).I32(0).I32(10).I32(0).bytes, true, 0, 0},
      {"34 entries", QzaBytes().Raw("QZA").I32(2003000).I32(34).bytes, false, 0, 1},
      {"first entry past the end", QzaBytes().Raw("QZA").I32(2003000).I32(1).I32(100).bytes, true, 0, 1},
      {"second entry cut", QzaBytes().Raw("QZA").I32(2003000).I32(3).I32(0).Text("a.bmp").I32(5).Raw("b.").bytes,
       true, 1, 1},
      {"keys past the end", QzaBytes().Raw("QZA").I32(2003000).I32(1).I32(0).I32(10).I32(2).I32(4).I32(2).I32(9).bytes,
       true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = Load(c.bytes);
    EXPECT_EQ(id >= 0, c.loads);
    const Obj2* o = Obj2_Get(Obj2_Count() - 1);
    EXPECT_EQ(o->textureCount, c.textureCount);
    EXPECT_EQ(o->parts[1].keyLists[0].count, c.keys);
    EXPECT_EQ(o->partCount, 2);
  }
  // The whole first key of the cut list: frame 4, picture 2.
  const Obj2Key& key = Obj2_Get(Obj2_Count() - 1)->parts[1].keyLists[0].Key(0);
  // The file goes on with frame 9 but no picture for it, so the second announced key is dropped.
  EXPECT_EQ(key.frame, 4);
  EXPECT_EQ(key.texture, 1);
}

TEST_F(QzaLoad, NoMotionsLeaveOneMotionOfNoFrames) {
  QzaBytes b;
  b.Raw("QZA").I32(2004050).I32(0).I32(0).I32(2).I32(1).Text("p").I32(0);  // no key blocks without motions
  int32_t id = Load(b.bytes);
  ASSERT_EQ(id, 0);
  Obj2* o = Obj2_Get(id);
  ASSERT_EQ(o->motions.size(), 1u);
  // A fresh motion has 60 frames. Reading a motion count of 0 keeps that one motion but sets its
  // length to 0, and advancing must then hold the frame at 0.
  EXPECT_EQ(o->motions[0].length, 0);
  for (int step = 0; step < 3; ++step) {
    Obj2_AdvanceAll();
    EXPECT_EQ(o->frame, 0);
  }
  Obj2_ApplyMotionAll();
  EXPECT_EQ(o->parts[1].visible, 1);  // the fresh default key
}

TEST_F(QzaLoad, WrittenFilesLoadBackWithTheirRelativeTextureNames) {
  int32_t source = Load(BuildKeyedQza(2004050));
  ASSERT_EQ(source, 0);
  Obj2* o = Obj2_Get(source);
  // With an older number in the object, the check after the write shows that the writer updates
  // the version of the object itself.
  o->version = 2004000;
  std::string written = std::string(folder_.windows()) + "\\Copy.QZA";
  ASSERT_TRUE(WriteQzaFile(o, written.c_str()));
  EXPECT_EQ(o->version, kQzaCurrentVersion);
  int32_t copy = Obj2_Load(folder_.windows(), "Copy.QZA");
  ASSERT_EQ(copy, 1);
  const Obj2* c = Obj2_Get(copy);
  // The second load has added a record since o was taken, so the pointer is fetched again by id.
  o = Obj2_Get(source);
  EXPECT_EQ(c->version, kQzaCurrentVersion);
  ASSERT_EQ(c->textureCount, 2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_STREQ(c->textureNames[t], o->textureNames[t]);  // relative, not joined with the folder
    EXPECT_EQ(c->pivotX[t], o->pivotX[t]);
    EXPECT_EQ(c->pivotY[t], o->pivotY[t]);
  }
  ASSERT_EQ(c->motions.size(), 2u);
  EXPECT_STREQ(c->motions[1].name, "run");
  EXPECT_EQ(c->partCount, 4);
  for (int p = 1; p < 4; ++p) {
    EXPECT_STREQ(c->partNames[p], o->partNames[p]);
    EXPECT_EQ(c->parent[p], o->parent[p]);
    for (int m = 0; m < 2; ++m) {
      const Obj2KeyList& a = o->parts[p].keyLists[m];
      const Obj2KeyList& b = c->parts[p].keyLists[m];
      // The loop indexes both lists with k, so their counts must agree first. Part 3, absent from
      // the source file, has to come back with its default lists.
      ASSERT_EQ(a.count, b.count) << p << " " << m;
      for (int k = 0; k < a.count; ++k) ExpectKey(b.Key(k), a.Key(k), "part " + std::to_string(p));
    }
  }
  // The writer fills each pivot block with the pivot, so the file is also readable field by field.
  EXPECT_FALSE(WriteQzaFile(o, (std::string(folder_.windows()) + "\\no_such_folder\\x.QZA").c_str()));
}

TEST_F(QzaLoad, StoreIdsStayDense) {
  const std::vector<uint8_t> file = BuildKeyedQza(2004050);
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(Load(file), 1);  // the same file twice: consecutive ids
  EXPECT_EQ(Obj2_Create(), 2);
  // The position marks this object, so that it can be recognised after its id has changed.
  Obj2_SetPos(2, 11, 22);
  EXPECT_FALSE(Obj2_SetPos(3, 1, 1));
  EXPECT_FALSE(Obj2_SetPos(-1, 1, 1));
  EXPECT_EQ(Obj2_Get(3), nullptr);
  EXPECT_EQ(Obj2_Get(-1), nullptr);

  Obj2_RequestDelete(1);
  Obj2_RequestDelete(7);  // no such object
  EXPECT_EQ(Obj2_Count(), 3);  // deletion waits for the end of the pass
  Obj2_DeleteRequested();
  ASSERT_EQ(Obj2_Count(), 2);
  // Removing id 1 closes the gap: the object that had id 2 moves to index 1 and its id field is
  // rewritten. An id held across Obj2_DeleteRequested may therefore name another object
  // afterwards.
  Obj2* moved = Obj2_Get(1);
  EXPECT_EQ(moved->id, 1);
  EXPECT_FLOAT_EQ(moved->x, 11);
  EXPECT_FLOAT_EQ(moved->y, 22);
  // The delete request must not stay with the index, or the next pass would remove the object that
  // moved there.
  EXPECT_EQ(Obj2_GetResources(1)->deleteRequest, 0);
  EXPECT_EQ(Obj2_Get(0)->textureCount, 2);

  EXPECT_EQ(Obj2_Create(), 2);
  // Three objects exist here, fewer than eight, and the request copes with the ids that are not in
  // use.
  Obj2_RequestDeleteFirst8();
  Obj2_DeleteRequested();
  EXPECT_EQ(Obj2_Count(), 0);

  // A record whose alive byte was cleared is taken again, from the defaults.
  EXPECT_EQ(Obj2_Create(), 0);
  EXPECT_EQ(Obj2_Create(), 1);
  Obj2_Get(0)->alive = 0;
  Obj2_Get(0)->textureCount = 5;
  // A dead record is reused before a new one is added: the call returns 0 rather than 2, and the
  // count stays at 2.
  EXPECT_EQ(Obj2_Create(), 0);
  EXPECT_EQ(Obj2_Get(0)->textureCount, 0);
  EXPECT_EQ(Obj2_Get(0)->alive, 1);
  EXPECT_EQ(Obj2_Count(), 2);
}

TEST(Obj2Defaults, NewObjectHasTheFreshRecord) {
  // Obj2_New makes an object outside the store, owned by the returned pointer, so this test needs
  // no fixture.
  auto o = Obj2_New();
  EXPECT_EQ(o->version, 2004050);
  EXPECT_STREQ(o->file, "新規.QZA");
  EXPECT_EQ(o->partCount, 2);
  ASSERT_EQ(o->motions.size(), 1u);
  EXPECT_STREQ(o->motions[0].name, "モーション名");
  EXPECT_EQ(o->motions[0].length, 60);
  EXPECT_EQ(o->motions[0].spare[0], 1);
  EXPECT_EQ(o->motions[0].spare[1], -1);
  EXPECT_EQ(o->subMotionCount, 1);
  EXPECT_STREQ(o->subMotionNames[0], "なし");
  for (int p : {0, 32}) {
    EXPECT_EQ(o->parts[p].keyLists[99].count, 1);
    EXPECT_EQ(o->parts[p].keyLists[99].Room(), 8);
    EXPECT_TRUE(o->parts[p].keyLists[99].keys.empty()) << "the room is allocated when keys are stored";
  }
  // Index 7 is inside the room of eight although no key is stored, and Key answers with the
  // default values.
  ExpectKey(o->parts[5].keyLists[3].Key(7), Obj2Key{}, "default key");
  const Obj2Key& k = o->parts[5].keyLists[3].Key(0);
  EXPECT_EQ(k.visible, 1);
  EXPECT_FLOAT_EQ(k.scaleX, 1);
  EXPECT_EQ(k.a, 255);
}

}  // namespace
