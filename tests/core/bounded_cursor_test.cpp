#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "tests/support/byte_builder.h"

namespace {

// A text field as the readers store it: a little-endian int32 byte count, then the bytes.
std::vector<uint8_t> TextBytes(int32_t count, const std::string& bytes) { return ByteBuilder().I32(count).Raw(bytes).bytes; }

// Both text reads on one table: ReadText drops a text that the file cannot hold, ReadTextOrRest keeps
// what is left of it; both end the file there, and both cut a text to its field.
TEST(BoundedCursorTest, TextReadsKeepCutOrDropByWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool orRest;
    bool result;
    const char* field;
    bool ended;
    bool cut;
    size_t left;
  } cases[] = {
      {"a whole text", TextBytes(3, "abcZ"), false, true, "abc", false, false, 1},
      {"a whole text, or rest", TextBytes(3, "abcZ"), true, true, "abc", false, false, 1},
      {"a count of 0", TextBytes(0, "Z"), false, true, "", false, false, 1},
      {"a negative count reads as none", TextBytes(-5, "Z"), true, true, "", false, false, 1},
      {"a count past the end drops the text", TextBytes(10, "abc"), false, false, "", true, false, 0},
      {"a count past the end keeps the rest", TextBytes(10, "abc"), true, false, "abc", true, false, 0},
      {"a text over the field is cut, the rest skipped", TextBytes(10, "abcdefghijZ"), false, true, "abcdefg", false, true, 1},
      {"a rest over the field is cut too", TextBytes(20, "abcdefghij"), true, false, "abcdefg", true, true, 0},
      {"no room for the count", {1, 0}, true, false, "", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor in(c.bytes.data(), c.bytes.size());
    char field[8];
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(c.orRest ? in.ReadTextOrRest(field) : in.ReadText(field), c.result);
    EXPECT_STREQ(field, c.field);
    EXPECT_EQ(in.ended(), c.ended);
    EXPECT_EQ(in.textCut(), c.cut);
    EXPECT_EQ(in.left(), c.left);
    uint8_t next = 0;
    EXPECT_EQ(in.Read(&next), !c.ended);  // an ended file reads nothing more
    if (!c.ended) {
      EXPECT_EQ(next, 'Z');
    }
  }
}

}  // namespace

namespace {

// The same bytes read as little- and big-endian values of each width.
TEST(ByteCursorTest, ValuesReadInBothByteOrders) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x3F, 0x80, 0x00, 0x00};
  ByteCursor little(bytes.data(), bytes.size());
  EXPECT_EQ(little.U16(), 0x0201u);
  EXPECT_EQ(little.U16(), 0x0403u);
  const uint32_t swappedOne = 0x0000803F;  // 1.0f's bytes taken in the other order
  float expected;
  std::memcpy(&expected, &swappedOne, 4);
  EXPECT_EQ(little.Get<float>(), expected);
  ByteCursor big(bytes.data(), bytes.size());
  EXPECT_EQ(big.BigU16(), 0x0102u);
  EXPECT_EQ(big.BigU16(), 0x0304u);
  EXPECT_EQ(big.BigF32(), 1.0f);
  ByteCursor wide(bytes.data(), bytes.size());
  EXPECT_EQ(wide.U32(), 0x04030201u);
  EXPECT_EQ(wide.BigU32(), 0x3F800000u);
  ByteCursor signedBig(bytes.data() + 4, 4);
  EXPECT_EQ(signedBig.GetBig<int16_t>(), 0x3F80);
  EXPECT_TRUE(little.ok() && big.ok() && wide.ok() && signedBig.ok());
  EXPECT_EQ(wide.left(), 0u);
}

