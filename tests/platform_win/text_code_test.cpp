#include <gtest/gtest.h>

#include "platform/win/text_code.h"

namespace {

TEST(TextCode, ConvertsBothWaysAndRefusesBadBytes) {
  // Literals are compiled to CP932: "表" is 0x95 0x5C, whose trail byte is a backslash.
  const char* cp932 = "表示ソフト.QZV";
  std::string utf8;
  ASSERT_TRUE(Cp932ToUtf8(cp932, utf8));
  EXPECT_EQ(utf8, "\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.QZV");
  std::string back;
  ASSERT_TRUE(Utf8ToCp932(utf8.c_str(), back));
  EXPECT_EQ(back, cp932);

  EXPECT_FALSE(Cp932ToUtf8("\x81", utf8));               // a lead byte with no trail
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80", back));   // an emoji has no CP932 form
  EXPECT_EQ(Cp932ToUtf8Lossy("a\x81"), "a?");
}

}  // namespace
