// TextureLoader: every image file that becomes a texture. The extension decides the reader: the
// engine's raw "qzi" images and "psd" files are decoded here, every other file goes to D3DX with the
// engine's texture colour key. A slot is a texture pointer in its owner's record; a failed load
// leaves it null, which is how every caller recognises the failure. Safe on the loader thread too:
// each call works on its caller's slot and ImageInfo and keeps its texts in its own buffers.
#pragma once
#include <cstdint>

#include "platform/d3d/d3dx_texture.h"

struct PsdImage;

// Width, height, depth, mip levels, format, resource type and file format of a loaded image. The D3DX
// path fills all seven from the file; qzi and psd set only the image's own width and height.
using ImageInfo = D3DXIMAGE_INFO;

// The entry point used everywhere: a relative path resolves against the current folder.
bool LoadTexture(IDirect3DTexture9** slot, const char* path, ImageInfo* info);  // true when the slot holds a texture
// Releases the slot, zeroes info, then reads by the path's extension (any letter case). `folder` is
// not used. A null path does nothing.
bool LoadTextureByExtension(IDirect3DTexture9** slot, const char* folder, const char* path, ImageInfo* info);
void SetColourKey(int32_t r, int32_t g, int32_t b, int32_t a);  // the EngineSceneRecord's key; default opaque black

// A single-level texture from PSD planes, stretched to the rounded sides as qzi images are.
bool LoadPsdImageTexture(IDirect3DTexture9** slot, const PsdImage& image, ImageInfo* info);
// The image sizes the qzi and psd readers take: sides 1 to 16384, at most 2^26 pixels.
bool AcceptableImageSize(int64_t w, int64_t h);
// The side rounding of qzi and psd textures: 1 < n < 512 and not a power of two rounds up; others stay.
int32_t RoundTextureSide(int32_t n);

bool LoadDefaultTexture();  // "System\tex_null.bmp" of the data folder; always allocates the index array
bool LoadToonRamp();        // "System\Toon.JPG"; sets the toon flag on success

// The toon ramp's texture and image information, kept in the toon-ramp picture record.
IDirect3DTexture9* ToonRampTexture();
const ImageInfo& ToonRampInfo();
void ReleaseToonRamp();
