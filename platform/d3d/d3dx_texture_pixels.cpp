// Pixel work on decoded images: the colour key, resizing with the D3DX filters, and conversion to
// and from the texture formats of the device.
#include <cmath>
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"

namespace {

// One source index and its weight, for one destination index along one axis.
struct Tap {
  uint32_t index;
  float weight;
};

// Filter taps for every destination index: bilinear where the image grows (and for LINEAR always),
// the covered source area where it shrinks.
std::vector<std::vector<Tap>> AxisTaps(uint32_t from, uint32_t to, bool area) {
  std::vector<std::vector<Tap>> taps(to);
  const double scale = static_cast<double>(from) / to;
  for (uint32_t d = 0; d < to; ++d) {
    std::vector<Tap>& list = taps[d];
    if (area && from > to) {
      double begin = d * scale, end = (d + 1) * scale;
      for (uint32_t s = static_cast<uint32_t>(begin); s < from && s < end; ++s) {
        double covered = std::fmin(end, s + 1.0) - std::fmax(begin, static_cast<double>(s));
        if (covered > 0) list.push_back({s, static_cast<float>(covered / scale)});
      }
    } else {
      double centre = (d + 0.5) * scale - 0.5;
      if (centre < 0) centre = 0;
      uint32_t s0 = static_cast<uint32_t>(centre);
      if (s0 >= from) s0 = from - 1;
      uint32_t s1 = s0 + 1 < from ? s0 + 1 : s0;
      float t = static_cast<float>(centre - s0);
      list.push_back({s0, 1.0f - t});
      if (t > 0) list.push_back({s1, t});  // at the last pixel s1 is s0: the weights still add to 1
    }
  }
  return taps;
}

uint8_t ToByte(float v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

uint32_t Scale(uint8_t v, uint32_t max) { return (v * max + 127) / 255; }
uint8_t Unscale(uint32_t v, uint32_t max) { return static_cast<uint8_t>((v * 255 + max / 2) / max); }

uint16_t FloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  uint32_t sign = (bits >> 16) & 0x8000;
  int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent <= 0) return static_cast<uint16_t>(sign);  // our values are 0 or at least 1/255
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  return static_cast<uint16_t>(sign | (exponent << 10) | ((mantissa + 0x1000) >> 13));
}

}  // namespace

void ApplyColourKey(std::vector<uint8_t>* bgra, D3DCOLOR key) {
  if (key == 0) return;
  for (size_t i = 0; i + 4 <= bgra->size(); i += 4) {
    uint8_t* p = &(*bgra)[i];
    D3DCOLOR argb = (static_cast<D3DCOLOR>(p[3]) << 24) | (static_cast<D3DCOLOR>(p[2]) << 16) |
                    (static_cast<D3DCOLOR>(p[1]) << 8) | p[0];
    if (argb == key) std::memset(p, 0, 4);
  }
}

std::vector<uint8_t> ResizeImage(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                                 DWORD filter) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0);
  if (sw == dw && sh == dh) {
    std::memcpy(out.data(), src, out.size());
    return out;
  }
  DWORD kind = filter & 0xFF;
  if (filter == D3DX_DEFAULT || kind == 0 || kind > D3DX_FILTER_BOX) kind = D3DX_FILTER_BOX;
  if (kind == D3DX_FILTER_NONE) {
    // No scaling: the image at the top left, transparent black beyond it.
    for (uint32_t y = 0; y < dh && y < sh; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * dw * 4], src + static_cast<size_t>(y) * sw * 4,
                  static_cast<size_t>(dw < sw ? dw : sw) * 4);
    return out;
  }
  if (kind == D3DX_FILTER_POINT) {
    // The source pixel under each destination pixel's centre.
    std::vector<uint32_t> columns(dw);
    for (uint32_t x = 0; x < dw; ++x) columns[x] = static_cast<uint32_t>((uint64_t{2} * x + 1) * sw / (uint64_t{2} * dw));
    for (uint32_t y = 0; y < dh; ++y) {
      uint32_t sy = static_cast<uint32_t>((uint64_t{2} * y + 1) * sh / (uint64_t{2} * dh));
      const uint8_t* row = src + static_cast<size_t>(sy) * sw * 4;
      uint8_t* target = &out[static_cast<size_t>(y) * dw * 4];
      for (uint32_t x = 0; x < dw; ++x) std::memcpy(target + x * 4, row + columns[x] * 4, 4);
    }
    return out;
  }
  // Separable: rows to the new width, then columns to the new height.
  bool area = kind != D3DX_FILTER_LINEAR;
  std::vector<std::vector<Tap>> across = AxisTaps(sw, dw, area), down = AxisTaps(sh, dh, area);
  std::vector<float> wide(static_cast<size_t>(dw) * sh * 4, 0.0f);
  for (uint32_t y = 0; y < sh; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * sw * 4;
    float* target = &wide[static_cast<size_t>(y) * dw * 4];
    for (uint32_t x = 0; x < dw; ++x)
      for (const Tap& t : across[x])
        for (int c = 0; c < 4; ++c) target[x * 4 + c] += t.weight * row[t.index * 4 + c];
  }
  for (uint32_t y = 0; y < dh; ++y) {
    uint8_t* target = &out[static_cast<size_t>(y) * dw * 4];
    for (uint32_t x = 0; x < dw; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& t : down[y])
        for (int c = 0; c < 4; ++c) sum[c] += t.weight * wide[(static_cast<size_t>(t.index) * dw + x) * 4 + c];
      for (int c = 0; c < 4; ++c) target[x * 4 + c] = ToByte(sum[c]);
    }
  }
  return out;
}

