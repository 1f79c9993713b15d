// The byte builder of the image fixtures and 8-bit RGBA PNG files made with it (zlib for the
// compressed data and the chunk CRCs); the demo work's tool writes its PNG pictures with it too.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian byte builder (big-endian words for PNG).
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& be32(uint32_t v) { return u8(v >> 24).u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF); }
  Bytes& text(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); return *this; }
  Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
  size_t size() const { return b.size(); }
};

// PNG: the signature and chunks with their CRCs; IDAT from raw scanlines (filter byte first).
inline void PngChunk(Bytes& f, const char* type, const std::vector<uint8_t>& data) {
  f.be32(static_cast<uint32_t>(data.size())).text(type).raw(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // a null buffer resets
  f.be32(static_cast<uint32_t>(crc));
}

inline std::vector<uint8_t> PngIhdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType, uint8_t interlace = 0) {
  Bytes d;
  d.be32(w).be32(h).u8(depth).u8(colourType).u8(0).u8(0).u8(interlace);
  return d.b;
}

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// An 8-bit RGBA PNG of w x h pixels given as 0xAARRGGBB.
inline std::vector<uint8_t> MakePngRgba(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = argb[y * w + x];
      raw.push_back((c >> 16) & 0xFF);
      raw.push_back((c >> 8) & 0xFF);
      raw.push_back(c & 0xFF);
      raw.push_back(c >> 24);
    }
  }
  Bytes f;
  f.text("\x89PNG\r\n\x1a\n");
  PngChunk(f, "IHDR", PngIhdr(w, h, 8, 6));
  PngChunk(f, "IDAT", Deflate(raw));
  PngChunk(f, "IEND", {});
  return f.b;
}
