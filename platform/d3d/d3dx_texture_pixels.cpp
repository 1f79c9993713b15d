// Pixel work on decoded images: the colour key, resizing with the D3DX filters, and conversion to
// and from the texture formats of the device.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3d/d3dx_texture_image.h"

namespace {

// One source index and its weight, for one destination index along one axis.
struct Tap {
  // Column or row number in the source image; AxisTaps keeps it below the source length.
  uint32_t index;
  // The weights listed for one destination index add to 1 apart from float rounding, so a flat
  // colour keeps its value.
  float weight;
};

// Filter taps for every destination index: bilinear where the image grows (and for LINEAR always),
// the covered source area where it shrinks.
std::vector<std::vector<Tap>> AxisTaps(uint32_t from, uint32_t to, bool area) {
  // Called once for columns and once for rows, so each axis picks its own method: an image that
  // shrinks in width but grows in height can average across and interpolate down. The to lists are
  // in destination order.
  std::vector<std::vector<Tap>> taps(to);
  const double scale = static_cast<double>(from) / to;
  for (uint32_t d = 0; d < to; ++d) {
    std::vector<Tap>& list = taps[d];
    if (area && from > to) {
      // The destination pixel covers begin to end in source units, and each source pixel weighs by
      // its overlap. From 5 to 2 the scale is 2.5: index 0 covers 0 to 2.5 and takes pixels 0, 1
      // and 2 at 0.4, 0.4 and 0.2; index 1 takes pixels 2, 3 and 4 at 0.2, 0.4 and 0.4.
      double begin = d * scale, end = (d + 1) * scale;
      for (uint32_t s = static_cast<uint32_t>(begin); s < from && s < end; ++s) {
        double covered = std::fmin(end, s + 1.0) - std::fmax(begin, static_cast<double>(s));
        if (covered > 0) list.push_back({s, static_cast<float>(covered / scale)});
      }
    } else {
      // Pixel centres lie at half units, hence the two shifts by 0.5. From 2 to 4, index 1 gives
      // 1.5 x 0.5 - 0.5 = 0.25, so pixel 0 weighs 0.75 and pixel 1 weighs 0.25. Index 0 gives
      // -0.25, which is raised to 0 so that the edge pixel is repeated.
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

// Rounds to nearest after clamping. The clamp has to come first, because summed float weights can
// land slightly outside 0 to 255 and the cast would not saturate.
uint8_t ToByte(float v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

// Maps 0..255 to 0..max, rounded to nearest: 128 with max 31 gives (3968 + 127) / 255 = 16, where
// plain truncation would give 15.
uint32_t Scale(uint8_t v, uint32_t max) { return (v * max + 127) / 255; }
// The way back from 0..max to 0..255, also rounded: 16 with max 31 gives (4080 + 15) / 31 = 132,
// and Scale turns 132 into 16 again.
uint8_t Unscale(uint32_t v, uint32_t max) { return static_cast<uint8_t>((v * 255 + max / 2) / max); }

// Rebuilds the bits of a 32-bit float as a 16-bit one: the exponent bias goes from 127 to 15 and
// the mantissa from 23 bits to 10. For 1.0 the exponent becomes 15 and the mantissa stays 0, which
// gives 0x3C00.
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

// The pixels are contiguous, so the whole image is keyed as one long row.
void ApplyColourKey(std::vector<uint8_t>* bgra, D3DCOLOR key) {
  if (!bgra->empty()) KeyRow(bgra->data(), static_cast<uint32_t>(bgra->size() / 4), key);
}

// Keeps the low byte, which names the filter, and drops the flag bits above it. Default, zero and
// unknown values all become the box filter; D3DX_FILTER_NONE is a value of its own and passes
// through.
DWORD FilterKind(DWORD filter) {
  DWORD kind = filter & 0xFF;
  return filter == D3DX_DEFAULT || kind == 0 || kind > D3DX_FILTER_BOX ? D3DX_FILTER_BOX : kind;
}

// Source and result are tightly packed 4-byte pixels with no row padding. The channels are
// filtered independently, alpha like the others.
std::vector<uint8_t> ResizeImage(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                                 DWORD filter) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0);
  // Equal sizes are a plain copy whatever the filter, so no rounding can change a pixel.
  if (sw == dw && sh == dh) {
    std::memcpy(out.data(), src, out.size());
    return out;
  }
  DWORD kind = FilterKind(filter);
  if (kind == D3DX_FILTER_NONE) {
    // No scaling: the image at the top left, transparent black beyond it.
    for (uint32_t y = 0; y < dh && y < sh; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * dw * 4], src + static_cast<size_t>(y) * sw * 4,
                  static_cast<size_t>(dw < sw ? dw : sw) * 4);
    return out;
  }
  if (kind == D3DX_FILTER_POINT) {
    // The source pixel under each destination pixel's centre.
    std::vector<uint32_t> columns, rows;
    // The taps depend only on the sizes, so one column list serves every row.
    PointTaps(sw, dw, &columns);
    PointTaps(sh, dh, &rows);
    for (uint32_t y = 0; y < dh; ++y)
      GatherRow(src + static_cast<size_t>(rows[y]) * sw * 4, columns.data(), dw, 4, &out[static_cast<size_t>(y) * dw * 4]);
    return out;
  }
  // Separable: rows to the new width, then columns to the new height.
  bool area = kind != D3DX_FILTER_LINEAR;
  // Triangle and box are treated alike: both average the covered area when shrinking.
  std::vector<std::vector<Tap>> across = AxisTaps(sw, dw, area), down = AxisTaps(sh, dh, area);
  // The half-done image, dw wide and sh high, stays in float so that values are rounded once, at
  // the very end. It must start at zero because the loop below adds into it.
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
      // Here the tap index is a row of wide, whose rows are already dw pixels long.
      for (const Tap& t : down[y])
        for (int c = 0; c < 4; ++c) sum[c] += t.weight * wide[(static_cast<size_t>(t.index) * dw + x) * 4 + c];
      for (int c = 0; c < 4; ++c) target[x * 4 + c] = ToByte(sum[c]);
    }
  }
  return out;
}

