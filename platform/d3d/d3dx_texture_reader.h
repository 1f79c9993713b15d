// The bounded little-endian reader every image reader goes through. It knows the size of what it
// reads; a read past the end returns zeros and marks the reader failed, so a count or offset taken
// from a file can never reach outside it, and a reader checks ok() once where it matters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }

  // Moves to an absolute offset; an offset past the end fails.
  bool Seek(uint64_t offset) {
    if (offset > size_) return Failed();
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool Skip(uint64_t count) { return count > remaining() ? Failed() : (pos_ += static_cast<size_t>(count), true); }

  uint8_t U8() {
    if (remaining() < 1) return Failed(), 0;
    return data_[pos_++];
  }
  uint16_t U16() {
    if (remaining() < 2) return Failed(), 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (remaining() < 4) return Failed(), 0;
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // Copies count bytes; when fewer remain nothing is copied (out is zeroed) and the reader fails.
  bool Bytes(void* out, size_t count) {
    if (count > remaining()) {
      std::memset(out, 0, count);
      return Failed();
    }
    std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }
  // A view of the next count bytes without copying; null (and failed) when they are not all there.
  const uint8_t* View(size_t count) {
    if (count > remaining()) return Failed(), nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
  }

 private:
  bool Failed() {
    ok_ = false;
    pos_ = size_;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};
