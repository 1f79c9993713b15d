// Small image files built from their formats' byte layouts, for the reader and texture tests.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d/d3dx_texture_image.h"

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

// BMP: 14-byte file header, then an info header of `headerSize` bytes (12 = core, 40, 108 or 124),
// optional masks after a 40-byte header, palette entries (B, G, R[, 0]), then the pixel bytes as given.
struct BmpSpec {
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;   // 0x00RRGGBB
  std::vector<uint32_t> masks;     // R, G, B[, A]
  std::vector<uint8_t> pixels;
};

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  Bytes info;
  if (s.headerSize == 12) {
    info.u32(12).u16(static_cast<uint32_t>(s.width)).u16(static_cast<uint32_t>(s.height)).u16(1).u16(s.bitCount);
  } else {
    info.u32(s.headerSize).u32(static_cast<uint32_t>(s.width)).u32(static_cast<uint32_t>(s.height)).u16(1);
    info.u16(s.bitCount).u32(s.compression).u32(static_cast<uint32_t>(s.pixels.size())).u32(2835).u32(2835);
    info.u32(static_cast<uint32_t>(s.palette.size())).u32(0);
    if (s.headerSize > 40) {
      for (size_t i = 0; i < 4; ++i) info.u32(i < s.masks.size() ? s.masks[i] : 0);
      info.zeros(s.headerSize - 56);
    } else {
      for (uint32_t m : s.masks) info.u32(m);
    }
  }
  for (uint32_t c : s.palette) {
    info.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF);
    if (s.headerSize != 12) info.u8(0);
  }
  Bytes file;
  uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  file.text("BM").u32(offset + static_cast<uint32_t>(s.pixels.size())).u32(0).u32(offset).raw(info.b).raw(s.pixels);
  return file.b;
}

// A w x h 24-bit BMP of one colour.
inline std::vector<uint8_t> MakeSolidBmp(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  BmpSpec bmp;
  bmp.width = w;
  bmp.height = h;
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  bmp.pixels.assign(stride * static_cast<uint32_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bmp.pixels[y * stride + x * 3];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return MakeBmp(bmp);
}

// TGA: 18-byte header, no id, optional colour map, then the pixel bytes as given.
struct TgaSpec {
  uint8_t imageType = 2;
  uint16_t width = 1, height = 1;
  uint8_t pixelBits = 24, descriptor = 0;
  uint8_t mapEntryBits = 0;
  uint16_t mapFirst = 0;
  std::vector<uint8_t> map;  // entries as stored
  std::vector<uint8_t> pixels;
};

inline std::vector<uint8_t> MakeTga(const TgaSpec& s) {
  Bytes f;
  uint16_t mapLength = s.mapEntryBits ? static_cast<uint16_t>(s.map.size() / ((s.mapEntryBits + 7) / 8)) : 0;
  f.u8(0).u8(s.mapEntryBits ? 1 : 0).u8(s.imageType).u16(s.mapFirst).u16(mapLength).u8(s.mapEntryBits);
  f.u16(0).u16(0).u16(s.width).u16(s.height).u8(s.pixelBits).u8(s.descriptor);
  f.raw(s.map).raw(s.pixels);
  return f.b;
}

// DDS: "DDS ", the 124-byte header with its 32-byte pixel format, then the data as given.
struct DdsSpec {
  uint32_t width = 4, height = 4, mipCount = 1;
  uint32_t pfFlags = 0x4, fourCc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  uint32_t caps2 = 0;
  std::vector<uint8_t> data;
};

inline uint32_t FourCc(const char* s) {
  return static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) | (static_cast<uint32_t>(s[2]) << 16) |
         (static_cast<uint32_t>(s[3]) << 24);
}

inline std::vector<uint8_t> MakeDds(const DdsSpec& s) {
  Bytes f;
  f.text("DDS ").u32(124).u32(0x1007 | (s.mipCount > 1 ? 0x20000 : 0)).u32(s.height).u32(s.width).u32(0).u32(0);
  f.u32(s.mipCount).zeros(44);
  f.u32(32).u32(s.pfFlags).u32(s.fourCc).u32(s.bits).u32(s.r).u32(s.g).u32(s.b).u32(s.a);
  f.u32(0x1000 | (s.mipCount > 1 ? 0x400008 : 0)).u32(s.caps2).u32(0).u32(0).u32(0);
  f.raw(s.data);
  return f.b;
}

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

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string TestData(const std::string& name) { return std::string(QZ_TESTDATA) + "/" + name; }

// Pixel (x, y) of a decoded image as 0xAARRGGBB.
inline uint32_t ArgbAt(const DecodedImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.info.Width + x) * 4];
  return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

inline HRESULT Decode(const std::vector<uint8_t>& file, DecodedImage* image) {
  return DecodeImage(file.data(), file.size(), DecodeDepth::Pixels, image);
}