// The writer puts what the reader reads, in both orders, and a size patched in later.
TEST(ByteCursorTest, WhatTheWriterPutsTheReaderReads) {
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.Put(int32_t{-2});
  out.PutBig(uint16_t{0xABCD});
  out.PutBig(2.5f);
  const size_t sizeAt = out.size();
  out.PutBig(uint32_t{0});
  EXPECT_EQ(out.Text("name", 255), 4);
  EXPECT_EQ(out.Text("abcdef", 3), 3);  // at most the most given
  out.PatchBig(sizeAt, uint32_t{0x01020304});
  EXPECT_EQ(bytes, ByteBuilder()
                       .I32(-2)
                       .BigU16(0xABCD)
                       .BigF32(2.5f)
                       .BigU32(0x01020304)
                       .Text("name")
                       .Text("abc")
                       .bytes);
  ByteCursor in(bytes.data(), bytes.size());
  EXPECT_EQ(in.I32(), -2);
  EXPECT_EQ(in.BigU16(), 0xABCDu);
  EXPECT_EQ(in.BigF32(), 2.5f);
  EXPECT_EQ(in.BigU32(), 0x01020304u);
  std::string name;
  EXPECT_TRUE(in.ReadText(&name, 256));
  EXPECT_EQ(name, "name");
  char cut[4];
  EXPECT_TRUE(in.ReadText(cut));
  EXPECT_STREQ(cut, "abc");
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.left(), 0u);
}

// A file cut short keeps the fields read whole, never a part of one, and every later read fails;
// a count never writes past the array it fills.
TEST(ByteCursorTest, ACutFileKeepsWholeFieldsAndACountStaysInItsField) {
  const std::vector<uint8_t> bytes = ByteBuilder().I32(7).I32(8).Raw("\x09\x00", 2).bytes;  // 2.5 values
  ByteCursor in(bytes.data(), bytes.size());
  int32_t values[3] = {-1, -1, -1};
  EXPECT_FALSE(in.ReadArray(values, 3, "値"));
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(values[1], 8);
  EXPECT_EQ(values[2], -1);  // the half value is not kept
  EXPECT_TRUE(in.ended());
  EXPECT_FALSE(in.refused());
  EXPECT_EQ(in.left(), 0u);
  int32_t after = 5;
  EXPECT_FALSE(in.Read(&after));
  EXPECT_EQ(after, 5);
  EXPECT_EQ(in.Get<int32_t>(), 0);
  EXPECT_FALSE(in.Skip(0));  // a stopped read stays stopped, even for no bytes
  EXPECT_EQ(in.Take(0), nullptr);
  EXPECT_FALSE(in.Seek(0));

  const std::vector<uint8_t> four = ByteBuilder().I32(1).I32(2).I32(3).I32(4).U8(0x5A).bytes;
  ByteCursor counted(four.data(), four.size());
  int32_t two[2] = {};
  EXPECT_TRUE(counted.ReadArray(two, 4));  // the two values past the array are read past
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(counted.U8(), 0x5A);
  EXPECT_EQ(counted.Holdable(1000, 4), 0);
  ByteCursor room(four.data(), four.size());
  EXPECT_EQ(room.Holdable(1000, 4), 4);  // 17 bytes hold four entries of 4
  EXPECT_EQ(room.Holdable(3, 4), 3);
}

// The text rules on one table: the cut rules take a count of 0 or less as none and cut to the
// field; the 255 rule refuses a negative count and one over 255, and keeps the field on a stop.
TEST(ByteCursorTest, TextRulesCutOrRefuseAsTheFormatSays) {
  const std::string over(256, 'n');
  const std::string most(255, 'm');
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool result;
    const char* field;  // as left in a 256-byte field that held "old"
    bool ended, refused;
    const char* problem;
  } cases[] = {
      {"255 bytes are a name", TextBytes(255, most), true, nullptr, false, false, ""},
      {"256 bytes refuse the file", TextBytes(256, over), false, "old", false, true, "名前の名前が255バイトを超えています。"},
      {"a negative count refuses it", TextBytes(-1, "Z"), false, "old", false, true, "名前の名前の長さが負の値です。"},
      {"a count past the end ends it", TextBytes(5, "abc"), false, "old", true, false, "名前の途中でファイルが終わっています。"},
      {"no count at all ends it", {3, 0}, false, "old", true, false, "名前の途中でファイルが終わっています。"},
      {"an empty name", TextBytes(0, ""), true, "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor in(c.bytes.data(), c.bytes.size());
    char field[256] = "old";
    int32_t length = -7;
    EXPECT_EQ(in.ReadTextUpTo255(field, "名前", &length), c.result);
    EXPECT_STREQ(field, c.field ? c.field : most.c_str());
    if (c.result) {
      EXPECT_EQ(length, static_cast<int32_t>(std::strlen(field)));
    }
    EXPECT_EQ(in.ended(), c.ended);
    EXPECT_EQ(in.refused(), c.refused);
    EXPECT_STREQ(in.problem(), c.problem);
  }
  // The cut rule into a string, in one copy: cut to what a field of the size holds.
  const std::vector<uint8_t> long_text = TextBytes(10, "abcdefghijZ");
  ByteCursor in(long_text.data(), long_text.size());
  std::string text = "old";
  EXPECT_TRUE(in.ReadText(&text, 8));
  EXPECT_EQ(text, "abcdefg");
  EXPECT_TRUE(in.textCut());
  EXPECT_EQ(in.U8(), 'Z');
}

