// Textures of the work: the default texture, the toon ramp and every image the content names.
#pragma once
#include "platform/d3d/d3dx_texture.h"

struct IDirect3DTexture9;
typedef D3DXIMAGE_INFO ImageInfo;

void LoadDefaultTexture();  // "System\tex_null.bmp" of the data folder; always allocates the index array
void LoadToonRamp();
// Loads an image file into the slot (released first; null when nothing could be made) and fills info.
void LoadTexture(IDirect3DTexture9** slot, const char* path, ImageInfo* info);
