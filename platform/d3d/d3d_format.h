// Surface formats: byte sizes of levels and how each maps onto an OpenGL texture format.
#pragma once
#include <epoxy/gl.h>
#include "platform/d3d/d3d9_types.h"

enum class FormatSwizzle { None, AlphaOne, RedOnly };  // RedOnly: G = B = A = 1, as Direct3D 9 samples R32F

struct FormatInfo {
  D3DFORMAT format;
  UINT bytesPerPixel;   // 0 for block-compressed formats
  UINT blockBytes;      // bytes of one 4x4 block (DXT), else 0
  GLenum internalFormat, glFormat, glType;
  bool depth, stencil;
  FormatSwizzle swizzle;
};

const FormatInfo* FindFormat(D3DFORMAT format);  // null for formats this layer cannot hold
bool IsDepthFormat(D3DFORMAT format);
UINT FormatPitch(D3DFORMAT format, UINT width);                // bytes of one row (of blocks)
UINT FormatRows(D3DFORMAT format, UINT height);                // rows (of blocks) in a level
UINT FormatLevelBytes(D3DFORMAT format, UINT width, UINT height);
UINT FullMipCount(UINT width, UINT height);                    // levels down to 1 x 1