// The first stop names what was being read and stays; a count that breaks its field refuses.
TEST(ByteCursorTest, TheFirstStopNamesItsSectionAndStays) {
  const std::vector<uint8_t> negative = ByteBuilder().I32(-3).bytes;
  ByteCursor refused(negative.data(), negative.size());
  EXPECT_FALSE(refused.Count(refused.I32(), 10, "面"));
  EXPECT_TRUE(refused.refused());
  EXPECT_STREQ(refused.problem(), "面の数が負の値です。");
  int32_t value = 0;
  EXPECT_FALSE(refused.Read(&value, "頂点"));  // a later stop keeps the first reason
  EXPECT_STREQ(refused.problem(), "面の数が負の値です。");
  EXPECT_FALSE(refused.ended());

  const std::vector<uint8_t> big = ByteBuilder().I32(11).bytes;
  ByteCursor over(big.data(), big.size());
  EXPECT_FALSE(over.Count(over.I32(), 10, "ボーン"));
  EXPECT_STREQ(over.problem(), "ボーンの数が上限 10 を超えています。");

  const std::vector<uint8_t> two = {1, 2};
  ByteCursor cut(two.data(), two.size());
  EXPECT_STREQ(cut.problem(), "");
  EXPECT_EQ(cut.Get<int32_t>("ヘッダ"), 0);
  EXPECT_TRUE(cut.ended());
  cut.Refuse("面", "の角の数が3か4ではありません。");
  EXPECT_STREQ(cut.problem(), "ヘッダの途中でファイルが終わっています。");
  EXPECT_FALSE(cut.refused());
}

// The moves: an offset from the start, a part of the bytes as a reader of its own, a skip that
// stops at the end without stopping the read, and a look at the next bytes.
TEST(ByteCursorTest, SeekPartAndSkipStayInsideTheBytes) {
  const std::vector<uint8_t> bytes = ByteBuilder().Raw("PNTS", 4).BigU32(3).Raw("abcde", 5).bytes;
  ByteCursor in(bytes.data(), bytes.size());
  EXPECT_TRUE(in.Next("PNTS", 4));
  EXPECT_FALSE(in.Next("POLS", 4));
  EXPECT_TRUE(in.Seek(4));
  EXPECT_EQ(in.BigU32(), 3u);
  ByteCursor part = in.Part(3);
  EXPECT_EQ(part.size(), 3u);
  EXPECT_EQ(part.U8(), 'a');
  EXPECT_EQ(part.U16(), 'b' | 'c' << 8);
  EXPECT_EQ(part.U8(), 0);  // the part ends where it was cut
  EXPECT_TRUE(part.ended());
  EXPECT_EQ(in.position(), 11u);
  in.SkipUpTo(100);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.left(), 0u);
  ByteCursor rest = in.Part(8);  // fewer at the end
  EXPECT_EQ(rest.size(), 0u);
  EXPECT_FALSE(in.Seek(bytes.size() + 1));
  EXPECT_TRUE(in.ended());

  ByteCursor at(bytes.data(), bytes.size());  // values by their offsets, as fixed records hold them
  EXPECT_EQ(at.GetAt<uint8_t>(12), 'e');
  EXPECT_EQ(at.GetAt<uint16_t>(8), 'a' | 'b' << 8);
  EXPECT_EQ(at.GetAt<uint16_t>(12), 0);  // only one byte there
  EXPECT_TRUE(at.ended());
}

}  // namespace
