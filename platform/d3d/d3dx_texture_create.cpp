// Textures from images: the size, mip count and format rules of D3DX, the colour key, the filters and
// the upload of every level through LockRect (which any thread may call on a multithreaded device).
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"

namespace {

bool IsDefault(UINT v) { return v == 0 || v == D3DX_DEFAULT; }
bool IsFileFormat(D3DFORMAT f) {
  return f == D3DFMT_UNKNOWN || f == D3DFMT_FROM_FILE || f == static_cast<D3DFORMAT>(D3DX_DEFAULT);
}
bool IsKeptDxt(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

bool AnyTranslucent(const std::vector<uint8_t>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 255) return true;
  return false;
}

UINT NextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

UINT FullChain(UINT w, UINT h) {
  UINT levels = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++levels;
  }
  return levels;
}

// The device's limits on texture sides: powers of two when it asks for them, square when it asks,
// and its largest side.
void FitToDevice(IDirect3DDevice9* device, UINT* w, UINT* h) {
  D3DCAPS9 caps{};
  UINT maxW = 8192, maxH = 8192;
  if (device->GetDeviceCaps(&caps) == D3D_OK) {
    if (caps.MaxTextureWidth) maxW = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight) maxH = caps.MaxTextureHeight;
    const DWORD kNonPow2Conditional = 0x00000100L;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & kNonPow2Conditional)) {
      *w = NextPowerOfTwo(*w);
      *h = NextPowerOfTwo(*h);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *w = *h = (*w > *h ? *w : *h);
  }
  if (*w > maxW) *w = maxW;
  if (*h > maxH) *h = maxH;
}

// The nearest format the device holds: the format itself when it can, else 32-bit with or without alpha.
D3DFORMAT DeviceFormat(D3DFORMAT f) {
  if (CanWriteFormat(f) || IsKeptDxt(f)) return f;
  if (f == D3DFMT_DXT2) return D3DFMT_DXT3;
  if (f == D3DFMT_DXT4) return D3DFMT_DXT5;
  return FormatHasAlpha(f) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

UINT TargetSide(UINT requested, UINT fileSide) {
  if (IsDefault(requested)) return NextPowerOfTwo(fileSide);
  if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fileSide;
  return requested;
}

HRESULT UploadBlocks(IDirect3DTexture9* texture, const DecodedImage& image) {
  for (DWORD level = 0; level < texture->GetLevelCount() && level < image.blockLevels.size(); ++level) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (texture->GetLevelDesc(level, &desc) != D3D_OK || texture->LockRect(level, &locked, nullptr, 0) != D3D_OK)
      return D3DERR_INVALIDCALL;
    const std::vector<uint8_t>& blocks = image.blockLevels[level];
    size_t rowBytes = blocks.size() / ((desc.Height + 3) / 4);
    for (UINT row = 0; row < (desc.Height + 3) / 4; ++row)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                  blocks.data() + row * rowBytes, rowBytes);
    texture->UnlockRect(level);
  }
  return D3D_OK;
}

HRESULT UploadLevels(IDirect3DTexture9* texture, std::vector<uint8_t> pixels, UINT w, UINT h, D3DFORMAT format,
                     DWORD mipFilter) {
  for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    if (texture->GetLevelDesc(level, &desc) != D3D_OK) return D3DERR_INVALIDCALL;
    if (desc.Width != w || desc.Height != h) {
      pixels = ResizeImage(pixels.data(), w, h, desc.Width, desc.Height, mipFilter);
      w = desc.Width;
      h = desc.Height;
    }
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK) return D3DERR_INVALIDCALL;
    bool written = WritePixels(pixels.data(), w, h, format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    texture->UnlockRect(level);
    if (!written) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT CreateFromImage(IDirect3DDevice9* device, DecodedImage& image, UINT width, UINT height, UINT mipLevels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                        D3DCOLOR colorKey, IDirect3DTexture9** texture) {
  const D3DXIMAGE_INFO& file = image.info;
  UINT w = TargetSide(width, file.Width), h = TargetSide(height, file.Height);
  FitToDevice(device, &w, &h);

  if (IsFileFormat(format)) {
    // Palette images report P8 whether or not some entries are transparent: the pixels tell.
    if (image.compressed()) format = file.Format;
    else if (FormatHasAlpha(file.Format) || colorKey != 0 || AnyTranslucent(image.pixels)) format = D3DFMT_A8R8G8B8;
    else format = file.Format;
  }
  format = DeviceFormat(format);

  UINT levels = mipLevels == D3DX_FROM_FILE ? file.MipLevels : IsDefault(mipLevels) ? 0 : mipLevels;
  UINT full = FullChain(w, h);
  if (levels == 0 || levels > full) levels = full;

  // DXT blocks go to the device as they are when nothing has to change; the file's levels bound the chain.
  if (image.compressed() && format == file.Format && w == file.Width && h == file.Height && colorKey == 0) {
    if (levels > image.blockLevels.size()) levels = static_cast<UINT>(image.blockLevels.size());
    HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, texture, nullptr);
    if (hr != D3D_OK) return hr;
    hr = UploadBlocks(*texture, image);
    if (hr != D3D_OK) {
      (*texture)->Release();
      *texture = nullptr;
    }
    return hr;
  }
  if (image.compressed()) {
    const std::vector<uint8_t>& top = image.blockLevels[0];
    if (!DecodeDxtLevel(file.Format, top.data(), top.size(), file.Width, file.Height, &image.pixels))
      return D3DXERR_INVALIDDATA;
  }
  if (IsKeptDxt(format)) format = D3DFMT_A8R8G8B8;  // no block encoder: uncompressed images stay uncompressed

  ApplyColourKey(&image.pixels, colorKey);
  std::vector<uint8_t> top = ResizeImage(image.pixels.data(), file.Width, file.Height, w, h, filter);
  HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, texture, nullptr);
  if (hr != D3D_OK) return hr;
  hr = UploadLevels(*texture, std::move(top), w, h, format, mipFilter);
  if (hr != D3D_OK) {
    (*texture)->Release();
    *texture = nullptr;
  }
  return hr;
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (IsDefault(width) && IsDefault(height)) width = height = 256;
  else if (IsDefault(width)) width = height;
  else if (IsDefault(height)) height = width;
  FitToDevice(device, &width, &height);
  if (IsFileFormat(format)) format = D3DFMT_A8R8G8B8;
  format = DeviceFormat(format);
  if (mipLevels == D3DX_DEFAULT) mipLevels = 0;
  return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !data || size == 0) return D3DERR_INVALIDCALL;
  DecodedImage image;
  HRESULT hr = DecodeImage(static_cast<const uint8_t*>(data), size, DecodeDepth::Pixels, &image);
  if (hr != D3D_OK) return hr;
  if (info) *info = image.info;
  return CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey,
                         texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes)) return D3DERR_NOTAVAILABLE;
  if (bytes.empty()) return D3DXERR_INVALIDDATA;
  return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width, height,
                                             mipLevels, usage, format, pool, filter, mipFilter, colorKey, info,
                                             palette, texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture) {
  return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
