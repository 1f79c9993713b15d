#include "platform/d3d/d3dx_xfile_tokens.h"

#include <charconv>
#include <cstring>

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Text: what ends a word, what is blank.
enum : uint8_t { kWordChar = 0, kBlank = 1, kDelimiter = 2, kControl = 3 };
struct CharClasses {
  uint8_t of[256];
  constexpr CharClasses() : of() {
    for (int c = 0; c < 32; ++c) of[c] = kControl;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v', '\x1a'}) of[static_cast<uint8_t>(c)] = kBlank;
    for (char c : {'{', '}', '(', ')', '[', ']', ',', ';', '"', '<', '>'}) of[static_cast<uint8_t>(c)] = kDelimiter;
    of[127] = kControl;
  }
};
constexpr CharClasses kClasses;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool ConvertFloat(const char* begin, const char* end, double* number) {
  const char* from = begin + (*begin == '+' ? 1 : 0);
  const std::from_chars_result result = std::from_chars(from, end, *number);
  return result.ec == std::errc() && result.ptr == end;
}

// A number word that is not plain (ScanPlainNumber reads those): a float when the whole word
// converts (a long exponent, "inf"), converted at once to learn whether it is a number at all;
// false when it is not (it is then a name).
bool ParseOtherNumber(const char* begin, const char* end, XToken* token) {
  if (!ConvertFloat(begin, end, &token->number)) return false;
  token->converted = true;
  token->kind = XTok::kFloat;
  return true;
}

// A number word in one pass, for the spellings that are surely numbers: [sign] digits, at most 18
// of them, is an integer; a plain float, [sign] digits [. digits] [e [sign] digits] with at least
// one mantissa digit, at most 200 digits in all and an exponent of at most two digits, is surely
// whole and in range. A float whose significant digits make an integer of at most 2^53 and whose
// power of ten is at most 22 either way is converted at once: both are exact doubles, so one
// multiplication or division rounds once, to the correctly rounded value a full conversion gives.
// Other plain floats are converted only when the parser reads them. The end of the word, or nullptr
// when it is anything else: it is then read the general way.
const uint8_t* ScanPlainNumber(const uint8_t* p, const uint8_t* end, XToken* token) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const uint8_t* const begin = p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t mantissa = 0;  // the significant digits, while there are at most 19
  int digits = 0, significant = 0, exponent = 0;
  auto digit = [&](uint8_t c) {
    ++digits;
    if (mantissa == 0 && c == '0') return;
    if (++significant <= 19) mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
  };
  for (; p < end && IsDigit(*p); ++p) digit(*p);
  const int wholeDigits = digits;
  bool integer = true;
  if (p < end && *p == '.') {
    integer = false;
    for (++p; p < end && IsDigit(*p); ++p) {
      digit(*p);
      --exponent;
    }
  }
  if (digits == 0 || digits > 200) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    bool below = false;
    if (p < end && (*p == '-' || *p == '+')) below = *p++ == '-';
    int written = 0, value = 0;
    for (; p < end && IsDigit(*p); ++p)
      if (++written <= 2) value = value * 10 + (*p - '0');
    if (written == 0 || written > 2) return nullptr;
    exponent += below ? -value : value;
  }
  if (p < end && kClasses.of[*p] == kWordChar) return nullptr;  // the word goes on
  token->text = reinterpret_cast<const char*>(begin);
  token->length = static_cast<uint32_t>(p - begin);
  if (integer && wholeDigits <= 18) {
    token->kind = XTok::kInteger;
    token->integer = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
    return p;
  }
  token->kind = XTok::kFloat;
  token->converted = significant <= 19 && mantissa <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22;
  if (token->converted) {
    const double value = exponent < 0 ? static_cast<double>(mantissa) / kPowersOfTen[-exponent]
                                      : static_cast<double>(mantissa) * kPowersOfTen[exponent];
    token->number = negative ? -value : value;
  }
  return p;
}

}  // namespace

