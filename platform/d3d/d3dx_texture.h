// What the image loader reports about a file it made a texture from.
#pragma once
#include "platform/d3d/d3d9_types.h"

struct D3DXIMAGE_INFO {
  UINT Width, Height, Depth, MipLevels;  // the image in the file, whatever size the texture got
  D3DFORMAT Format;                       // the file's own pixel format
  D3DRESOURCETYPE ResourceType;
  DWORD ImageFileFormat;
};
