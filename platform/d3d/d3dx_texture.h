// Texture helpers in the D3DX shape: what an image file reports when it becomes a texture.
#pragma once
#include "platform/d3d/d3d9_types.h"

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  DWORD ImageFileFormat;
};