bool CanWriteFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: case D3DFMT_R32F:
    case D3DFMT_R16F: case D3DFMT_A16B16G16R16F: case D3DFMT_A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

bool FormatHasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8: case D3DFMT_A8R3G3B2:
    case D3DFMT_A2B10G10R10: case D3DFMT_A8B8G8R8: case D3DFMT_A2R10G10B10: case D3DFMT_A16B16G16R16:
    case D3DFMT_A8P8: case D3DFMT_A8L8: case D3DFMT_A4L4: case D3DFMT_A16B16G16R16F: case D3DFMT_A32B32G32R32F:
    case D3DFMT_DXT1: case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

bool WritePixels(const uint8_t* bgra, uint32_t width, uint32_t height, D3DFORMAT format, uint8_t* rows, int pitch) {
  if (!CanWriteFormat(format)) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = bgra + static_cast<size_t>(y) * width * 4;
    uint8_t* d = rows + static_cast<ptrdiff_t>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x, s += 4) {
      uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
      uint16_t word = 0;
      switch (format) {
        case D3DFMT_A8R8G8B8: std::memcpy(d + x * 4, s, 4); continue;
        case D3DFMT_X8R8G8B8: d[x * 4] = b; d[x * 4 + 1] = g; d[x * 4 + 2] = r; d[x * 4 + 3] = 255; continue;
        case D3DFMT_R5G6B5: word = static_cast<uint16_t>(Scale(r, 31) << 11 | Scale(g, 63) << 5 | Scale(b, 31)); break;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5:
          word = static_cast<uint16_t>((format == D3DFMT_X1R5G5B5 || a >= 128 ? 0x8000 : 0) | Scale(r, 31) << 10 |
                                       Scale(g, 31) << 5 | Scale(b, 31));
          break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          word = static_cast<uint16_t>((format == D3DFMT_X4R4G4B4 ? 15 : Scale(a, 15)) << 12 | Scale(r, 15) << 8 |
                                       Scale(g, 15) << 4 | Scale(b, 15));
          break;
        case D3DFMT_R32F: {
          float v = r / 255.0f;
          std::memcpy(d + x * 4, &v, 4);
          continue;
        }
        case D3DFMT_A32B32G32R32F: {
          float v[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
          std::memcpy(d + x * 16, v, 16);
          continue;
        }
        case D3DFMT_R16F: word = FloatToHalf(r / 255.0f); break;
        case D3DFMT_A16B16G16R16F: {
          uint16_t v[4] = {FloatToHalf(r / 255.0f), FloatToHalf(g / 255.0f), FloatToHalf(b / 255.0f),
                           FloatToHalf(a / 255.0f)};
          std::memcpy(d + x * 8, v, 8);
          continue;
        }
        default: return false;
      }
      d[x * 2] = static_cast<uint8_t>(word);
      d[x * 2 + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
  return true;
}

bool ReadPixels(const uint8_t* rows, int pitch, uint32_t width, uint32_t height, D3DFORMAT format,
                std::vector<uint8_t>* bgra) {
  if (format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5) {
    // Block rows are contiguous at the locked pitch.
    size_t bytes = static_cast<size_t>(pitch) * ((height + 3) / 4);
    return DecodeDxtLevel(format, rows, bytes, width, height, bgra);
  }
  bgra->assign(static_cast<size_t>(width) * height * 4, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = rows + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* d = &(*bgra)[static_cast<size_t>(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x, d += 4) {
      uint32_t w = 0;
      switch (format) {
        case D3DFMT_A8R8G8B8: std::memcpy(d, s + x * 4, 4); continue;
        case D3DFMT_X8R8G8B8: std::memcpy(d, s + x * 4, 3); d[3] = 255; continue;
        case D3DFMT_R5G6B5:
          w = static_cast<uint32_t>(s[x * 2] | (s[x * 2 + 1] << 8));
          d[0] = Unscale(w & 31, 31); d[1] = Unscale((w >> 5) & 63, 63); d[2] = Unscale(w >> 11, 31); d[3] = 255;
          continue;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5:
          w = static_cast<uint32_t>(s[x * 2] | (s[x * 2 + 1] << 8));
          d[0] = Unscale(w & 31, 31); d[1] = Unscale((w >> 5) & 31, 31); d[2] = Unscale((w >> 10) & 31, 31);
          d[3] = (format == D3DFMT_X1R5G5B5 || (w & 0x8000)) ? 255 : 0;
          continue;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          w = static_cast<uint32_t>(s[x * 2] | (s[x * 2 + 1] << 8));
          d[0] = Unscale(w & 15, 15); d[1] = Unscale((w >> 4) & 15, 15); d[2] = Unscale((w >> 8) & 15, 15);
          d[3] = format == D3DFMT_X4R4G4B4 ? 255 : Unscale(w >> 12, 15);
          continue;
        default:
          return false;
      }
    }
  }
  return true;
}
