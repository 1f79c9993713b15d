// The .QZE reader and writer: every field of the three versions from files built by the byte
// tables, the header checks with their message boxes, the writer's bytes, and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/effect_data.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "effect_test_env.h"
#include "platform/win/list_box.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/threads.h"
#include "qze_builder.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// Floats are compared with exact equality, because a loaded value is either the four bytes from
// the file or zero, so nothing gets rounded. The checks are EXPECTs, so one wrong field does not
// hide the others; a caller that needs the key to exist must assert keyCount first.
void ExpectKey(const EffectKey& got, const EffectKey& want) {
  EXPECT_EQ(got.frame, want.frame);
  EXPECT_EQ(got.spare, want.spare);
  EXPECT_EQ(got.on, want.on);
  EXPECT_EQ(got.blend, want.blend);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.position[i], want.position[i]) << i;
    EXPECT_EQ(got.spareVector[i], want.spareVector[i]) << i;
    EXPECT_EQ(got.rotation[i], want.rotation[i]) << i;
    EXPECT_EQ(got.scale[i], want.scale[i]) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got.colour[i], want.colour[i]) << i;
  EXPECT_EQ(got.pictureIndex, want.pictureIndex);
  EXPECT_EQ(got.modelIndex, want.modelIndex);
  EXPECT_EQ(got.billboard, want.billboard);
  EXPECT_EQ(got.emitInterval, want.emitInterval);
  EXPECT_EQ(got.emitCount, want.emitCount);
  for (int c = 0; c < 4; ++c) {
    const EffectParticleChannel& g = got.particleChannels[c];
    const EffectParticleChannel& w = want.particleChannels[c];
    for (int i = 0; i < 4; ++i) {
      // The trace names channel and component, since the six comparisons below it would otherwise
      // fail with the same text for all sixteen pairs.
      SCOPED_TRACE(testing::Message() << "channel " << c << " component " << i);
      EXPECT_EQ(g.startVelocity[i], w.startVelocity[i]);
      EXPECT_EQ(g.velocitySpread[i], w.velocitySpread[i]);
      EXPECT_EQ(g.acceleration[i], w.acceleration[i]);
      EXPECT_EQ(g.secondVelocitySpread[i], w.secondVelocitySpread[i]);
      EXPECT_EQ(g.startOffset[i], w.startOffset[i]);
      EXPECT_EQ(g.startOffsetSpread[i], w.startOffsetSpread[i]);
    }
  }
}

// Loads files from a temporary folder that is also the data folder; records boxes and log lines.
class QzeLoad : public EffectTest {
 protected:
  // The lock must exist before the first load. The log window has to be open too, because TakeLog
  // reads its lines back from that window's list box.
  void SetUp() override {
    EffectTest::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);  // the model entries take model slots
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder_.Windows().c_str());
    g_engineMain.executableFolder[0] = '\0';  // no _Log.txt
    OpenLogWindow();
  }
  // Undoes SetUp, with the lock deleted last so that it still exists while the base fixture tears
  // down.
  void TearDown() override {
    CloseLogWindow();
    g_engineMain.dataFolder[0] = '\0';
    EffectTest::TearDown();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
  // Writes the bytes to the temporary folder and loads them through the real file path, returning
  // what QZE_Load returns: a record index, or -1 when the file is refused. The string is built
  // from a range, so zero bytes in the image do not cut it short.
  int32_t Load(const std::vector<uint8_t>& bytes, const char* name = "fire.qze") {
    folder_.Write(name, std::string(bytes.begin(), bytes.end()));
    return QZE_Load(folder_.Windows().c_str(), name);
  }
  // Returns the log lines and empties the list box, so each call gives only what was logged since
  // the one before. Tests call it once just before the load under test to drop older lines.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines;
    HWND list = LogListBox();
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char line[256] = "";
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      lines.push_back(line);
    }
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    return lines;
  }
  // A substring search, so a line may carry a file name or other text around the words.
  bool Logged(const std::vector<std::string>& lines, const char* words) {
    for (const std::string& line : lines)
      if (line.find(words) != std::string::npos) return true;
    return false;
  }
  TempFolder folder_;
  ScriptedMessageBoxes boxes_;
};

