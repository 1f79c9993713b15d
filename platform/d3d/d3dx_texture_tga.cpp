// TGA files: true colour (15, 16, 24 and 32-bit), grey (8-bit) and colour-mapped (8-bit indices),
// raw or run-length encoded, with the origin and direction bits of the descriptor. TGA has no
// signature, so a file is taken as TGA only when its header is consistent.
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/byte_cursor.h"

namespace {

struct TgaHeader {
  uint8_t idLength, colourMapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
  bool rle() const { return imageType >= 9; }
  uint8_t kind() const { return imageType & 7; }  // 1 colour-mapped, 2 true colour, 3 grey
  uint8_t alphaBits() const { return descriptor & 15; }
};

TgaHeader ReadHeader(ByteCursor& in) {
  TgaHeader h;
  h.idLength = in.U8();
  h.colourMapType = in.U8();
  h.imageType = in.U8();
  h.mapFirst = in.U16();
  h.mapLength = in.U16();
  h.mapEntryBits = in.U8();
  in.U16();  // origin x, y
  in.U16();
  h.width = in.U16();
  h.height = in.U16();
  h.pixelBits = in.U8();
  h.descriptor = in.U8();
  return h;
}

bool ValidEntryBits(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool Consistent(const TgaHeader& h) {
  if (h.colourMapType > 1 || (h.descriptor & 0xC0)) return false;
  if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10 &&
      h.imageType != 11)
    return false;
  if (h.width == 0 || h.height == 0) return false;
  if (h.colourMapType == 1 && !ValidEntryBits(h.mapEntryBits)) return false;
  switch (h.kind()) {
    case 1: return h.colourMapType == 1 && h.pixelBits == 8 && h.mapLength > 0;
    case 2: return ValidEntryBits(h.pixelBits);
    default: return h.pixelBits == 8;
  }
}

// One stored value (index, grey level or colour) of bits 8, 15, 16, 24 or 32 as B, G, R, A.
void ToBgra(const uint8_t* s, uint8_t bits, bool keepAlpha, uint8_t* px) {
  switch (bits) {
    case 8: px[0] = px[1] = px[2] = s[0]; px[3] = 255; break;
    case 15:
    case 16: {
      uint32_t v = static_cast<uint32_t>(s[0] | (s[1] << 8));
      px[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
      px[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
      px[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
      px[3] = (keepAlpha && bits == 16) ? ((v & 0x8000) ? 255 : 0) : 255;
      break;
    }
    case 24: px[0] = s[0]; px[1] = s[1]; px[2] = s[2]; px[3] = 255; break;
    default: px[0] = s[0]; px[1] = s[1]; px[2] = s[2]; px[3] = keepAlpha ? s[3] : 255; break;
  }
}

D3DFORMAT SourceFormat(const TgaHeader& h) {
  switch (h.kind()) {
    case 1: return D3DFMT_P8;
    case 3: return D3DFMT_L8;
    default:
      if (h.pixelBits == 24) return D3DFMT_R8G8B8;
      if (h.pixelBits == 32) return h.alphaBits() ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
      return (h.pixelBits == 16 && h.alphaBits()) ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  }
}

}  // namespace

bool LooksLikeTga(const uint8_t* data, size_t size) {
  if (size < 18) return false;
  ByteCursor in(data, size);
  return Consistent(ReadHeader(in));
}

HRESULT DecodeTga(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  ByteCursor in(data, size);
  TgaHeader h = ReadHeader(in);
  if (!in.ok() || !Consistent(h)) return D3DXERR_INVALIDDATA;
  out->info.Width = h.width;
  out->info.Height = h.height;
  out->info.Depth = 1;
  out->info.MipLevels = 1;
  out->info.Format = SourceFormat(h);
  out->info.ResourceType = D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = D3DXIFF_TGA;
  if (depth == DecodeDepth::InfoOnly) return D3D_OK;

  in.Skip(h.idLength);
  std::vector<uint8_t> map;  // colour map as B, G, R, A
  if (h.colourMapType == 1) {
    uint32_t entryBytes = (h.mapEntryBits + 7u) / 8;
    const uint8_t* entries = in.Take(static_cast<size_t>(h.mapLength) * entryBytes);
    if (!entries) return D3DXERR_INVALIDDATA;
    map.resize(static_cast<size_t>(h.mapLength) * 4);
    for (uint32_t i = 0; i < h.mapLength; ++i) ToBgra(entries + i * entryBytes, h.mapEntryBits, true, &map[i * 4]);
  }

  const uint32_t bytesPerPixel = (h.pixelBits + 7u) / 8;
  const size_t count = static_cast<size_t>(h.width) * h.height;
  const bool keepAlpha = h.alphaBits() != 0;
  // Refuse what the bytes left cannot hold before allocating: raw data is count pixels, and a run
  // packet of 1 + bytesPerPixel bytes yields at most 128.
  uint64_t reachable = h.rle() ? uint64_t{in.left()} * 128 : in.left() / bytesPerPixel;
  if (!ImageSizeAcceptable(h.width, h.height) || count > reachable) return D3DXERR_INVALIDDATA;
  std::vector<uint8_t> linear(count * 4, 0);  // in file order
  auto store = [&](size_t i, const uint8_t* s) {
    uint8_t* px = &linear[i * 4];
    if (h.kind() == 1) {
      uint32_t index = s[0];
      if (index >= h.mapFirst && index - h.mapFirst < h.mapLength) {
        std::memcpy(px, &map[(index - h.mapFirst) * 4], 4);
      } else {
        px[0] = px[1] = px[2] = 0;
        px[3] = 255;
      }
    } else {
      ToBgra(s, h.pixelBits, keepAlpha, px);
    }
  };
  if (!h.rle()) {
    const uint8_t* src = in.Take(count * bytesPerPixel);
    if (!src) return D3DXERR_INVALIDDATA;
    for (size_t i = 0; i < count; ++i) store(i, src + i * bytesPerPixel);
  } else {
    // Packets may run across rows; a packet longer than what is left is cut at the image's end.
    size_t i = 0;
    while (i < count) {
      uint8_t packet = in.U8();
      size_t length = (packet & 0x7F) + 1u;
      if (packet & 0x80) {
        const uint8_t* s = in.Take(bytesPerPixel);
        if (!s) return D3DXERR_INVALIDDATA;
        for (size_t k = 0; k < length && i < count; ++k) store(i++, s);
      } else {
        const uint8_t* s = in.Take(length * bytesPerPixel);
        if (!s) return D3DXERR_INVALIDDATA;
        for (size_t k = 0; k < length && i < count; ++k) store(i++, s + k * bytesPerPixel);
      }
    }
  }

  // Rows are stored from the bottom unless descriptor bit 5 says top; bit 4 stores columns right to left.
  bool topDown = (h.descriptor & 0x20) != 0, rightToLeft = (h.descriptor & 0x10) != 0;
  out->pixels.resize(count * 4);
  for (uint32_t y = 0; y < h.height; ++y) {
    uint32_t row = topDown ? y : h.height - 1u - y;
    for (uint32_t x = 0; x < h.width; ++x) {
      uint32_t column = rightToLeft ? h.width - 1u - x : x;
      std::memcpy(&out->pixels[(static_cast<size_t>(row) * h.width + column) * 4],
                  &linear[(static_cast<size_t>(y) * h.width + x) * 4], 4);
    }
  }
  return D3D_OK;
}
