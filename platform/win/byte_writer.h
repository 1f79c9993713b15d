// The one writer of the file images the reader in byte_cursor.h reads: little- and big-endian
// values and texts appended to a byte vector, which the caller then writes out whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>* out) : out_(out) {}

  std::vector<uint8_t>& bytes() { return *out_; }
  size_t size() const { return out_->size(); }

  void Bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_->insert(out_->end(), p, p + count);
  }
  void Bytes(std::initializer_list<uint8_t> bytes) { out_->insert(out_->end(), bytes); }
  // A value as it is in memory: little-endian.
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&value, sizeof(T));
  }
  template <typename T, size_t N>
  void PutArray(const T (&values)[N]) {
    for (const T& v : values) Put(v);
  }
  template <typename T>
  void PutBig(T value) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (size_t i = sizeof(T); i-- > 0;) out_->push_back(b[i]);
  }
  // Overwrites sizeof(T) bytes at offset with a big-endian value (a size known only later).
  template <typename T>
  void PatchBig(size_t offset, T value) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) (*out_)[offset + i] = b[sizeof(T) - 1 - i];
  }
  // A text field: the text's length up to its terminator, at most most bytes, as an int32, then
  // its bytes. The length written.
  int32_t Text(const char* text, size_t most) {
    const size_t length = strnlen(text, most);
    Put(static_cast<int32_t>(length));
    Bytes(text, length);
    return static_cast<int32_t>(length);
  }

 private:
  std::vector<uint8_t>* out_;
};
