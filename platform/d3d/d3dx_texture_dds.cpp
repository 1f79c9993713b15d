// DDS files: 2D textures in DXT1/2/3/4/5 (kept as blocks with the file's mip levels) or in the
// uncompressed RGB, luminance and alpha layouts (decoded from level 0). Cube and volume files are
// reported by the image information but not made into textures. Also the DXT block decoder.
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/byte_cursor.h"

namespace {

// Turns the bytes of a DDS file into a DecodedImage. DecodeDds walks the fixed 128-byte header,
// has MaskFormat settle the format, fills the image information and stops there when no pixels are
// wanted. The payload then goes one of two ways: DXT levels are cut out by LevelBytes and stored
// or passed to DecodeDxtLevel, while plain pixels are rebuilt channel by channel through
// MaskValue. DecodeDxtLevel does not depend on the header code and can be called on its own with a
// level's blocks.
enum : uint32_t {
  kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCc = 0x4, kDdpfRgb = 0x40, kDdpfLuminance = 0x20000,
  kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000,
};

struct DdsPixelFormat {
  uint32_t flags, fourCc, bits, r, g, b, a;
};

uint32_t BlockBytes(D3DFORMAT f) { return f == D3DFMT_DXT1 ? 8 : 16; }
bool IsDxt(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// A FourCC is tested first and overrides the masks; the enum values of the DXT formats are their
// FourCC codes, so the cast is enough. Otherwise bit count and masks must match a supported layout
// exactly, or the result is D3DFMT_UNKNOWN and DecodeDds refuses the file.
D3DFORMAT MaskFormat(const DdsPixelFormat& p) {
  // The alpha mask counts only when a flag announces it, so a 32-bit file with a leftover mask but
  // no alpha flag becomes X8R8G8B8.
  uint32_t a = (p.flags & (kDdpfAlphaPixels | kDdpfAlpha)) ? p.a : 0;
  if (p.flags & kDdpfFourCc) {
    D3DFORMAT f = static_cast<D3DFORMAT>(p.fourCc);
    return IsDxt(f) ? f : D3DFMT_UNKNOWN;
  }
  if ((p.flags & kDdpfAlpha) && !(p.flags & (kDdpfRgb | kDdpfLuminance)))
    return p.bits == 8 && a == 0xFF ? D3DFMT_A8 : D3DFMT_UNKNOWN;
  if (p.flags & kDdpfLuminance) {
    if (p.bits == 8 && p.r == 0xFF) return D3DFMT_L8;
    if (p.bits == 16 && p.r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
    return D3DFMT_UNKNOWN;
  }
  if (!(p.flags & kDdpfRgb)) return D3DFMT_UNKNOWN;
  struct Known { uint32_t bits, r, g, b, a; D3DFORMAT format; };
  static const Known kKnown[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8}, {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
      {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, D3DFMT_A8B8G8R8}, {32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_X8B8G8R8},
      {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},            {16, 0xF800, 0x07E0, 0x001F, 0, D3DFMT_R5G6B5},
      {16, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},     {16, 0x7C00, 0x03E0, 0x001F, 0, D3DFMT_X1R5G5B5},
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},     {16, 0x0F00, 0x00F0, 0x000F, 0, D3DFMT_X4R4G4B4},
  };
  for (const Known& k : kKnown)
    if (k.bits == p.bits && k.r == p.r && k.g == p.g && k.b == p.b && k.a == a) return k.format;
  return D3DFMT_UNKNOWN;
}

// Scales a masked channel to 0..255, rounding to nearest. With mask 0xF800 and pixel 0x8000 the
// shift is 11, the value 16 and max 31: (16 * 255 + 15) / 31 = 132. The zero mask must leave
// first, as the search for its lowest set bit would never end.
uint8_t MaskValue(uint32_t pixel, uint32_t mask, uint8_t absent) {
  if (!mask) return absent;
  uint32_t shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint64_t max = mask >> shift;
  return static_cast<uint8_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// DXT sizes round up to whole blocks, so a 5 x 5 DXT1 level takes 2 x 2 x 8 = 32 bytes and a 1 x 1
// level still takes 8. bitsPerPixel is ignored for DXT, which is why callers pass 0 there.
uint64_t LevelBytes(D3DFORMAT format, uint32_t bitsPerPixel, uint32_t w, uint32_t h) {
  if (IsDxt(format)) return uint64_t{(w + 3) / 4} * ((h + 3) / 4) * BlockBytes(format);
  return uint64_t{w} * h * (bitsPerPixel / 8);
}

// Copies each channel's top bits into the freed low bits so that full scale stays full: red 31
// gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
void Expand565(uint32_t v, int* rgb) {
  int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  rgb[0] = (r << 3) | (r >> 2);
  rgb[1] = (g << 2) | (g >> 4);
  rgb[2] = (b << 3) | (b >> 2);
}

// The colour half of a block: 16 pixels of B, G, R, A into block (4 x 4 x 4 bytes).
void DecodeColourBlock(const uint8_t* s, bool threeColourMode, uint8_t block[16][4]) {
  uint32_t c0 = s[0] | (s[1] << 8), c1 = s[2] | (s[3] << 8);
  int p[4][4];  // r, g, b, a
  Expand565(c0, p[0]);
  Expand565(c1, p[1]);
  p[0][3] = p[1][3] = p[2][3] = p[3][3] = 255;
  // In DXT1 the order of the two raw endpoints picks the palette: c0 > c1 means four opaque
  // colours, otherwise (equal included) three and a transparent one. The other formats use four
  // colours whatever the order. Red endpoints 255 and 0 give 170 and 85 in between.
  if (!threeColourMode || c0 > c1) {
    for (int c = 0; c < 3; ++c) {
      p[2][c] = (2 * p[0][c] + p[1][c]) / 3;
      p[3][c] = (p[0][c] + 2 * p[1][c]) / 3;
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      p[2][c] = (p[0][c] + p[1][c]) / 2;
      p[3][c] = 0;
    }
    p[3][3] = 0;  // transparent black
  }
  // The top byte is widened before the shift, since 128 or more would otherwise move into the sign
  // bit of an int.
  uint32_t indices = s[4] | (s[5] << 8) | (s[6] << 16) | (static_cast<uint32_t>(s[7]) << 24);
  for (int i = 0; i < 16; ++i) {
    // Two bits per pixel, row by row from the lowest: pixel 5 (second row, second column) uses
    // bits 10 and 11.
    const int* c = p[(indices >> (2 * i)) & 3];
    block[i][0] = static_cast<uint8_t>(c[2]);
    block[i][1] = static_cast<uint8_t>(c[1]);
    block[i][2] = static_cast<uint8_t>(c[0]);
    block[i][3] = static_cast<uint8_t>(c[3]);
  }
}

// Four bits per pixel, low nibble first; times 17 maps 0..15 onto 0..255 exactly, so 8 becomes
// 136.
void DecodeExplicitAlpha(const uint8_t* s, uint8_t block[16][4]) {
  for (int i = 0; i < 16; ++i) {
    int nibble = (s[i / 2] >> ((i & 1) * 4)) & 15;
    block[i][3] = static_cast<uint8_t>(nibble * 17);
  }
}

void DecodeInterpolatedAlpha(const uint8_t* s, uint8_t block[16][4]) {
  int a[8];
  a[0] = s[0];
  a[1] = s[1];
  // The order of the endpoints picks the ramp. 255 and 0 give six steps between them, the first (6
  // * 255 + 0) / 7 = 218; 0 and 255 give four steps, 51 to 204, with fixed 0 and 255 in the last
  // two slots.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are gathered
  // into one integer first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(s[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) block[i][3] = static_cast<uint8_t>(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

bool DecodeDxtLevel(D3DFORMAT format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    std::vector<uint8_t>* pixels) {
  // Refusing a short buffer here keeps the block loop inside `blocks`; `pixels` is untouched on
  // failure, and surplus bytes are ignored.
  if (!IsDxt(format) || LevelBytes(format, 0, width, height) > size) return false;
  pixels->assign(static_cast<size_t>(width) * height * 4, 0);
  const uint32_t blockBytes = BlockBytes(format);
  const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
  uint8_t block[16][4];
  for (uint32_t by = 0; by < down; ++by) {
    for (uint32_t bx = 0; bx < across; ++bx) {
      const uint8_t* s = blocks + (static_cast<size_t>(by) * across + bx) * blockBytes;
      if (format == D3DFMT_DXT1) {
        DecodeColourBlock(s, true, block);
      } else {
        // Alpha fills the first 8 bytes and colour the last 8. Colour must be decoded first
        // because it writes 255 into each alpha byte, which the alpha step then replaces.
        DecodeColourBlock(s + 8, false, block);
        if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) DecodeExplicitAlpha(s, block);
        else DecodeInterpolatedAlpha(s, block);
      }
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
        // Edge blocks hang over the image when a side is no multiple of 4: at width 5 the second
        // block gives just its first column.
        if (x < width && y < height) std::memcpy(&(*pixels)[(static_cast<size_t>(y) * width + x) * 4], block[i], 4);
      }
    }
  }
  return true;
}

HRESULT DecodeDds(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  ByteCursor in(data, size);
  in.Skip(4);  // "DDS "
  if (in.U32() != 124) return D3DXERR_INVALIDDATA;
  in.U32();  // flags
  uint32_t height = in.U32(), width = in.U32();
  in.U32();  // pitch or linear size
  uint32_t volumeDepth = in.U32(), mipCount = in.U32();
  in.Skip(44);
  if (in.U32() != 32) return D3DXERR_INVALIDDATA;
  DdsPixelFormat pf;
  pf.flags = in.U32();
  pf.fourCc = in.U32();
  pf.bits = in.U32();
  pf.r = in.U32();
  pf.g = in.U32();
  pf.b = in.U32();
  pf.a = in.U32();
  in.U32();  // caps
  uint32_t caps2 = in.U32();
  // Byte 128 is the 4-byte signature plus the 124-byte header, where the payload begins. The
  // cursor's state is checked here, before any header field is used for sizes.
  in.Seek(128);
  if (!in.ok() || !ImageSizeAcceptable(width, height)) return D3DXERR_INVALIDDATA;
  D3DFORMAT format = MaskFormat(pf);
  if (format == D3DFMT_UNKNOWN) return D3DXERR_INVALIDDATA;

  uint32_t fullChain = 1;
  // Counts levels down to 1 x 1, a side already at 1 staying there: 256 x 64 gives 9. A larger
  // declared count is cut to this.
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++fullChain;
  if (mipCount == 0) mipCount = 1;
  if (mipCount > fullChain) mipCount = fullChain;

  out->info.Width = width;
  out->info.Height = height;
  out->info.Depth = (caps2 & kCaps2Volume) && volumeDepth ? volumeDepth : 1;
  out->info.MipLevels = mipCount;
  out->info.Format = format;
  out->info.ResourceType = (caps2 & kCaps2Cubemap)  ? D3DRTYPE_CUBETEXTURE
                           : (caps2 & kCaps2Volume) ? D3DRTYPE_VOLUMETEXTURE
                                                    : D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = D3DXIFF_DDS;
  if (depth == DecodeDepth::InfoOnly) return D3D_OK;
  // The information is already filled in for cube and volume files, so asking for InfoOnly
  // succeeds where asking for pixels fails.
  if (out->info.ResourceType != D3DRTYPE_TEXTURE) return D3DXERR_INVALIDDATA;

  if (IsDxt(format)) {
    // Every declared level must be there; DXT2 and DXT4 (premultiplied) are decoded, not kept.
    std::vector<std::vector<uint8_t>> levels;
    uint32_t w = width, h = height;
    for (uint32_t level = 0; level < mipCount; ++level) {
      uint64_t bytes = LevelBytes(format, 0, w, h);
      // The 64-bit size is compared with what is left before it is narrowed to size_t. Levels lie
      // one after another, so each Take starts where the last ended.
      const uint8_t* s = bytes <= in.left() ? in.Take(static_cast<size_t>(bytes)) : nullptr;
      if (!s) return D3DXERR_INVALIDDATA;
      levels.emplace_back(s, s + bytes);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    // info.Format still names DXT2 or DXT4 afterwards, but blockLevels stays empty, so
    // compressed() is false and callers find level 0 in `pixels`.
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT4) {
      if (!DecodeDxtLevel(format, levels[0].data(), levels[0].size(), width, height, &out->pixels))
        return D3DXERR_INVALIDDATA;
    } else {
      out->blockLevels = std::move(levels);
    }
    return D3D_OK;
  }

  const uint32_t bytesPerPixel = pf.bits / 8;
  const uint8_t* src = in.Take(static_cast<size_t>(LevelBytes(format, pf.bits, width, height)));
  if (!src || bytesPerPixel == 0 || bytesPerPixel > 4) return D3DXERR_INVALIDDATA;
  const bool luminance = (pf.flags & kDdpfLuminance) != 0;
  const uint32_t alphaMask = (pf.flags & (kDdpfAlphaPixels | kDdpfAlpha)) ? pf.a : 0;
  const bool alphaOnly = format == D3DFMT_A8;
  out->pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    uint32_t v = 0;
    // Builds the pixel from its lowest byte up, the order the masks assume: bytes 00 F8 become
    // 0xF800, pure red in R5G6B5.
    for (uint32_t k = 0; k < bytesPerPixel; ++k) v |= static_cast<uint32_t>(src[i * bytesPerPixel + k]) << (8 * k);
    uint8_t* px = &out->pixels[i * 4];
    if (alphaOnly) {
      px[0] = px[1] = px[2] = 0;
    } else if (luminance) {
      px[0] = px[1] = px[2] = MaskValue(v, pf.r, 0);
    } else {
      px[0] = MaskValue(v, pf.b, 0);
      px[1] = MaskValue(v, pf.g, 0);
      px[2] = MaskValue(v, pf.r, 0);
    }
    px[3] = MaskValue(v, alphaMask, 255);
  }
  return D3D_OK;
}