// Asks the same table that WritePixels uses, so the answer cannot differ from what can be written.
bool CanWriteFormat(D3DFORMAT f) { return RowWriterFor(f) != nullptr; }

// Wider than the list of formats that RowWriterFor handles. DXT1 counts as having alpha because
// its blocks can hold transparent pixels.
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

namespace {

// One converter per texture format, each a plain loop over the row (B, G, R, A bytes in).
void PutWord(uint8_t* d, uint16_t word) {
  // Low byte first, as the 16-bit formats are laid out in memory, and with no alignment needed at
  // d.
  d[0] = static_cast<uint8_t>(word);
  d[1] = static_cast<uint8_t>(word >> 8);
}

void RowA8R8G8B8(const uint8_t* s, uint8_t* d, uint32_t n) { std::memcpy(d, s, static_cast<size_t>(n) * 4); }

// The unused byte is set to 255, not copied, so the source alpha does not leak into it.
void RowX8R8G8B8(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

// Red is in the top bits. B 0, G 128, R 255 becomes 31 << 11 | 32 << 5 | 0 = 0xFC00.
void RowR5G6B5(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 2)
    PutWord(d, static_cast<uint16_t>(Scale(s[2], 31) << 11 | Scale(s[1], 63) << 5 | Scale(s[0], 31)));
}

// Alpha has one bit: 127 and below clear it, 128 and above set it. Without kAlpha the bit is
// always set.
template <bool kAlpha>
void Row1555(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 2)
    PutWord(d, static_cast<uint16_t>((!kAlpha || s[3] >= 128 ? 0x8000 : 0) | Scale(s[2], 31) << 10 |
                                     Scale(s[1], 31) << 5 | Scale(s[0], 31)));
}

// Without kAlpha the top nibble is 15. With it, B 0, G 128, R 255, A 128 becomes 0x8F80.
template <bool kAlpha>
void Row4444(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 2)
    PutWord(d, static_cast<uint16_t>((kAlpha ? Scale(s[3], 15) : 15) << 12 | Scale(s[2], 15) << 8 |
                                     Scale(s[1], 15) << 4 | Scale(s[0], 15)));
}

// A one-channel format keeps red, byte 2 of the source pixel, scaled to 0..1.
void RowR32F(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 4) {
    float v = s[2] / 255.0f;
    std::memcpy(d, &v, 4);
  }
}

// The channels turn round here: memory order is R, G, B, A, while the source is B, G, R, A.
void RowA32B32G32R32F(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 16) {
    float v[4] = {s[2] / 255.0f, s[1] / 255.0f, s[0] / 255.0f, s[3] / 255.0f};
    std::memcpy(d, v, 16);
  }
}

