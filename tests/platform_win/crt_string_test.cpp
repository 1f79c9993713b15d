#include <gtest/gtest.h>

#include "platform/win/crt_string.h"

namespace {

TEST(CrtString, ComparesAsciiLettersWithoutCase) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  const Case cases[] = {
      {"QZL", "qzl", 0}, {"x", "X", 0},   {"", "", 0},         {"qzp", "qzpx", -1},
      {"qzpx", "QZP", 1}, {"a", "B", -1}, {"[", "a", -1},      // '[' sorts below the letters once they are lower case
      {"\xC4", "\xE4", -1},                                    // bytes past ASCII are compared as they are
  };
  for (const Case& c : cases) {
    const int result = crt::_stricmp(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << '"' << c.left << "\" vs \"" << c.right << '"';
  }
}

}  // namespace
