// Textures of the work: the default texture, the toon ramp and every image the content names.
#pragma once
#include "platform/d3d/d3dx_texture.h"

struct IDirect3DTexture9;

typedef D3DXIMAGE_INFO ImageInfo;

void LoadDefaultTexture();  // "System\tex_null.bmp" of the data folder; always allocates the index array
void LoadToonRamp();
// Releases what the slot holds and loads the image at path; the slot stays null when nothing was made.
void LoadTexture(IDirect3DTexture9** slot, const char* path, ImageInfo* info);
