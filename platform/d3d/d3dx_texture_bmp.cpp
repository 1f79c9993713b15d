// BMP files: the core (12-byte) and the 40- to 124-byte info headers; 1, 4 and 8-bit palette images
// (raw, RLE8 and RLE4), 16 and 32-bit with or without bit fields, 24-bit; bottom-up and top-down rows.
// Also the 24-bit writer used for saved surfaces.
#include <algorithm>
#include <cstring>

#include "platform/d3d/d3d_back_buffer_reads.h"
#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/byte_cursor.h"

namespace {

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

struct BmpHeader {
  int64_t width = 0, height = 0;  // height as stored: negative for top-down rows
  uint32_t bitCount = 0, compression = kBiRgb, coloursUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
  bool core = false;                 // 12-byte header: 3-byte palette entries
};

// One channel described by a bit mask, scaled to 0..255.
struct MaskChannel {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t pixel, uint8_t absent) const {
    if (!mask) return absent;
    uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

D3DFORMAT MaskFormat(uint32_t bits, const uint32_t* m) {
  if (bits == 16) {
    if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) return D3DFMT_R5G6B5;
    if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) return m[3] ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    if (m[0] == 0x0F00 && m[1] == 0x00F0 && m[2] == 0x000F) return m[3] ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
  }
  return m[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

bool ReadHeader(ByteCursor& in, BmpHeader* h) {
  in.Seek(14);
  uint32_t headerSize = in.U32();
  if (headerSize == 12) {
    h->core = true;
    h->width = in.U16();
    h->height = in.U16();
    in.U16();  // planes
    h->bitCount = in.U16();
  } else if (headerSize >= 40 && headerSize <= 124) {
    h->width = in.I32();
    h->height = in.I32();
    in.U16();
    h->bitCount = in.U16();
    h->compression = in.U32();
    in.Skip(12);  // image size, resolution
    h->coloursUsed = in.U32();
    in.U32();
    bool fields = h->compression == kBiBitfields || h->compression == kBiAlphaBitfields;
    // Masks sit inside the larger headers, or right after a 40-byte one.
    uint32_t maskCount = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : !fields ? 0 : h->compression == kBiAlphaBitfields ? 4 : 3;
    for (uint32_t i = 0; i < maskCount; ++i) h->masks[i] = in.U32();
    if (!fields) std::memset(h->masks, 0, sizeof h->masks);
    in.Seek(14 + static_cast<uint64_t>(headerSize) + (headerSize == 40 && fields ? maskCount * 4 : 0));
  } else {
    return false;
  }
  if (!in.ok() || h->width <= 0 || h->height == 0) return false;
  int64_t rows = h->height < 0 ? -h->height : h->height;
  if (!ImageSizeAcceptable(static_cast<uint64_t>(h->width), static_cast<uint64_t>(rows))) return false;
  switch (h->bitCount) {
    case 1: return h->compression == kBiRgb;
    case 4: return h->compression == kBiRgb || (h->compression == kBiRle4 && h->height > 0);
    case 8: return h->compression == kBiRgb || (h->compression == kBiRle8 && h->height > 0);
    case 16:
    case 32:
      if (h->compression == kBiRgb) return true;
      if (h->compression != kBiBitfields && h->compression != kBiAlphaBitfields) return false;
      return h->masks[0] || h->masks[1] || h->masks[2];
    case 24: return h->compression == kBiRgb;
    default: return false;
  }
}

// Palette entries as B, G, R, A (alpha 255); missing entries stay black.
void ReadPalette(ByteCursor& in, const BmpHeader& h, uint8_t palette[256][4]) {
  std::memset(palette, 0, 256 * 4);
  for (int i = 0; i < 256; ++i) palette[i][3] = 255;
  uint32_t count = h.coloursUsed ? h.coloursUsed : 1u << h.bitCount;
  if (count > (1u << h.bitCount)) count = 1u << h.bitCount;
  uint32_t entryBytes = h.core ? 3 : 4;
  for (uint32_t i = 0; i < count && in.left() >= entryBytes; ++i) {
    palette[i][0] = in.U8();
    palette[i][1] = in.U8();
    palette[i][2] = in.U8();
    if (!h.core) in.U8();
  }
}

// One stored row of width pixels into B, G, R, A; the switch is taken once a row.
void DecodeRawRow(const uint8_t* src, const BmpHeader& h, const uint8_t palette[256][4], uint32_t width,
                  const MaskChannel* channels, uint8_t* out) {
  const MaskChannel &r = channels[0], &g = channels[1], &b = channels[2], &a = channels[3];
  const bool fields = h.masks[0] || h.masks[1] || h.masks[2];
  switch (h.bitCount) {
    case 1:
      for (uint32_t x = 0; x < width; ++x) std::memcpy(out + x * 4, palette[(src[x >> 3] >> (7 - (x & 7))) & 1], 4);
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x) std::memcpy(out + x * 4, palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4);
      break;
    case 8:
      for (uint32_t x = 0; x < width; ++x) std::memcpy(out + x * 4, palette[src[x]], 4);
      break;
    case 24:
      for (uint32_t x = 0; x < width; ++x, src += 3, out += 4) {
        out[0] = src[0];
        out[1] = src[1];
        out[2] = src[2];
        out[3] = 255;
      }
      break;
    case 16:
      for (uint32_t x = 0; x < width; ++x, src += 2, out += 4) {
        uint32_t v = static_cast<uint32_t>(src[0] | (src[1] << 8));
        if (!fields) {  // 5-5-5
          out[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
          out[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
          out[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
          out[3] = 255;
        } else {
          out[0] = b.Get(v, 0); out[1] = g.Get(v, 0); out[2] = r.Get(v, 0); out[3] = a.Get(v, 255);
        }
      }
      break;
    case 32:
      for (uint32_t x = 0; x < width; ++x, src += 4, out += 4) {
        if (!fields) {
          out[0] = src[0]; out[1] = src[1]; out[2] = src[2]; out[3] = 255;
        } else {
          uint32_t v = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                       (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
          out[0] = b.Get(v, 0); out[1] = g.Get(v, 0); out[2] = r.Get(v, 0); out[3] = a.Get(v, 255);
        }
      }
      break;
  }
}

bool ReadRaw(ByteCursor& in, const BmpHeader& h, const uint8_t palette[256][4], DecodedImage* out) {
  uint32_t width = out->info.Width, height = out->info.Height;
  uint64_t stride = (static_cast<uint64_t>(width) * h.bitCount + 31) / 32 * 4;
  if (stride * height > in.left()) return false;
  const MaskChannel channels[4] = {MaskChannel(h.masks[0]), MaskChannel(h.masks[1]), MaskChannel(h.masks[2]),
                                   MaskChannel(h.masks[3])};
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t row = h.height > 0 ? height - 1 - y : y;
    const uint8_t* src = in.Take(static_cast<size_t>(stride));
    if (!src) return false;
    DecodeRawRow(src, h, palette, width, channels, out->Row(row));
    out->RowDone(row);
  }
  return in.ok();
}

void FillRow(uint8_t* row, uint32_t width, const uint8_t* bgra) {
  uint32_t v;
  std::memcpy(&v, bgra, 4);
  for (uint32_t x = 0; x < width; ++x) std::memcpy(row + x * 4, &v, 4);
}

// RLE8 and RLE4: runs and literal groups, with end-of-line, end-of-bitmap and delta escapes. Pixels
// that no code reaches keep palette entry 0; a stream that ends before its end-of-bitmap fails. The
// rows come bottom first, one at a time: a row is finished when the codes move past it.
bool ReadRle(ByteCursor& in, const BmpHeader& h, const uint8_t palette[256][4], DecodedImage* out) {
  const uint32_t width = out->info.Width, height = out->info.Height;
  const bool four = h.compression == kBiRle4;
  uint64_t x = 0, y = 0;  // y counts rows from the bottom
  uint8_t* row = out->Row(height - 1);
  FillRow(row, width, palette[0]);
  // Finishes row y and starts every row up to `to` (the rows between stay entry 0).
  auto advance = [&](uint64_t to) {
    for (; y < to && y < height; ++y) {
      out->RowDone(height - 1 - static_cast<uint32_t>(y));
      if (y + 1 < height) {
        row = out->Row(height - 2 - static_cast<uint32_t>(y));
        FillRow(row, width, palette[0]);
      }
    }
  };
  auto put = [&](uint32_t index) {
    if (x < width) std::memcpy(row + x * 4, palette[index], 4);
    ++x;
  };
  while (in.ok()) {
    uint8_t count = in.U8(), value = in.U8();
    if (!in.ok()) return false;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      advance(y + 1);
    } else if (value == 1) {
      advance(height);  // the rows not reached keep entry 0
      return true;
    } else if (value == 2) {
      x += in.U8();
      advance(y + in.U8());
    } else {
      uint32_t bytes = four ? (value + 1u) / 2 : value;
      const uint8_t* src = in.Take(bytes);
      if (!src) return false;
      for (uint32_t i = 0; i < value; ++i) put(four ? ((i & 1) ? src[i / 2] & 15 : src[i / 2] >> 4) : src[i]);
      if (bytes & 1) in.Skip(1);
    }
    if (y >= height) return true;  // past the last row: the end marker may be left out
  }
  return false;
}

uint8_t* PutU16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  return at + 2;
}
uint8_t* PutU32(uint8_t* at, uint32_t v) { return PutU16(PutU16(at, v & 0xFFFF), v >> 16); }

// One row of B, G, R, A pixels as B, G, R: four pixels at a time as three little-endian words.
void PackBgrRow(const uint8_t* src, uint8_t* out, uint32_t width) {
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4, src += 16, out += 12) {
    uint32_t p[4];
    std::memcpy(p, src, 16);
    const uint32_t w[3] = {(p[0] & 0xFFFFFFu) | p[1] << 24, (p[1] >> 8 & 0xFFFFu) | p[2] << 16,
                           (p[2] >> 16 & 0xFFu) | p[3] << 8};
    std::memcpy(out, w, 12);
  }
  for (; x < width; ++x, src += 4, out += 3) {
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
  }
}

uint32_t Bmp24Stride(uint32_t width) { return (width * 3 + 3) & ~3u; }

}  // namespace

