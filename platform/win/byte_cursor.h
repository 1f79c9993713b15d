// The one reader over a file image that every file format and image reader goes through: little-
// and big-endian values, counts and texts, never past the end of what it was given.
//
// A read stops in one of two ways, and the first stop is kept with its reason; every later read
// fails too (a value read then is 0), so a reader tests once where it matters and keeps what it had
// read whole:
// - ended: a field the bytes left cannot hold (the file was cut short);
// - refused: a value the format does not allow (a negative count, a count above its limit, a name
//   over 255 bytes); the caller then drops what the format says.
// The reason reads "<section><what>", the section being the part of the file the caller names.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the formats' little-endian values are read as stored");

// What a text field does with a byte count its field cannot hold.
enum class TextRule : uint8_t {
  kCutToField,        // a count of 0 or less reads none; bytes past the field's size - 1 are skipped (textCut)
  kCutToFieldOrRest,  // as kCutToField, and a count past the end first takes the bytes left
  kRefuseOver255,     // a negative count or one over 255 refuses the file; the field is written only when whole
};

class ByteCursor {
 public:
  static constexpr const char* kCutShort = "の途中でファイルが終わっています。";
  static constexpr const char* kNegativeCount = "の数が負の値です。";
  static constexpr const char* kNegativeLength = "の名前の長さが負の値です。";
  static constexpr const char* kNameOver255 = "の名前が255バイトを超えています。";

  ByteCursor(const uint8_t* data, size_t size) : begin_(data), p_(data), left_(size), size_(size) { problem_[0] = '\0'; }

  size_t size() const { return size_; }
  size_t position() const { return static_cast<size_t>(p_ - begin_); }
  size_t left() const { return left_; }
  bool ok() const { return !ended_ && !refused_; }
  bool ended() const { return ended_; }
  bool refused() const { return refused_; }
  bool textCut() const { return textCut_; }
  const char* problem() const { return problem_; }  // "" while the read goes on

  // The file ends here for this reader: the section's read was cut short. Always false.
  bool Cut(const char* section = "") {
    if (ok()) {
      Name(section, kCutShort);
      ended_ = true;
    }
    left_ = 0;
    return false;
  }
  // A value the format does not allow; what (a literal) follows the section in the reason. False.
  bool Refuse(const char* section, const char* what) {
    if (ok()) {
      Name(section, what);
      refused_ = true;
    }
    left_ = 0;
    return false;
  }

  // Little-endian values. Read leaves *value as it was when the read fails; Get returns 0.
  template <typename T>
  bool Read(T* value, const char* section = "") {
    static_assert(std::is_trivially_copyable_v<T>);
    if (left_ < sizeof(T)) return Cut(section);
    std::memcpy(value, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }
  template <typename T>
  T Get(const char* section = "") {
    T value{};
    Read(&value, section);
    return value;
  }
  // The value at an offset from the start; the reader goes on after it.
  template <typename T>
  T GetAt(size_t offset, const char* section = "") {
    return Seek(offset) ? Get<T>(section) : T{};
  }
  uint8_t U8() { return Get<uint8_t>(); }
  uint16_t U16() { return Get<uint16_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t I32() { return Get<int32_t>(); }

  // Big-endian values (integers and the float of 32 bits).
  template <typename T>
  bool ReadBig(T* value, const char* section = "") {
    using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                    std::conditional_t<sizeof(T) == 2, uint16_t,
                                                       std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    if (!Read(&bits, section)) return false;
    if constexpr (sizeof(T) == 2) bits = __builtin_bswap16(bits);
    if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
    if constexpr (sizeof(T) == 8) bits = __builtin_bswap64(bits);
    std::memcpy(value, &bits, sizeof(T));
    return true;
  }
  template <typename T>
  T GetBig(const char* section = "") {
    T value{};
    ReadBig(&value, section);
    return value;
  }
  uint16_t BigU16() { return GetBig<uint16_t>(); }
  uint32_t BigU32() { return GetBig<uint32_t>(); }
  float BigF32() { return GetBig<float>(); }

  // count values (each a little-endian read) into the array; those read whole before the end stay.
  // Values past the array's N are read past, never stored.
  template <typename T, size_t N>
  bool ReadArray(T (&values)[N], size_t count = N, const char* section = "") {
    const size_t kept = std::min(count, N);
    for (size_t i = 0; i < kept; ++i)
      if (!Read(&values[i], section)) return false;
    return kept == count || Skip(static_cast<uint64_t>(count - kept) * sizeof(T), section);
  }

  // count bytes into out (null skips them); nothing is taken when fewer are left. Once the read
  // has stopped, even none fails.
  bool Bytes(void* out, size_t count, const char* section = "") {
    if (!ok() || count > left_) return Cut(section);
    if (out && count) std::memcpy(out, p_, count);
    p_ += count;
    left_ -= count;
    return true;
  }
  bool Skip(uint64_t count, const char* section = "") {
    if (!ok() || count > left_) return Cut(section);
    p_ += count;
    left_ -= static_cast<size_t>(count);
    return true;
  }
  // To an offset from the start; one past the end ends the read, and a stopped read stays stopped.
  bool Seek(uint64_t offset) {
    if (!ok() || offset > size_) return Cut();
    p_ = begin_ + offset;
    left_ = size_ - static_cast<size_t>(offset);
    return true;
  }
  // The next count bytes in one step, read past; null when the file ends inside them. A record of
  // fixed fields that is kept only whole is copied straight from here.
  const uint8_t* Take(size_t count, const char* section = "") {
    if (!ok() || count > left_) return Cut(section), nullptr;
    const uint8_t* at = p_;
    p_ += count;
    left_ -= count;
    return at;
  }
  // Up to count bytes, fewer at the end (*got says how many); the end of the bytes is no stop.
  const uint8_t* TakeUpTo(size_t count, size_t* got) {
    *got = std::min(count, left_);
    const uint8_t* at = p_;
    p_ += *got;
    left_ -= *got;
    return at;
  }
  // Skips count bytes, or to the end when fewer are left, which is no stop.
  void SkipUpTo(uint64_t count) {
    size_t got = 0;
    TakeUpTo(static_cast<size_t>(std::min<uint64_t>(count, left_)), &got);
  }
  // The next bytes (left() of them), not read past: for a text that ends at a terminator.
  const uint8_t* Here() const { return p_; }
  // Whether the next bytes are the given ones (a chunk's id); nothing is read.
  bool Next(const char* bytes, size_t count) const { return left_ >= count && std::memcmp(p_, bytes, count) == 0; }
  // The next count bytes as a reader of their own (fewer at the end); this one moves past them.
  ByteCursor Part(size_t count) {
    size_t got = 0;
    const uint8_t* at = TakeUpTo(count, &got);
    return ByteCursor(at, got);
  }

  // A count from the file: refused when negative or above limit ("の数が上限 N を超えています。").
  bool Count(int64_t count, int64_t limit, const char* section) {
    if (!ok()) return false;
    if (count < 0) return Refuse(section, kNegativeCount);
    if (count > limit) {
      if (ok()) {
        std::snprintf(problem_, sizeof problem_, "%sの数が上限 %lld を超えています。", section, static_cast<long long>(limit));
        refused_ = true;
      }
      left_ = 0;
      return false;
    }
    return true;
  }
  // How many of count entries of at least entryBytes each the bytes left can hold.
  int32_t Holdable(int64_t count, int64_t entryBytes) const {
    return static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(left_) / entryBytes));
  }

