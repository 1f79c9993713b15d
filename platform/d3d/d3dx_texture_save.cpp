// Surfaces and textures saved as 24-bit BMP files (screenshots, saved pictures).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/files.h"

namespace {

// Writes the 24-bit BMP of `area` of rows `pitch` bytes apart in `format` to `path`: 32-bit B, G, R,
// A or X rows are written as they are, other formats through B, G, R, A pixels first. An existing
// file is written over in place and cut to the new size, so its pages are reused (the same bytes as
// a file made afresh).
HRESULT WriteArea(const char* path, const uint8_t* rows, int pitch, const D3DSURFACE_DESC& desc, const RECT& area) {
  const uint32_t w = static_cast<uint32_t>(area.right - area.left), h = static_cast<uint32_t>(area.bottom - area.top);
  const size_t left = static_cast<size_t>(area.left), top = static_cast<size_t>(area.top);
  std::vector<uint8_t> pixels;
  const uint8_t* first = rows + top * static_cast<size_t>(pitch) + left * 4;
  size_t rowBytes = static_cast<size_t>(pitch);
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
    if (!ReadPixels(rows, pitch, desc.Width, desc.Height, desc.Format, &pixels)) return D3DERR_INVALIDCALL;
    rowBytes = static_cast<size_t>(desc.Width) * 4;
    first = pixels.data() + top * rowBytes + left * 4;
  }
  FILE* out = FileOpen(path, "r+b");
  if (!out) out = FileOpen(path, "wb");
  if (!out) return D3DERR_INVALIDCALL;
  bool written = WriteBmp24(out, first, w, h, rowBytes);
  written = std::fflush(out) == 0 && written;
  written = written && ftruncate(fileno(out), static_cast<off_t>(std::ftell(out))) == 0;
  written = std::fclose(out) == 0 && written;
  return written ? D3D_OK : D3DERR_INVALIDCALL;
}

// The surface's area written as a BMP file; render targets are copied to system memory through the
// device first.
HRESULT WriteSurface(const char* path, IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, const RECT& area) {
  D3DLOCKED_RECT locked{};
  if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    HRESULT hr = WriteArea(path, static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc, area);
    surface->UnlockRect();
    return hr;
  }
  IDirect3DDevice9* device = nullptr;
  if (surface->GetDevice(&device) != D3D_OK || !device) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* copy = nullptr;
  HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr);
  if (hr == D3D_OK) hr = device->GetRenderTargetData(surface, copy);
  if (hr == D3D_OK) hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (hr == D3D_OK) {
    hr = WriteArea(path, static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc, area);
    copy->UnlockRect();
  }
  if (copy) copy->Release();
  device->Release();
  return hr;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* sourceRect) {
  if (!destFile || !surface || (format != D3DXIFF_BMP && format != D3DXIFF_DIB)) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  if (surface->GetDesc(&desc) != D3D_OK || desc.Width == 0 || desc.Height == 0) return D3DERR_INVALIDCALL;
  RECT area{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (sourceRect) {
    if (sourceRect->left < 0 || sourceRect->top < 0 || sourceRect->right > area.right ||
        sourceRect->bottom > area.bottom || sourceRect->left >= sourceRect->right ||
        sourceRect->top >= sourceRect->bottom)
      return D3DERR_INVALIDCALL;
    area = *sourceRect;
  }
  return WriteSurface(destFile, surface, desc, area);
}

HRESULT D3DXSaveTextureToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette) {
  if (!texture) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* surface = nullptr;
  HRESULT hr = D3DERR_INVALIDCALL;
  if (texture->GetType() == D3DRTYPE_TEXTURE)
    hr = static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(0, &surface);
  else if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    hr = static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &surface);
  if (hr != D3D_OK) return hr;
  hr = D3DXSaveSurfaceToFileA(destFile, format, surface, palette, nullptr);
  surface->Release();
  return hr;
}