bool ReadXFileHeader(const uint8_t* data, size_t size, XFileHeader* header) {
  if (!data || size < kXHeaderSize || std::memcmp(data, "xof ", 4) != 0) return false;
  if (std::memcmp(data + 4, "0302", 4) != 0 && std::memcmp(data + 4, "0303", 4) != 0) return false;
  const uint8_t* format = data + 8;
  XFileHeader h;
  if (std::memcmp(format, "txt ", 4) == 0) {
  } else if (std::memcmp(format, "bin ", 4) == 0) {
    h.binary = true;
  } else if (std::memcmp(format, "tzip", 4) == 0) {
    h.compressed = true;
  } else if (std::memcmp(format, "bzip", 4) == 0) {
    h.compressed = h.binary = true;
  } else {
    return false;
  }
  if (std::memcmp(data + 12, "0064", 4) == 0) {
    h.doubles = true;
  } else if (std::memcmp(data + 12, "0032", 4) != 0) {
    return false;
  }
  *header = h;
  return true;
}

XTok XTokenizer::Fail(XToken* token) {
  failed_ = true;
  p_ = end_;
  token->kind = XTok::kError;
  return XTok::kError;
}

XTok XTokenizer::Next(XToken* token) {
  if (failed_) return token->kind = XTok::kError;
  return binary_ ? NextBinary(token) : NextText(token);
}

XTok XTokenizer::NextText(XToken* token) {
  for (;;) {
    while (p_ < end_ && kClasses.of[*p_] == kBlank) ++p_;
    if (p_ == end_) return token->kind = XTok::kEnd;
    // Comments run to the end of the line: "//" and "#".
    if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
      const void* line = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
      p_ = line ? static_cast<const uint8_t*>(line) + 1 : end_;
      continue;
    }
    break;
  }
  const uint8_t c = *p_;
  switch (c) {
    case '{': ++p_; return token->kind = XTok::kOpenBrace;
    case '}': ++p_; return token->kind = XTok::kCloseBrace;
    case '(': ++p_; return token->kind = XTok::kOpenParen;
    case ')': ++p_; return token->kind = XTok::kCloseParen;
    case '[': ++p_; return token->kind = XTok::kOpenBracket;
    case ']': ++p_; return token->kind = XTok::kCloseBracket;
    case ',': ++p_; return token->kind = XTok::kComma;
    case ';': ++p_; return token->kind = XTok::kSemicolon;
    case '>': ++p_; return token->kind = XTok::kCloseAngle;
    case '"': {
      const uint8_t* start = p_ + 1;
      const void* close = std::memchr(start, '"', static_cast<size_t>(end_ - start));
      if (!close) return Fail(token);
      token->text = reinterpret_cast<const char*>(start);
      token->length = static_cast<uint32_t>(static_cast<const uint8_t*>(close) - start);
      p_ = static_cast<const uint8_t*>(close) + 1;
      return token->kind = XTok::kString;
    }
    case '<': {
      // A GUID: <xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx>.
      const uint8_t* start = p_ + 1;
      const uint8_t* q = start;
      while (q < end_ && *q != '>' && q - start <= 64) ++q;
      if (q == end_ || *q != '>') return Fail(token);
      token->text = reinterpret_cast<const char*>(start);
      token->length = static_cast<uint32_t>(q - start);
      p_ = q + 1;
      return token->kind = XTok::kGuid;
    }
    default:
      break;
  }
  if (kClasses.of[c] == kControl) return Fail(token);
  if (c == '.' && !(p_ + 1 < end_ && IsDigit(p_[1]))) {
    ++p_;
    return token->kind = XTok::kDot;
  }
  if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
    if (const uint8_t* after = ScanPlainNumber(p_, end_, token)) {
      p_ = after;
      return token->kind;
    }
  }
  const uint8_t* start = p_;
  while (p_ < end_ && kClasses.of[*p_] == kWordChar) ++p_;
  token->text = reinterpret_cast<const char*>(start);
  token->length = static_cast<uint32_t>(p_ - start);
  const char* text = token->text;
  if ((IsDigit(c) || c == '-' || c == '+' || c == '.') && ParseOtherNumber(text, text + token->length, token))
    return token->kind;
  if (token->length == 8 && std::memcmp(text, "template", 8) == 0) return token->kind = XTok::kTemplate;
  return token->kind = XTok::kName;
}

