// Small image files built from their formats' byte layouts, for the reader and texture tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d/d3dx_texture_image.h"
#include "tests/platform_d3dx_texture/png_builder.h"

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