void RowR16F(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 2) PutWord(d, FloatToHalf(s[2] / 255.0f));
}

void RowA16B16G16R16F(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4, d += 8) {
    uint16_t v[4] = {FloatToHalf(s[2] / 255.0f), FloatToHalf(s[1] / 255.0f), FloatToHalf(s[0] / 255.0f),
                     FloatToHalf(s[3] / 255.0f)};
    std::memcpy(d, v, 8);
  }
}

// T only supplies the pixel size. The copy goes through memcpy, so neither row has to be aligned
// for T.
template <class T>
void GatherAs(const uint8_t* src, const uint32_t* taps, uint32_t count, uint8_t* dst) {
  for (uint32_t x = 0; x < count; ++x) std::memcpy(dst + static_cast<size_t>(x) * sizeof(T), src + taps[x] * sizeof(T), sizeof(T));
}

}  // namespace

// Null marks a format that cannot be written; callers must test for it before calling the result.
RowWriter RowWriterFor(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: return RowA8R8G8B8;
    case D3DFMT_X8R8G8B8: return RowX8R8G8B8;
    case D3DFMT_R5G6B5: return RowR5G6B5;
    case D3DFMT_A1R5G5B5: return Row1555<true>;
    case D3DFMT_X1R5G5B5: return Row1555<false>;
    case D3DFMT_A4R4G4B4: return Row4444<true>;
    case D3DFMT_X4R4G4B4: return Row4444<false>;
    case D3DFMT_R32F: return RowR32F;
    case D3DFMT_R16F: return RowR16F;
    case D3DFMT_A16B16G16R16F: return RowA16B16G16R16F;
    case D3DFMT_A32B32G32R32F: return RowA32B32G32R32F;
    default: return nullptr;
  }
}

// The source is tightly packed while the target rows lie pitch bytes apart; bytes between the end
// of a row and the next are left alone. An unsupported format returns false before anything is
// written.
bool WritePixels(const uint8_t* bgra, uint32_t width, uint32_t height, D3DFORMAT format, uint8_t* rows, int pitch) {
  RowWriter write = RowWriterFor(format);
  if (!write) return false;
  for (uint32_t y = 0; y < height; ++y)
    write(bgra + static_cast<size_t>(y) * width * 4, rows + static_cast<ptrdiff_t>(y) * pitch, width);
  return true;
}

// Each tap is the source pixel under the destination pixel's centre, and is below from. The value
// to must not be 0, as it is part of the divisor. From 5 to 3: den is 6 and step 10, so q and r
// start at 0 and 5, and the taps come out as 0, 2, 4.
void PointTaps(uint32_t from, uint32_t to, std::vector<uint32_t>* taps) {
  taps->resize(to);
  // (2d + 1) x from / (2 to), stepped without a division per index.
  const uint64_t den = uint64_t{2} * to, step = uint64_t{2} * from;
  uint64_t q = from / den, r = from % den;
  const uint64_t stepQ = step / den, stepR = step % den;
  for (uint32_t d = 0; d < to; ++d) {
    (*taps)[d] = static_cast<uint32_t>(q);
    q += stepQ;
    r += stepR;
    // Both r and stepR are below den, so their sum is below twice den and one subtraction is
    // enough.
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

// Every second pixel from the second on: a point-filtered row of half the width.
void HalveRow4(const uint8_t* src, uint32_t count, uint8_t* dst) {
  // Here count is the number of pixels written; twice as many are read from src.
  uint32_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= count; x += 4) {
    // The float type is only a carrier for the bits; no arithmetic is done on them. Of the eight
    // pixels loaded, the shuffle keeps numbers 1, 3, 5 and 7.
    __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(src + x * 8));
    __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(src + x * 8 + 16));
    _mm_storeu_ps(reinterpret_cast<float*>(dst + x * 4), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; x < count; ++x) std::memcpy(dst + x * 4, src + (x * 2 + 1) * 4, 4);
}