XTok XTokenizer::NextBinary(XToken* token) {
  const size_t left = BytesLeft();
  if (left == 0) return token->kind = XTok::kEnd;
  if (left < 2) return Fail(token);
  const uint16_t id = U16(p_);
  p_ += 2;
  auto need = [this](uint64_t bytes) { return bytes <= BytesLeft(); };
  switch (id) {
    case 1:  // name: uint32 n, n bytes
    case 2: {  // string: uint32 n, n bytes, then a ';' or ',' token
      if (!need(4)) return Fail(token);
      const uint32_t n = U32(p_);
      p_ += 4;
      if (!need(n)) return Fail(token);
      token->text = reinterpret_cast<const char*>(p_);
      token->length = n;
      p_ += n;
      if (id == 1) return token->kind = XTok::kName;
      if (!need(2)) return Fail(token);
      const uint16_t terminator = U16(p_);
      if (terminator != 0x13 && terminator != 0x14) return Fail(token);
      p_ += 2;
      return token->kind = XTok::kString;
    }
    case 3:
      if (!need(4)) return Fail(token);
      token->integer = U32(p_);
      p_ += 4;
      return token->kind = XTok::kInteger;
    case 5:
      if (!need(16)) return Fail(token);
      token->text = reinterpret_cast<const char*>(p_);
      token->length = 16;
      p_ += 16;
      return token->kind = XTok::kGuid;
    case 6:
    case 7: {
      if (!need(4)) return Fail(token);
      const uint32_t n = U32(p_);
      p_ += 4;
      const uint64_t width = id == 6 ? 4 : (doubles_ ? 8 : 4);
      if (!need(static_cast<uint64_t>(n) * width)) return Fail(token);
      token->list = p_;
      token->count = n;
      p_ += static_cast<size_t>(n) * width;
      return token->kind = id == 6 ? XTok::kIntegerList : XTok::kFloatList;
    }
    case 0x0a: return token->kind = XTok::kOpenBrace;
    case 0x0b: return token->kind = XTok::kCloseBrace;
    case 0x0c: return token->kind = XTok::kOpenParen;
    case 0x0d: return token->kind = XTok::kCloseParen;
    case 0x0e: return token->kind = XTok::kOpenBracket;
    case 0x0f: return token->kind = XTok::kCloseBracket;
    case 0x10: return token->kind = XTok::kOpenAngle;
    case 0x11: return token->kind = XTok::kCloseAngle;
    case 0x12: return token->kind = XTok::kDot;
    case 0x13: return token->kind = XTok::kComma;
    case 0x14: return token->kind = XTok::kSemicolon;
    case 0x1f: return token->kind = XTok::kTemplate;
    default:
      if (id >= 0x28 && id <= 0x34) {
        token->integer = id;
        return token->kind = XTok::kTypeWord;
      }
      return Fail(token);
  }
}

double XFloatValue(const XToken& token) {
  if (token.converted) return token.number;
  double number = 0;
  ConvertFloat(token.text, token.text + token.length, &number);  // its spelling was checked
  return number;
}

double XListFloat(const XToken& token, uint32_t i, bool doubles) {
  if (doubles) {
    double d;
    std::memcpy(&d, token.list + static_cast<size_t>(i) * 8, 8);  // the host is little-endian, as the file
    return d;
  }
  const uint32_t bits = U32(token.list + static_cast<size_t>(i) * 4);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

int64_t TokenizeXFile(const uint8_t* data, size_t size, double* valueSum) {
  XFileHeader header;
  if (!ReadXFileHeader(data, size, &header)) return -1;
  std::vector<uint8_t> inflated;
  const uint8_t* body = data + kXHeaderSize;
  size_t bodySize = size - kXHeaderSize;
  if (header.compressed) {
    if (!InflateXFileBody(body, bodySize, &inflated)) return -1;
    body = inflated.data();
    bodySize = inflated.size();
  }
  XTokenizer tokens(body, bodySize, header.binary, header.doubles);
  XToken token;
  int64_t count = 0;
  double sum = 0;
  for (;;) {
    const XTok kind = tokens.Next(&token);
    if (kind == XTok::kEnd) break;
    if (kind == XTok::kError) return -1;
    ++count;
    if (kind == XTok::kInteger) sum += static_cast<double>(token.integer);
    if (kind == XTok::kFloat) sum += XFloatValue(token);
    if (kind == XTok::kIntegerList)
      for (uint32_t i = 0; i < token.count; ++i) sum += XListInteger(token, i);
    if (kind == XTok::kFloatList)
      for (uint32_t i = 0; i < token.count; ++i) sum += XListFloat(token, i, header.doubles);
  }
  if (valueSum) *valueSum = sum;
  return count;
}