// The file and info headers of a 24-bit bottom-up BMP: 54 bytes.
void PutBmp24Headers(uint8_t* at, uint32_t width, uint32_t height) {
  const uint32_t imageBytes = Bmp24Stride(width) * height;
  *at++ = 'B';
  *at++ = 'M';
  at = PutU32(at, 54 + imageBytes);
  at = PutU32(at, 0);
  at = PutU32(at, 54);
  at = PutU32(at, 40);
  at = PutU32(at, width);
  at = PutU32(at, height);
  at = PutU16(at, 1);
  at = PutU16(at, 24);
  at = PutU32(at, kBiRgb);
  at = PutU32(at, imageBytes);
  at = PutU32(at, 2835);  // 72 dots per inch
  at = PutU32(at, 2835);
  at = PutU32(at, 0);
  PutU32(at, 0);
}

namespace {

// File rows `first` to `first + count - 1` (counted from the bottom) with their padding.
void PutBmp24Rows(const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch, uint32_t first, uint32_t count,
                  uint8_t* at) {
  const uint32_t stride = Bmp24Stride(width);
  for (uint32_t row = first; row < first + count; ++row, at += stride) {
    PackBgrRow(bgra + (height - 1 - row) * pitch, at, width);
    for (uint32_t p = width * 3; p < stride; ++p) at[p] = 0;
  }
}

}  // namespace