// Four pixels to one store; the key compared on the way.
void GatherKeyRow4(const uint8_t* src, const uint32_t* taps, uint32_t count, D3DCOLOR key, uint8_t* dst) {
  uint32_t x = 0;
#if defined(__SSE2__)
  // Loads one pixel through memcpy, as src may be unaligned.
  auto pixel = [src](uint32_t tap) {
    int32_t v;
    std::memcpy(&v, src + static_cast<size_t>(tap) * 4, 4);
    return _mm_cvtsi32_si128(v);
  };
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  const __m128i keyed = key ? _mm_set1_epi32(-1) : _mm_setzero_si128();  // key 0 changes nothing
  for (; x + 4 <= count; x += 4) {
    const __m128i low = _mm_unpacklo_epi32(pixel(taps[x]), pixel(taps[x + 1]));
    const __m128i high = _mm_unpacklo_epi32(pixel(taps[x + 2]), pixel(taps[x + 3]));
    const __m128i v = _mm_unpacklo_epi64(low, high);
    // Lanes that equal the key become all ones in the mask, and andnot clears them to transparent
    // black; the other lanes pass unchanged.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(x) * 4),
                     _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(v, k), keyed), v));
  }
#endif
  // The last pixels, up to three after the SSE2 loop or the whole row without it, are gathered and
  // then keyed in place.
  GatherAs<uint32_t>(src, taps + x, count - x, dst + static_cast<size_t>(x) * 4);
  KeyRow(dst + static_cast<size_t>(x) * 4, count - x, key);
}

void GatherRow(const uint8_t* src, const uint32_t* taps, uint32_t count, uint32_t bytes, uint8_t* dst) {
  // Only the two end taps are looked at, so this relies on the even spacing of PointTaps. There,
  // first 1 and last 2 x count - 1 mean a source of 2 x count or 2 x count + 1 pixels, and both
  // give the taps 1, 3, 5 and so on. The test count >= 2 comes first so that an empty list is not
  // read.
  if (bytes == 4 && count >= 2 && taps[0] == 1 && taps[count - 1] == 2 * count - 1) return HalveRow4(src, count, dst);
  switch (bytes) {
    case 2: return GatherAs<uint16_t>(src, taps, count, dst);
    // Key 0 turns the comparison off and leaves a plain gather.
    case 4: return GatherKeyRow4(src, taps, count, 0, dst);
    case 8: return GatherAs<uint64_t>(src, taps, count, dst);
    default:
      for (uint32_t x = 0; x < count; ++x) std::memcpy(dst + static_cast<size_t>(x) * bytes, src + taps[x] * bytes, bytes);
  }
}

// Clears matching pixels in place to transparent black. All four bytes are compared, alpha
// included: key 0xFFFF00FF clears opaque magenta but leaves the same colour at alpha 128.
void KeyRow(uint8_t* row, uint32_t count, D3DCOLOR key) {
  // Zero means no colour key.
  if (key == 0) return;
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  for (; x + 4 <= count; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x * 4), _mm_andnot_si128(_mm_cmpeq_epi32(v, k), v));
  }
#endif
  for (; x < count; ++x) {
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    if (v == key) std::memset(row + x * 4, 0, 4);
  }
}

// Turns locked rows into tightly packed B, G, R, A. It covers fewer formats than WritePixels: the
// float formats can be written but not read back here, and give false.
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
      // In the switch below, continue belongs to the pixel loop, so each case ends its pixel and d
      // moves on by 4.
      uint32_t w = 0;
      switch (format) {
        case D3DFMT_A8R8G8B8: std::memcpy(d, s + x * 4, 4); continue;
        // The fourth stored byte has no meaning in this format, so alpha is set opaque.
        case D3DFMT_X8R8G8B8: std::memcpy(d, s + x * 4, 3); d[3] = 255; continue;
        case D3DFMT_R5G6B5:
          w = static_cast<uint32_t>(s[x * 2] | (s[x * 2 + 1] << 8));
          // 0xFC00 gives blue 0, green 32 widened to 130, and red 31 widened to 255.
          d[0] = Unscale(w & 31, 31); d[1] = Unscale((w >> 5) & 63, 63); d[2] = Unscale(w >> 11, 31); d[3] = 255;
          continue;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5:
          w = static_cast<uint32_t>(s[x * 2] | (s[x * 2 + 1] << 8));
          d[0] = Unscale(w & 31, 31); d[1] = Unscale((w >> 5) & 31, 31); d[2] = Unscale((w >> 10) & 31, 31);
          // The top bit counts only in the format with alpha; the X format is opaque whatever it
          // holds.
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
