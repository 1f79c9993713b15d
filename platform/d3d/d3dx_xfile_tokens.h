// The tokens of an X file: its 16-byte header, the MSZIP-compressed body, and one tokeniser for the
// text and binary forms. Every length and count in a binary token is checked against the bytes
// left (in 64 bits) before it is used, so no token reaches outside the body.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class XTok : uint8_t {
  kEnd,    // the end of the body
  kError,  // a byte sequence that is no token, or a token cut short
  kName, kString, kInteger, kFloat, kGuid, kIntegerList, kFloatList,
  kOpenBrace, kCloseBrace, kOpenParen, kCloseParen, kOpenBracket, kCloseBracket, kOpenAngle, kCloseAngle,
  kDot, kComma, kSemicolon,
  kTemplate,
  kTypeWord,  // binary WORD, DWORD, FLOAT ... ARRAY: only in template declarations
};

struct XToken {
  XTok kind = XTok::kEnd;
  const char* text = nullptr;  // name or string bytes (not terminated); a text number's own spelling
  uint32_t length = 0;
  int64_t integer = 0;         // kInteger (binary integers are unsigned 32-bit)
  double number = 0;           // kFloat, once converted (XFloatValue)
  bool converted = false;      // a text float whose spelling alone was checked is converted when read
  const uint8_t* list = nullptr;  // kIntegerList, kFloatList: the raw little-endian values
  uint32_t count = 0;
};

struct XFileHeader {
  bool binary = false;
  bool compressed = false;
  bool doubles = false;  // "0064": binary float lists hold 8-byte values
};

constexpr size_t kXHeaderSize = 16;
constexpr uint64_t kXMaxInflatedSize = 256u * 1024 * 1024;  // a compressed file's total size, header included
constexpr uint32_t kXMaxBlockOutput = 32768;

// "xof " "0302"/"0303" "txt "/"bin "/"tzip"/"bzip" "0032"/"0064"; false for anything else.
bool ReadXFileHeader(const uint8_t* data, size_t size, XFileHeader* header);
// The body of a compressed file (the bytes after its header): uint32 total size, then blocks of
// {uint16 size out, uint16 size in, "CK", raw deflate}, each inflated with the previous block's
// output as its dictionary. False when a size, a block or the total does not hold.
bool InflateXFileBody(const uint8_t* data, size_t size, std::vector<uint8_t>* body);

class XTokenizer {
 public:
  XTokenizer(const uint8_t* body, size_t size, bool binary, bool doubles)
      : p_(body), end_(body + size), binary_(binary), doubles_(doubles) {}
  XTok Next(XToken* token);  // after kEnd or kError, the same again
  size_t BytesLeft() const { return static_cast<size_t>(end_ - p_); }
  bool binary() const { return binary_; }
  bool doubles() const { return doubles_; }

 private:
  XTok NextText(XToken* token);
  XTok NextBinary(XToken* token);
  XTok Fail(XToken* token);
  const uint8_t* p_;
  const uint8_t* end_;
  bool binary_, doubles_;
  bool failed_ = false;
};

// The value of a kFloat token: a binary one, or a text one converted now from its spelling.
double XFloatValue(const XToken& token);
// Element i of a binary list token (little-endian, as the file).
inline uint32_t XListInteger(const XToken& token, uint32_t i) {
  const uint8_t* p = token.list + static_cast<size_t>(i) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
double XListFloat(const XToken& token, uint32_t i, bool doubles);

// The tokeniser alone over a whole file (header, inflation, every token and every value of its
// lists read): the benchmark's measure of what the mesh loader builds on. -1 for a bad file.
int64_t TokenizeXFile(const uint8_t* data, size_t size, double* valueSum);