HRESULT DecodeBmp(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  ByteCursor in(data, size);
  in.Skip(10);
  uint32_t pixelOffset = in.U32();
  BmpHeader h;
  if (!ReadHeader(in, &h)) return D3DXERR_INVALIDDATA;
  uint32_t height = static_cast<uint32_t>(h.height < 0 ? -h.height : h.height);
  out->info.Width = static_cast<uint32_t>(h.width);
  out->info.Height = height;
  out->info.Depth = 1;
  out->info.MipLevels = 1;
  out->info.Format = h.bitCount <= 8 ? D3DFMT_P8
                     : h.bitCount == 24 ? D3DFMT_R8G8B8
                     : (h.masks[0] || h.masks[1] || h.masks[2]) ? MaskFormat(h.bitCount, h.masks)
                     : h.bitCount == 16 ? D3DFMT_X1R5G5B5 : D3DFMT_X8R8G8B8;
  out->info.ResourceType = D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = D3DXIFF_BMP;
  if (pixelOffset < in.position() || pixelOffset >= size) return D3DXERR_INVALIDDATA;
  if (depth == DecodeDepth::InfoOnly) return D3D_OK;

  uint8_t palette[256][4];
  if (h.bitCount <= 8) ReadPalette(in, h, palette);
  in.Seek(pixelOffset);
  bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  uint64_t stride = (static_cast<uint64_t>(out->info.Width) * h.bitCount + 31) / 32 * 4;
  if (!rle && stride * height > in.left()) return D3DXERR_INVALIDDATA;  // before allocating
  out->BeginRows();
  bool ok = rle ? ReadRle(in, h, palette, out) : ReadRaw(in, h, palette, out);
  if (!ok) {
    out->Reset();
    return D3DXERR_INVALIDDATA;
  }
  return D3D_OK;
}

bool WriteBmp24(FILE* file, const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch) {
  if (pitch == 0) pitch = static_cast<size_t>(width) * 4;
  // Rows go out a block at a time: the whole file never stands in memory.
  constexpr size_t kBlockBytes = 256 * 1024;
  const uint32_t stride = Bmp24Stride(width);
  const uint32_t blockRows = std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / std::max<uint32_t>(stride, 1)));
  std::vector<uint8_t> block(54 + static_cast<size_t>(stride) * std::min(blockRows, height));
  PutBmp24Headers(block.data(), width, height);
  size_t filled = 54;
  for (uint32_t row = 0; row < height || filled > 0;) {
    const uint32_t count = std::min(blockRows, height - row);
    PutBmp24Rows(bgra, width, height, pitch, row, count, block.data() + filled);
    filled += static_cast<size_t>(stride) * count;
    row += count;
    if (std::fwrite(block.data(), 1, filled, file) != filled) return false;
    filled = 0;
  }
  return true;
}
