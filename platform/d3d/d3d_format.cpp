/*
 * Answers size and mapping questions about Direct3D surface formats from one constant table. The
 * byte-size queries look their format up with FindFormat and compute with that row's numbers,
 * counting in 4x4 blocks for compressed formats and in pixels otherwise. FormatLevelBytes
 * multiplies pitch by rows, so both must keep to the same unit. Nothing here changes at run time,
 * so the calls need no order and no GL context.
 */
#include "platform/d3d/d3d_format.h"

namespace {

// D3DCOLOR-style formats are little-endian words with A or X in the top bits, so in memory the bytes
// run B, G, R, A: GL_BGRA with the reversed packed types reads them unchanged.
const FormatInfo kFormats[] = {
  {D3DFMT_A8R8G8B8, 4, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, false, FormatSwizzle::None},
  {D3DFMT_X8R8G8B8, 4, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, false, FormatSwizzle::AlphaOne},
  {D3DFMT_R5G6B5, 2, 0, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, false, FormatSwizzle::None},
  {D3DFMT_A1R5G5B5, 2, 0, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false, FormatSwizzle::None},
  {D3DFMT_X1R5G5B5, 2, 0, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false, FormatSwizzle::AlphaOne},
  {D3DFMT_A4R4G4B4, 2, 0, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false, FormatSwizzle::None},
  {D3DFMT_X4R4G4B4, 2, 0, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false, FormatSwizzle::AlphaOne},
  {D3DFMT_R32F, 4, 0, GL_R32F, GL_RED, GL_FLOAT, false, false, FormatSwizzle::RedOnly},
  {D3DFMT_R16F, 2, 0, GL_R16F, GL_RED, GL_HALF_FLOAT, false, false, FormatSwizzle::RedOnly},
  {D3DFMT_A16B16G16R16F, 8, 0, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, false, FormatSwizzle::None},
  {D3DFMT_A32B32G32R32F, 16, 0, GL_RGBA32F, GL_RGBA, GL_FLOAT, false, false, FormatSwizzle::None},
  {D3DFMT_DXT1, 0, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false, false, FormatSwizzle::None},
  {D3DFMT_DXT3, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false, false, FormatSwizzle::None},
  {D3DFMT_DXT5, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false, false, FormatSwizzle::None},
  {D3DFMT_D16, 2, 0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, true, false, FormatSwizzle::None},
  {D3DFMT_D16_LOCKABLE, 2, 0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, true, false, FormatSwizzle::None},
  {D3DFMT_D24X8, 4, 0, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, true, false, FormatSwizzle::None},
  {D3DFMT_D24S8, 4, 0, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true, true, FormatSwizzle::None},
  {D3DFMT_D32, 4, 0, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, true, false, FormatSwizzle::None},
};

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
  // The result points into the constant table, so callers may keep it and must not free it.
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return &info;
  return nullptr;
}

bool IsDepthFormat(D3DFORMAT format) {
  const FormatInfo* info = FindFormat(format);
  return info && info->depth;
}

UINT FormatPitch(D3DFORMAT format, UINT width) {
  const FormatInfo* info = FindFormat(format);
  // An unlisted format has pitch 0, which also makes its FormatLevelBytes 0.
  if (!info) return 0;
  // A partly covered block still takes its full bytes: DXT1 at width 10 gives (10 + 3) / 4 = 3
  // blocks of 8 bytes, 24 in all.
  if (info->blockBytes) return ((width + 3) / 4) * info->blockBytes;
  return width * info->bytesPerPixel;
}

UINT FormatRows(D3DFORMAT format, UINT height) {
  const FormatInfo* info = FindFormat(format);
  // Rounded up as in FormatPitch: a 10 x 10 DXT1 level has 3 block rows of 24 bytes, 72 in all.
  if (info && info->blockBytes) return (height + 3) / 4;
  return height;
}

UINT FormatLevelBytes(D3DFORMAT format, UINT width, UINT height) {
  return FormatPitch(format, width) * FormatRows(format, height);
}

UINT FullMipCount(UINT width, UINT height) {
  UINT levels = 1;
  // The longer side decides and the shorter one waits at 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1,
  // so 4 levels. A zero side counts as 1.
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}
