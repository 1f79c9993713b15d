#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/byte_cursor.h"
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
