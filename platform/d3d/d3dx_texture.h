// D3DX texture functions: image files (BMP, JPEG, PNG, TGA, DDS, recognised by their contents, not
// their names) into textures of the device, with resizing, a colour key, mip chains and format
// conversion, and textures or surfaces saved as BMP files. Paths are CP932 Windows paths opened
// through the platform's file layer. Every function works from any thread (the device is
// multithreaded); a malformed file fails with D3DXERR_INVALIDDATA and never reads past its end, and a
// file that does not open fails with D3DERR_NOTAVAILABLE.
#pragma once
#include "platform/d3d/d3d9.h"

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#endif

// Sizes and mip counts: D3DX_DEFAULT takes the file's size rounded up to powers of two (mip levels: the
// whole chain), D3DX_DEFAULT_NONPOW2 the file's own size, D3DX_FROM_FILE the file's size and mip count.
#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

// Filters (the low byte) and flags.
#define D3DX_FILTER_NONE (1 << 0)       // no scaling: the image is copied to the top left, the rest is transparent black
#define D3DX_FILTER_POINT (2 << 0)      // nearest source pixel
#define D3DX_FILTER_LINEAR (3 << 0)     // bilinear
#define D3DX_FILTER_TRIANGLE (4 << 0)   // treated as box
#define D3DX_FILTER_BOX (5 << 0)        // averages of source areas
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)
#define D3DX_FILTER_DITHER_DIFFUSION (2 << 19)
#define D3DX_FILTER_SRGB_IN (1 << 21)
#define D3DX_FILTER_SRGB_OUT (2 << 21)
#define D3DX_FILTER_SRGB (3 << 21)

enum D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3, D3DXIFF_DDS = 4, D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6, D3DXIFF_HDR = 7, D3DXIFF_PFM = 8, D3DXIFF_FORCE_DWORD = 0x7fffffff
};

// What a file holds: its own size, mip count and pixel format (D3DFMT_A8R8G8B8 only for images that
// carry an alpha channel; D3DFMT_X8R8G8B8 for colour JPEG; D3DFMT_R8G8B8 for 24-bit BMP and TGA;
// D3DFMT_P8 for palette images; D3DFMT_L8 and D3DFMT_A8L8 for grey ones).
struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

#ifndef QZ_PALETTEENTRY_DEFINED
#define QZ_PALETTEENTRY_DEFINED
struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
#endif

HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// An empty texture. D3DX_DEFAULT (or 0) sides are 256; levels 0 or D3DX_DEFAULT = the whole chain;
// D3DFMT_UNKNOWN = A8R8G8B8; a format the device cannot hold becomes the nearest one it can.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// D3DX_DEFAULT sizes, the whole mip chain, the file's format, the managed pool, box filters, no key.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture);
// colorKey: every source pixel of exactly that ARGB value becomes transparent black; 0 is no key.
// format D3DFMT_UNKNOWN (or D3DFMT_FROM_FILE): the file's format as the device holds it (DXT stays DXT).
// info (may be null) receives the file's own size and format.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);

// Saving: D3DXIFF_BMP (and D3DXIFF_DIB) only, as 24-bit bottom-up BMP files; other formats give
// D3DERR_INVALIDCALL. A render target (the back buffer) is read back through its device first.
HRESULT D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* sourceRect);
HRESULT D3DXSaveTextureToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette);  // level 0 (face +X of a cube)