// The store is not emptied between versions, so each load gets its own record; the index is
// therefore only required to be non-negative.
TEST_F(QzeLoad, EachVersionReadsEveryField) {
  for (int32_t version : {2009110, 2009100, 2009000}) {
    SCOPED_TRACE(version);
    const int32_t index = Load(BuildQze(version));
    ASSERT_GE(index, 0);
    const EffectData* data = GetEffectData(index);
    EXPECT_EQ(data->inUse, 1);
    // Loading keeps the version found in the file. Only writing changes it to 2009110.
    EXPECT_EQ(data->version, version);
    EXPECT_EQ(data->length, 120);
    EXPECT_EQ(data->loop, 0);
    EXPECT_STREQ(data->file, "fire.qze");
    EXPECT_EQ(std::string(data->path), folder_.Windows() + "\\fire.qze");
    ASSERT_EQ(data->textures.size(), 2u);
    EXPECT_STREQ(data->textures[0].folder, "pics");
    EXPECT_STREQ(data->textures[0].file, "spark.bmp");
    EXPECT_STREQ(data->textures[1].folder, "pics\\sub");
    EXPECT_STREQ(data->textures[1].file, "ring.bmp");
    EXPECT_EQ(data->textures[0].resourceId, -1);  // no such picture
    // Only the 2009110 layout has a model list; for the older two the vector has to stay empty.
    ASSERT_EQ(data->models.size(), version == 2009110 ? 1u : 0u);
    if (version == 2009110) {
      EXPECT_STREQ(data->models[0].folder, "models");
      EXPECT_STREQ(data->models[0].file, "ball.x");
      EXPECT_EQ(data->models[0].resourceId, -1);  // no such model
    }
    ASSERT_EQ(data->parts.size(), 2u);
    const EffectPart& sprite = data->parts[0];
    EXPECT_STREQ(sprite.name, "sprite");
    EXPECT_EQ(sprite.kind, kEffectPartPicture);
    EXPECT_STREQ(sprite.name2, "second");
    EXPECT_STREQ(sprite.name3, "third");
    ASSERT_EQ(sprite.keyCount, 3);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      ExpectKey(sprite.keys[k], ExpectedKey(version, 0, k));
    }
    // The first slot past keyCount must still equal a value-initialised key, which shows that the
    // reader wrote three keys and no more.
    ExpectKey(sprite.keys[3], EffectKey{});
    EXPECT_EQ(sprite.partOffset[0], 1.5f);
    EXPECT_EQ(sprite.partOffset[1], -2.0f);
    EXPECT_EQ(sprite.partOffset[2], 3.0f);
    EXPECT_EQ(sprite.resourceId, -1);
    // This is the reset value and not file data: the first key's colour[3] is 200 - 10 * 3 - 0 =
    // 170.
    EXPECT_EQ(sprite.currentColour[3], 255);
    const EffectPart& emitter = data->parts[1];
    EXPECT_STREQ(emitter.name, "emitter");
    EXPECT_EQ(emitter.kind, kEffectPartEmitter);
    EXPECT_STREQ(emitter.name2, "");
    ASSERT_EQ(emitter.keyCount, 1);
    ExpectKey(emitter.keys[0], ExpectedKey(version, 1, 0));
    // Key tables from the first key: frame 0 for the sprite, 1 for the emitter.
    EXPECT_EQ(EffectPartLocalFrame(sprite, 0), 0);
    // With length 120 the frames run from 0 to 119, so this is the last one.
    EXPECT_EQ(EffectPartLocalFrame(sprite, 119), 119);
    // Before a part's first key the local frame is -1. From that key on it counts from 0, so
    // effect frame 1 gives 1 - 1 = 0 for the emitter.
    EXPECT_EQ(EffectPartLocalFrame(emitter, 0), -1);
    EXPECT_EQ(EffectPartLocalFrame(emitter, 1), 0);
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

// Magic and version are judged first, and a refused header gives -1 and exactly one message box.
// Versions 2008999 and 2009111 lie one step outside the accepted range of 2009000 to 2009110.
TEST_F(QzeLoad, TheHeaderDecidesBeforeTheBody) {
  struct Case {
    const char* magic;
    int32_t version;
    bool loads;
    const char* box;  // a word of the message, or null
  };
  const Case cases[] = {
      {"QZE!", 2009110, true, nullptr},  // the fourth byte is not compared
      {"QZA ", 2009110, false, "QZE形式ではありません"},
      {"QZ  ", 2009110, false, "QZE形式ではありません"},
      {"QZE ", 2008999, false, "古い"},
      {"QZE ", 2009111, false, "新しい"},
      {"QZE ", 2009050, true, nullptr},  // inside the range, no reader: an empty effect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.magic);
    // Shown() keeps the boxes of earlier cases, so each case compares against the count taken
    // before its own load.
    const size_t shownBefore = boxes_.Shown().size();
    const int32_t index = Load(BuildQze(c.version, nullptr, c.magic));
    EXPECT_EQ(index >= 0, c.loads);
    const std::vector<MessageBoxRecord> shown = boxes_.Shown();
    if (c.box) {
      // This has to be an ASSERT: back() on an empty vector is undefined.
      ASSERT_EQ(shown.size(), shownBefore + 1);
      EXPECT_NE(shown.back().text.find(c.box), std::string::npos) << shown.back().text;
      EXPECT_NE(shown.back().text.find("fire.qze"), std::string::npos);
    } else {
      EXPECT_EQ(shown.size(), shownBefore);
    }
  }
  // The in-range version without a reader: reset values, nothing read.
  const EffectData* empty = GetEffectData(GetEffectDataCount() - 1);
  // The record examined is the one from the last case, so 2009050 must stay at the end of the
  // table. Its file says length 120 and version 2009050, so 60 and 2009110 can only come from the
  // reset.
  EXPECT_EQ(empty->length, 60);
  EXPECT_EQ(empty->version, 2009110);
  EXPECT_TRUE(empty->parts.empty());
  EXPECT_TRUE(empty->textures.empty());
}

TEST_F(QzeLoad, AMissingFileIsLoggedWithoutABox) {
  // Drops whatever was logged before, so the match below can only come from this load.
  TakeLog();
  EXPECT_EQ(QZE_Load(folder_.Windows().c_str(), "none.qze"), -1);
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_TRUE(Logged(TakeLog(), "none.qze を開くことができませんでした。"));
  // The record stays taken; the next load takes a new one.
  EXPECT_EQ(GetEffectData(0)->inUse, 1);
  // Index 1 confirms that the failed load still holds record 0.
  EXPECT_EQ(Load(BuildQze(2009110)), 1);
}

// The expected bytes come from the test's own builder, so reader and writer cannot agree on a
// shared mistake unnoticed.
TEST_F(QzeLoad, WritingGivesTheCurrentLayoutByteForByte) {
  const std::vector<uint8_t> fixture = BuildQze(2009110);
  const int32_t index = Load(fixture);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(WriteQzeFile(GetEffectData(index), folder_.Windows().c_str(), "copy.qze"));
  // Writing also renames the effect in memory to the file just written.
  EXPECT_STREQ(GetEffectData(index)->file, "copy.qze");
  EXPECT_EQ(ReadHostFile(folder_.Host("copy.qze")), fixture);

  // A 2009000 effect is written as 2009110; read back, it is the effect that was loaded.
  const int32_t old = Load(BuildQze(2009000), "old.qze");
  ASSERT_TRUE(WriteQzeFile(GetEffectData(old), folder_.Windows().c_str(), "new.qze"));
  EXPECT_EQ(GetEffectData(old)->version, 2009110);
  const std::vector<uint8_t> written = ReadHostFile(folder_.Host("new.qze"));
  // Guards the copy below, which reads bytes 4 to 7, where the version follows the four-byte
  // magic.
  ASSERT_GE(written.size(), 8u);
  int32_t version;
  std::memcpy(&version, written.data() + 4, 4);
  EXPECT_EQ(version, 2009110);
  const int32_t back = QZE_Load(folder_.Windows().c_str(), "new.qze");
  ASSERT_GE(back, 0);
  const EffectData* data = GetEffectData(back);
  ASSERT_EQ(data->parts.size(), 2u);
  // The old layout knows no models, so the upgraded file must carry an empty list.
  EXPECT_TRUE(data->models.empty());
  // Fields that 2009000 does not store were zero after the first load, and must still be zero
  // after the trip through the newer layout.
  for (int k = 0; k < 3; ++k) ExpectKey(data->parts[0].keys[k], ExpectedKey(2009000, 0, k));
  EXPECT_FALSE(WriteQzeFile(GetEffectData(back), "/no/such/folder", "x.qze"));
}

// The first build is made only for its offsets. They hold for every later build of the same
// version, because the fixture's layout is fixed.
TEST_F(QzeLoad, NegativeCountsRefuseTheFile) {
  QzeOffsets at;
  BuildQze(2009110, &at);
  for (size_t offset : {at.textureCount, at.modelCount, at.partCount, at.firstKeyCount, at.secondKeyCount}) {
    SCOPED_TRACE(offset);
    // A fresh image each time, so exactly one count is broken per pass. The second key count shows
    // that a file is refused even after a whole part has been read.
    std::vector<uint8_t> bytes = BuildQze(2009110);
    // Four 0xff bytes are -1 as a 32-bit integer.
    std::memcpy(bytes.data() + offset, "\xff\xff\xff\xff", 4);
    TakeLog();
    EXPECT_EQ(Load(bytes), -1);
    EXPECT_TRUE(Logged(TakeLog(), "の数が負の値です。"));
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

// A count that is too large, unlike a negative one, does not refuse the file: reading stops at its
// end and the effect is kept. Version 2009100 has no model list, so modelCount is not among the
// offsets.
TEST_F(QzeLoad, CountsPastTheFileKeepWhatWasReadWhole) {
  QzeOffsets at;
  BuildQze(2009100, &at);
  for (size_t offset : {at.textureCount, at.partCount, at.firstKeyCount}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> bytes = BuildQze(2009100);
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + offset, &huge, 4);
    TakeLog();
    const int32_t index = Load(bytes);
    ASSERT_GE(index, 0);
    const EffectData* data = GetEffectData(index);
    EXPECT_TRUE(Logged(TakeLog(), "の途中でファイルが終わっています。"));
    if (offset == at.textureCount) {
      // The bytes after the two real entries read as entries until the file ends inside one.
      ASSERT_GE(data->textures.size(), 2u);
      EXPECT_STREQ(data->textures[1].file, "ring.bmp");
      EXPECT_TRUE(data->parts.empty());
    } else if (offset == at.partCount) {
      EXPECT_EQ(data->parts.size(), 2u);  // both whole parts, then the end
      EXPECT_EQ(data->parts[1].keyCount, 1);
    } else {
      // 16 keys wanted: the three real ones and what followed them, as long as whole keys fit;
      // the part is kept with them, its offset left at 0.
      ASSERT_EQ(data->parts.size(), 1u);
      const EffectPart& part = data->parts[0];
      // After the three real keys come two offsets, part 1's texts and its single key: more than
      // one 469-byte key but less than two. So one extra key can be read from those bytes, well
      // short of 16.
      EXPECT_GE(part.keyCount, 3);
      EXPECT_LT(part.keyCount, 16);
      for (int k = 0; k < 3; ++k) ExpectKey(part.keys[k], ExpectedKey(2009100, 0, k));
      // The file holds 1.5 here, but those bytes were already used up as key data.
      EXPECT_EQ(part.partOffset[0], 0.0f);
    }
  }
}

// Oversized items must be consumed at their full length in the file even though only part is
// stored; otherwise everything after them would be read from the wrong place.
TEST_F(QzeLoad, KeysAndTextsOverTheirFieldsAreCutAndTheRestReadsOn) {
  // Part 0 with 18 keys (two skipped) and a 300-byte name; part 1 as in the fixture follows.
  ByteBuilder b = QzeHeader(2009100);
  b.I32(90).I32(1).Text(std::string(300, 'a')).Text("b.bmp");
  // 256 bytes is the shortest name that gets cut, one over the limit of 255.
  b.I32(2).Text(std::string(256, 'n')).I32(0).Text("").Text("");
  b.I32(18);
  for (int k = 0; k < 18; ++k) PutKey(b, 2009100, FixtureKey(0, k));
  b.F32(4).F32(5).F32(6);
  b.Text("next").I32(4).I32(-3).Text("").I32(1);  // a negative text length reads nothing
  PutKey(b, 2009100, FixtureKey(1, 0));
  b.F32(7).F32(8).F32(9);
  TakeLog();
  const int32_t index = Load(b.bytes);
  ASSERT_GE(index, 0);
  const EffectData* data = GetEffectData(index);
  const std::vector<std::string> log = TakeLog();
  EXPECT_TRUE(Logged(log, "の255バイトを超える名前を切り詰めました。"));
  EXPECT_TRUE(Logged(log, "の16個を超えるキーを読み飛ばしました。"));
  ASSERT_EQ(data->textures.size(), 1u);
  EXPECT_EQ(std::string(data->textures[0].folder), std::string(255, 'a'));
  EXPECT_STREQ(data->textures[0].file, "b.bmp");
  ASSERT_EQ(data->parts.size(), 2u);
  EXPECT_EQ(std::string(data->parts[0].name), std::string(255, 'n'));
  EXPECT_EQ(data->parts[0].keyCount, 16);
  // The last slot holds the file's sixteenth key, with frame 30 * 15 = 450; the two skipped keys
  // must not overwrite it.
  ExpectKey(data->parts[0].keys[15], ExpectedKey(2009100, 0, 15));
  // Correct only if the reader stepped over both surplus keys exactly, 2 * 469 = 938 bytes.
  EXPECT_EQ(data->parts[0].partOffset[2], 6.0f);
  EXPECT_STREQ(data->parts[1].name, "next");
  EXPECT_EQ(data->parts[1].kind, kEffectPartModel);
  EXPECT_STREQ(data->parts[1].name2, "");
  ASSERT_EQ(data->parts[1].keyCount, 1);
  ExpectKey(data->parts[1].keys[0], ExpectedKey(2009100, 1, 0));
  EXPECT_EQ(data->parts[1].partOffset[0], 7.0f);
}

// Every prefix of every version: nothing is read past the end, and what is kept was read whole.
TEST(QzeImage, EveryTruncationKeepsWholeRecords) {
  for (int32_t version : {2009110, 2009100, 2009000}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> full = BuildQze(version);
    // Starts at 0, so the empty image and cuts inside the header are covered as well; they also
    // have to return true.
    for (size_t size = 0; size < full.size(); ++size) {
      // The prefix gets a buffer of its own, so a read past its end cannot quietly land on the
      // rest of the fixture.
      std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
      EffectData data;
      ASSERT_TRUE(ReadQzeImage(&data, cut.data(), cut.size(), "cut.qze")) << size;
      ASSERT_LE(data.textures.size(), 2u);
      ASSERT_LE(data.parts.size(), 2u);
      for (size_t p = 0; p < data.parts.size(); ++p) {
        const EffectPart& part = data.parts[p];
        ASSERT_LE(part.keyCount, p == 0 ? 3 : 1);
        // The sampled value is 170 - k, different for each key of a part and never zero, so a key
        // counted before its colour was read would show up.
        for (int k = 0; k < part.keyCount; ++k)
          ASSERT_EQ(part.keys[k].colour[3], ExpectedKey(version, static_cast<int>(p), k).colour[3]) << size;
      }
    }
  }
}

TEST(QzeKeyTable, APartStartsAtItsFirstKeyAndNoFrameBelowZeroIsActive) {
  EffectData data;
  data.length = 60;
  EffectPart part{};
  ResetEffectPart(&part);
  // A reset part already has one key, so setting its frame is enough.
  part.keys[0].frame = 10;
  data.parts.push_back(part);
  BuildEffectKeyTables(&data);
  const EffectPart& p = data.parts[0];
  for (int32_t f = 0; f < 10; ++f) EXPECT_EQ(EffectPartLocalFrame(p, f), -1) << f;
  EXPECT_EQ(EffectPartLocalFrame(p, 10), 0);
  // The local frame is the effect frame less the first key's: 59 - 10 = 49.
  EXPECT_EQ(EffectPartLocalFrame(p, 59), 49);
  EXPECT_EQ(EffectPartLocalFrame(p, 60), -1);  // past the table
  EXPECT_EQ(EffectPartLocalFrame(p, -1), -1);
  // Lengths and first frames from a hostile file cost nothing and overflow nothing.
  data.length = 0x7FFFFFFF;
  // The smallest int32, written as a subtraction because 0x80000000 is an unsigned literal. Added
  // to the length it gives -2147483648 + 2147483647 = -1, so frame 5 is already past the part's
  // end.
  data.parts[0].keys[0].frame = -0x7FFFFFFF - 1;
  // The tables do not follow changes to length or keys, so they are rebuilt after each edit before
  // looking up a frame.
  BuildEffectKeyTables(&data);
  EXPECT_EQ(EffectPartLocalFrame(data.parts[0], 5), -1);  // beyond k0 + length
  data.parts[0].keys[0].frame = 0x7FFFFFFF;
  BuildEffectKeyTables(&data);
  // One frame before a first key at the largest int32, so the part has not started.
  EXPECT_EQ(EffectPartLocalFrame(data.parts[0], 0x7FFFFFFE), -1);
  data.length = -5;
  BuildEffectKeyTables(&data);
  EXPECT_EQ(EffectPartLocalFrame(data.parts[0], 0), -1);
}

TEST_F(EffectTest, TheStoreReusesFreedRecordsAndPartsStartReset) {
  const int32_t a = Effect::DataCreate();
  const int32_t b = Effect::DataCreate();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EffectData* data = GetEffectData(a);
  // Changed from the default so that the check after reuse can tell a reset record from a stale
  // one.
  data->length = 5;
  EXPECT_EQ(Effect::Data::Parts::Create(data), 0);
  EXPECT_EQ(Effect::Data::Parts::Create(data), 1);
  EXPECT_EQ(GetEffectPartCount(data), 2);
  const EffectPart* part = GetEffectPart(data, 1);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->keyCount, 1);
  EXPECT_EQ(part->resourceId, -1);
  EXPECT_EQ(part->currentColour[0], 255);
  // An index equal to the count gives null, as do record indices outside the store further down.
  EXPECT_EQ(GetEffectPart(data, 2), nullptr);
  DeleteEffectPart(data, 0);
  EXPECT_EQ(GetEffectPartCount(data), 1);
  DeleteEffectData(a);
  EXPECT_EQ(Effect::DataCreate(), 0);  // the freed record, reset
  EXPECT_EQ(GetEffectData(0)->length, 60);
  EXPECT_TRUE(GetEffectData(0)->parts.empty());
  EXPECT_EQ(GetEffectData(2), nullptr);
  EXPECT_EQ(GetEffectData(-1), nullptr);
  // Still two: creating after the delete refilled slot 0 and did not append a third record.
  EXPECT_EQ(GetEffectDataCount(), 2);
}

}  // namespace
