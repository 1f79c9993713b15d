// The text readers' number parsing: every decimal, whatever path converts it, gives the float and
// the length that std::from_chars gives, in any locale.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "model/model_import_common.h"

namespace {

// What from_chars gives for the text (a leading '+' passed over), as ParseFloatPrefix reports it.
void Expect(const std::string& text) {
  const char* from = text.data();
  const char* end = text.data() + text.size();
  if (from != end && *from == '+') ++from;
  float expected = 0.0f;
  const std::from_chars_result r = std::from_chars(from, end, expected);
  const bool ok = r.ec == std::errc{} && r.ptr != from;
  float value = -1.0f;
  size_t used = 99;
  ASSERT_EQ(ParseFloatPrefix(text, &value, &used), ok) << text;
  if (!ok) {
    EXPECT_EQ(value, 0.0f) << text;
    EXPECT_EQ(used, 0u) << text;
    return;
  }
  EXPECT_EQ(used, static_cast<size_t>(r.ptr - text.data())) << text;
  uint32_t got, want;  // bit for bit: the sign of a zero and NaN count
  std::memcpy(&got, &value, 4);
  std::memcpy(&want, &expected, 4);
  EXPECT_EQ(got, want) << text;
}

TEST(TextNumbers, EveryFormOfDecimalReadsAsFromCharsDoes) {
  for (const char* text : {"0", "-0", "+1", "12.5", "-12.5", "0.000100", "5.", ".5", "-.5", ".", "-", "+", "", "abc", "1e5",
                           "1E-3", "2.5e", "0x1A", "00012.3400", "1.5 2", "3)", "16777217", "0.1", "-0.0000001",
                           "123456789012345678901234", "0.00000000000000000000000123", "1.00000005960464477539062500",
                           "1.000000059604644775390625", "1.0000000596046447753906249", "9007199254740993", "inf", "nan",
                           "99999999999999999999.5", "340282356779733661637539395458142568448", "1e-50", "+-5", "--5"})
    Expect(text);
}

TEST(TextNumbers, RandomDecimalsReadAsFromCharsDoes) {
  std::mt19937_64 random(7);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(random() % 12);
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 60) - 30);
    const double v = (static_cast<double>(random() % 2000001) / 1000000.0 - 1.0) * magnitude;
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    Expect(text);
    // Float midpoints written out in full: the exact halfway values.
    const float f = static_cast<float>(v);
    const double half = static_cast<double>(f) + (static_cast<double>(std::nextafter(f, 1e30f)) - f) / 2;
    std::snprintf(text, sizeof text, "%.17g", half);
    Expect(text);
  }
}

TEST(TextNumbers, TheLocaleDoesNotChangeThePoint) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  float value = 0;
  size_t used = 0;
  EXPECT_TRUE(ParseFloatPrefix("2.75", &value, &used));
  EXPECT_EQ(value, 2.75f);
  EXPECT_EQ(used, 4u);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
