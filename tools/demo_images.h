// The demo work's pictures: the kit's raw qzi format (with alpha) and 24-bit BMP written byte by
// byte, and 8-bit RGBA PNG through the image fixtures' PNG builder.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "tests/platform_d3dx_texture/png_builder.h"

namespace demo {

struct Image {
  int w, h;
  std::vector<uint8_t> bgra;  // top row first
  void Set(int x, int y, int r, int g, int b, int a) {
    uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
    p[3] = static_cast<uint8_t>(a);
  }
};

inline Image Blank(int w, int h) { return {w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)}; }

// A filled disc with a darker rim, transparent outside.
inline Image Disc(int size, int r, int g, int b) {
  Image image = Blank(size, size);
  const float c = (size - 1) / 2.0f, radius = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float d = std::hypot(x - c, y - c);
      if (d > radius - 0.5f) continue;
      bool rim = d > radius - 3.5f;
      image.Set(x, y, rim ? r / 2 : r, rim ? g / 2 : g, rim ? b / 2 : b, 255);
    }
  return image;
}

// A bar with rounded ends and a stripe.
inline Image Bar(int w, int h, int r, int g, int b) {
  Image image = Blank(w, h);
  const float radius = h / 2.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float cx = std::fmin(std::fmax(static_cast<float>(x), radius - 0.5f), w - radius - 0.5f);
      if (std::hypot(x - cx, y - (h - 1) / 2.0f) > radius - 0.5f) continue;
      bool stripe = (x / 8) % 2 == 0;
      image.Set(x, y, stripe ? r : r * 3 / 4, stripe ? g : g * 3 / 4, stripe ? b : b * 3 / 4, 255);
    }
  return image;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = FileOpen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// qzi: two int32 the reader skips, width, height, then B, G, R, A pixels from the top row.
inline bool WriteQzi(const std::string& path, const Image& image) {
  std::vector<uint8_t> out;
  PutI32(out, 0);
  PutI32(out, 0);
  PutI32(out, image.w);
  PutI32(out, image.h);
  out.insert(out.end(), image.bgra.begin(), image.bgra.end());
  return WriteBytes(path, out);
}

// 24-bit BMP, bottom row first, rows padded to four bytes. Transparent pixels become black, the
// colour key of the engine's texture loads.
inline bool WriteBmp(const std::string& path, const Image& image) {
  const int rowBytes = (image.w * 3 + 3) / 4 * 4;
  const int32_t pixelBytes = rowBytes * image.h;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutI32(out, 54 + pixelBytes);
  PutI32(out, 0);
  PutI32(out, 54);
  PutI32(out, 40);
  PutI32(out, image.w);
  PutI32(out, image.h);
  PutU16(out, 1);
  PutU16(out, 24);
  PutI32(out, 0);  // uncompressed
  PutI32(out, pixelBytes);
  PutI32(out, 2835);
  PutI32(out, 2835);
  PutI32(out, 0);
  PutI32(out, 0);
  for (int y = image.h - 1; y >= 0; --y) {
    for (int x = 0; x < image.w; ++x) {
      const uint8_t* p = &image.bgra[(static_cast<size_t>(y) * image.w + x) * 4];
      bool opaque = p[3] != 0;
      for (int c = 0; c < 3; ++c) out.push_back(opaque ? p[c] : 0);
    }
    for (int pad = image.w * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return WriteBytes(path, out);
}

// 8-bit RGBA PNG.
inline bool WritePng(const std::string& path, const Image& image) {
  std::vector<uint32_t> argb;
  for (size_t i = 0; i < image.bgra.size(); i += 4)
    argb.push_back(uint32_t{image.bgra[i + 3]} << 24 | uint32_t{image.bgra[i + 2]} << 16 | uint32_t{image.bgra[i + 1]} << 8 |
                   image.bgra[i]);
  return WriteBytes(path, MakePngRgba(static_cast<uint32_t>(image.w), static_cast<uint32_t>(image.h), argb));
}

}  // namespace demo
