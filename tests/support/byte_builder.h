// The one builder of the file images that the tests write byte by byte from the formats' tables,
// independently of the engine's writers: little-endian values, big-endian ones for the IFF files,
// and texts of an int32 byte count followed by the bytes.
//
// ByteBuilderOf<Self> lets a format's own builder add its records and still chain every call;
// ByteBuilder is the plain one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

template <typename Self>
struct ByteBuilderOf {
  std::vector<uint8_t> bytes;

  // A value as it is in memory: little-endian.
  template <typename T>
  Self& Put(T value) {
    return Raw(&value, sizeof(T));
  }
  Self& U8(uint8_t v) { return Put(v); }
  Self& I16(int16_t v) { return Put(v); }
  Self& U16(uint16_t v) { return Put(v); }
  Self& I32(int32_t v) { return Put(v); }
  Self& F32(float v) { return Put(v); }
  Self& Floats(std::initializer_list<float> values) {
    for (float v : values) F32(v);
    return self();
  }
  Self& Raw(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return self();
  }
  Self& Raw(const std::string& s) { return Raw(s.data(), s.size()); }
  // An int32 byte count and the bytes.
  Self& Text(const std::string& s) { return I32(static_cast<int32_t>(s.size())).Raw(s); }

  Self& BigU16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return self();
  }
  Self& BigU32(uint32_t v) { return BigU16(v >> 16).BigU16(v & 0xFFFF); }
  Self& BigF32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return BigU32(bits);
  }

  size_t size() const { return bytes.size(); }
  // Overwrites the int32 at an offset (a count or size that a test breaks).
  void SetI32(size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

struct ByteBuilder : ByteBuilderOf<ByteBuilder> {};
