// Surfaces and textures saved as 24-bit BMP files (screenshots, saved pictures).
#include <cstdio>
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/files.h"

namespace {

// The surface's pixels as B, G, R, A; render targets are copied to system memory through the device.
HRESULT ReadSurface(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, std::vector<uint8_t>* bgra) {
  D3DLOCKED_RECT locked{};
  if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    bool ok = ReadPixels(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc.Width, desc.Height,
                         desc.Format, bgra);
    surface->UnlockRect();
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
  }
  IDirect3DDevice9* device = nullptr;
  if (surface->GetDevice(&device) != D3D_OK || !device) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* copy = nullptr;
  HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr);
  if (hr == D3D_OK) hr = device->GetRenderTargetData(surface, copy);
  if (hr == D3D_OK) hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  if (hr == D3D_OK) {
    bool ok = ReadPixels(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc.Width, desc.Height,
                         desc.Format, bgra);
    copy->UnlockRect();
    if (!ok) hr = D3DERR_INVALIDCALL;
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
  std::vector<uint8_t> pixels;
  HRESULT hr = ReadSurface(surface, desc, &pixels);
  if (hr != D3D_OK) return hr;

  uint32_t w = static_cast<uint32_t>(area.right - area.left), h = static_cast<uint32_t>(area.bottom - area.top);
  std::vector<uint8_t> cropped(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&cropped[static_cast<size_t>(y) * w * 4],
                &pixels[((static_cast<size_t>(area.top) + y) * desc.Width + static_cast<size_t>(area.left)) * 4],
                static_cast<size_t>(w) * 4);
  std::vector<uint8_t> bmp = EncodeBmp24(cropped.data(), w, h);
  FILE* out = FileOpen(destFile, "wb");
  if (!out) return D3DERR_INVALIDCALL;
  bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
  written = std::fclose(out) == 0 && written;
  return written ? D3D_OK : D3DERR_INVALIDCALL;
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