  // A text field: an int32 byte count and that many bytes, by the rule, into a field of size bytes,
  // terminated. Under the cut rules the field is emptied when the read stops before its bytes.
  template <size_t N>
  bool ReadText(char (&field)[N], TextRule rule = TextRule::kCutToField, const char* section = "") {
    return ReadText(field, N, rule, section);
  }
  bool ReadText(char* field, size_t size, TextRule rule, const char* section = "") {
    const uint8_t* text = nullptr;
    size_t length = 0;
    const bool whole = TextBytes(size, rule, section, &text, &length);
    if (text) {
      std::memcpy(field, text, length);
      field[length] = '\0';
    } else if (rule != TextRule::kRefuseOver255) {
      field[0] = '\0';
    }
    return whole;
  }
  // The same into a string, in one copy (a field of size bytes holds size - 1 of them).
  bool ReadText(std::string* out, size_t size, TextRule rule = TextRule::kCutToField, const char* section = "") {
    const uint8_t* text = nullptr;
    size_t length = 0;
    const bool whole = TextBytes(size, rule, section, &text, &length);
    if (text) out->assign(reinterpret_cast<const char*>(text), length);
    else if (rule != TextRule::kRefuseOver255) out->clear();
    return whole;
  }
  template <size_t N>
  bool ReadTextOrRest(char (&field)[N]) {
    return ReadText(field, N, TextRule::kCutToFieldOrRest);
  }
  // As ReadText, under kRefuseOver255, into a field of at least 256 bytes; *length is the count read.
  bool ReadTextUpTo255(char* field, const char* section, int32_t* length = nullptr) {
    const uint8_t* text = nullptr;
    size_t n = 0;
    if (!TextBytes(256, TextRule::kRefuseOver255, section, &text, &n)) return false;
    std::memcpy(field, text, n);
    field[n] = '\0';
    if (length) *length = static_cast<int32_t>(n);
    return true;
  }

 private:
  void Name(const char* section, const char* what) { std::snprintf(problem_, sizeof problem_, "%s%s", section, what); }

  // The bytes of a text field that the field keeps: *text and *length. False when the read stopped
  // in it; *text is then set only where the rule keeps the bytes that were there (OrRest).
  // The cursor moves past the text before the field is written: a field may alias anything.
  bool TextBytes(size_t size, TextRule rule, const char* section, const uint8_t** text, size_t* length) {
    int32_t count = 0;
    if (!Read(&count, section)) return false;
    if (rule == TextRule::kRefuseOver255) {
      if (count < 0) return Refuse(section, kNegativeLength);
      if (count > 255) return Refuse(section, kNameOver255);
    }
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    if (wanted > left_ && rule != TextRule::kCutToFieldOrRest) return Cut(section);
    const size_t present = std::min(wanted, left_);
    *text = p_;
    p_ += present;
    left_ -= present;
    *length = std::min(present, size - 1);
    if (*length < present) textCut_ = true;
    return present == wanted || Cut(section);
  }

  const uint8_t* begin_;
  const uint8_t* p_;
  size_t left_;
  size_t size_;
  bool ended_ = false;
  bool refused_ = false;
  bool textCut_ = false;
  char problem_[160];
};
