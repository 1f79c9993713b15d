// Text numbers of an X file: which words are integers, floats or names, and floats read bit for bit
// as a full conversion of the same spelling reads them, however the tokeniser converts them.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d/d3dx_xfile_tokens.h"

namespace {

// The token keeps pointing into the body, so the body must outlive it.
XToken FirstToken(const std::string& body) {
  XTokenizer tokens(reinterpret_cast<const uint8_t*>(body.data()), body.size(), false, false);
  XToken token;
  tokens.Next(&token);
  return token;
}

// Reference value for the tests below. std::from_chars takes a leading minus but not a plus, so a
// plus is stepped over first. The spelling must be the bare number: a character left unread, such
// as a trailing semicolon, fails the check on r.ptr.
double FullConversion(const std::string& spelling) {
  const char* begin = spelling.data() + (spelling[0] == '+' ? 1 : 0);
  double value = 0;
  const std::from_chars_result r = std::from_chars(begin, spelling.data() + spelling.size(), value);
  EXPECT_EQ(r.ptr, spelling.data() + spelling.size()) << spelling;
  return value;
}

// Compares representations, so there is no tolerance, and -0.0 differs from 0.0 although == calls
// them equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(XTextNumbers, EachSpellingIsTheKindOfTokenItReads) {
  struct Case {
    const char* body;
    XTok kind;
    int64_t integer;  // kInteger
    size_t length;    // of the word
  };
  // Each body carries a delimiter after the word, and length leaves it out but counts the sign:
  // "-7," gives 2. Leading zeros count towards the 18 digits, so the 21-digit spelling of 5 is a
  // float.
  const Case cases[] = {
      {"12;", XTok::kInteger, 12, 2},
      {"-7,", XTok::kInteger, -7, 2},
      {"+5 ", XTok::kInteger, 5, 2},
      {"-0}", XTok::kInteger, 0, 2},
      {"123456789012345678;", XTok::kInteger, 123456789012345678, 18},
      {"1234567890123456789;", XTok::kFloat, 0, 19},  // more than 18 digits: a float
      {"000000000000000000005;", XTok::kFloat, 0, 21},
      {"1.5;", XTok::kFloat, 0, 3},
      {"1.;", XTok::kFloat, 0, 2},
      {".5;", XTok::kFloat, 0, 2},
      {"-.25;", XTok::kFloat, 0, 4},
      {"2e5;", XTok::kFloat, 0, 3},
      {"1e100;", XTok::kFloat, 0, 5},  // a three-digit exponent, converted at once
      {"1e;", XTok::kName, 0, 2},
      {"-;", XTok::kName, 0, 1},
      {"1.5.3;", XTok::kName, 0, 5},
      {"1.5f;", XTok::kName, 0, 4},
      {"12abc;", XTok::kName, 0, 5},
      {"template {", XTok::kTemplate, 0, 8},
      {". 5", XTok::kDot, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The string made from c.body is gone after this statement, so only the kind, integer and
    // length stored in the token may be read below, not its text.
    const XToken t = FirstToken(c.body);
    ASSERT_EQ(t.kind, c.kind);
    if (c.kind == XTok::kInteger) {
      EXPECT_EQ(t.integer, c.integer);
    }
    if (c.kind == XTok::kInteger || c.kind == XTok::kFloat || c.kind == XTok::kName) {
      EXPECT_EQ(t.length, c.length);
    }
  }
  // Named strings, because XFloatValue goes back to the text the token points at.
  const std::string wholeDigits = "1234567890123456789;", large = "1e100;";
  EXPECT_TRUE(SameBits(XFloatValue(FirstToken(wholeDigits)), 1234567890123456789.0));
  EXPECT_TRUE(SameBits(XFloatValue(FirstToken(large)), 1e100));
}

TEST(XTextNumbers, FloatsAtTheEdgesOfTheQuickConversionMatchAFullOne) {
  // The spellings sit around the limits of exact double arithmetic: 1e22 is the last power of ten
  // a double holds exactly, and 9007199254740993 is 2^53 + 1, which has to be rounded.
  for (const std::string spelling :
       {"0.1", "-0.0", "+0.5", "1.", ".5", "-.25", "0.001", "1e22", "1e23", "1e-22", "1e-23", "1.5E+3", "2e-0",
        "9007199254740992.0", "9007199254740993.0", "9007199254740993e-1", "1234567890123456789.0",
        "12345678901234567890.0", "0.0000000000000000000000001", "0.30000000000000004", "123.456e-20",
        "0000000000000000000000000000000012.5", "4.9406564584124654e-24", "1.7976931348623157e20",
        "0.1000000000000000000000000000", "3.14159265358979323846"}) {
    const std::string body = spelling + ";";
    const XToken t = FirstToken(body);
    ASSERT_EQ(t.kind, XTok::kFloat) << spelling;
    const double read = XFloatValue(t), full = FullConversion(spelling);
    EXPECT_TRUE(SameBits(read, full)) << spelling << ": " << read << " against " << full;
  }
}

TEST(XTextNumbers, RandomFloatSpellingsMatchAFullConversion) {
  // A fixed seed gives the same spellings on every run, so a failure can be repeated.
  std::mt19937 random(11);
  // Gives 0 to most digits, so either part of a number can come out empty.
  auto digits = [&](int most) {
    std::string s;
    const int n = static_cast<int>(random() % (most + 1));
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  int floats = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const int sign = static_cast<int>(random() % 4);
    if (sign == 1) s += '-';
    if (sign == 2) s += '+';
    const std::string whole = digits(random() % 2 ? 6 : 22);
    const std::string fraction = digits(random() % 2 ? 8 : 22);
    if (whole.empty() && fraction.empty()) continue;
    s += whole;
    // A dropped dot drops the fraction too. With no whole digits the dot is always written, which
    // gives ".5" and not a bare exponent.
    if (random() % 8 != 0 || whole.empty()) s += "." + fraction;
    if (random() % 3 == 0) {
      s += random() % 2 ? 'e' : 'E';
      const int exponentSign = static_cast<int>(random() % 3);
      if (exponentSign == 1) s += '-';
      if (exponentSign == 2) s += '+';
      // With at most 22 digits on either side of the dot, exponents up to 99 keep every nonzero
      // value well inside the range of a double, so the full conversion cannot overflow.
      s += std::to_string(random() % 100);
    }
    const std::string body = s + ",";
    const XToken t = FirstToken(body);
    // Without dot or exponent, up to 18 digits read as an integer, which has no float to compare.
    if (t.kind == XTok::kInteger) continue;
    ASSERT_EQ(t.kind, XTok::kFloat) << s;
    ++floats;
    const double read = XFloatValue(t), full = FullConversion(s);
    ASSERT_TRUE(SameBits(read, full)) << s << ": " << read << " against " << full;
  }
  // Keeps the test from passing on skipped words alone, as it would if the tokeniser called
  // everything an integer.
  EXPECT_GT(floats, 15000);
}

}  // namespace
