// The headless device of the device benchmarks: a back buffer of the given size with D24S8 depth,
// a system-memory surface to read it back into (so the software rasteriser has really finished the
// work being timed) and a 64 x 64 gradient texture.
#pragma once
#include <cstdint>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"

struct BenchDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* readback = nullptr;
  IDirect3DTexture9* texture = nullptr;

  bool OpenDevice(UINT width, UINT height, UINT textureLevels) {
    D3D9SetPresentPacing(false);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                          &pp, &device) != D3D_OK)
      return false;
    device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback, nullptr);
    device->CreateTexture(64, 64, textureLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        ((D3DCOLOR*)((uint8_t*)locked.pBits + y * locked.Pitch))[x] = D3DCOLOR_ARGB(255, x * 4, y * 4, 128);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    return true;
  }

  void Finish() {
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->GetRenderTargetData(back, readback);
    back->Release();
  }

  ~BenchDevice() {
    if (device) device->SetTexture(0, nullptr);
    if (texture) texture->Release();
    if (readback) readback->Release();
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
};
