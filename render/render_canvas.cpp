/*
 * Holds a fixed table of off-screen Direct3D targets and makes, frees and remakes them by index.
 * CreateCanvas records the sizes of a slot and leaves the texture to CreateCanvasTarget. Textures
 * in D3DPOOL_DEFAULT do not survive a device reset, so ReleaseAllCanvases has to run before one
 * and RecreateAllCanvases after it, working from the recorded sizes.
 */
#include "render/render_canvas.h"

#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/window.h"

RenderCanvas g_renderCanvases[kRenderCanvasCount]{};

namespace {
RenderCanvas* CanvasAt(int32_t index) {
  return index >= 0 && index < kRenderCanvasCount ? &g_renderCanvases[index] : nullptr;
}
}  // namespace

int32_t CreateCanvas(int32_t index, int32_t width, int32_t height) {
  RenderCanvas* canvas = CanvasAt(index);
  if (!canvas) return -1;
  RECT client{};
  if (g_framework.window) GetClientRect(g_framework.window, &client);
  // Without a window the rectangle stays zero, and CreateCanvasTarget then makes no texture; the
  // index is returned all the same.
  canvas->targetWidth = client.right - client.left;
  canvas->targetHeight = client.bottom - client.top;
  canvas->width = width;
  canvas->height = height;
  canvas->used = 1;
  canvas->invalidated = 0;
  CreateCanvasTarget(index);
  return index;
}

void CreateCanvasTarget(int32_t index) {
  RenderCanvas* canvas = CanvasAt(index);
  IDirect3DDevice9* device = g_framework.device;
  if (!canvas || !device) return;
  ReleaseCanvas(index);
  canvas->drawn = 0;
  if (canvas->targetWidth <= 0 || canvas->targetHeight <= 0) return;  // never created: no size
  if (FAILED(device->CreateTexture(static_cast<UINT>(canvas->targetWidth), static_cast<UINT>(canvas->targetHeight), 1,
                                   D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &canvas->texture, nullptr)))
    canvas->texture = nullptr;
  // GetSurfaceLevel adds a reference of its own, which is why ReleaseCanvas releases surface and
  // texture separately.
  if (canvas->texture) canvas->texture->GetSurfaceLevel(0, &canvas->surface);
}

void ReleaseCanvas(int32_t index) {
  RenderCanvas* canvas = CanvasAt(index);
  if (!canvas) return;
  if (canvas->surface) canvas->surface->Release();
  canvas->surface = nullptr;
  if (canvas->texture) canvas->texture->Release();
  canvas->texture = nullptr;
}

void ReleaseAllCanvases() {
  for (int32_t i = 0; i < kRenderCanvasCount; ++i) ReleaseCanvas(i);
}

void RecreateAllCanvases() {
  for (int32_t i = 0; i < kRenderCanvasCount; ++i) CreateCanvasTarget(i);
}

void InvalidateCanvas(int32_t index) {
  if (RenderCanvas* canvas = CanvasAt(index)) canvas->invalidated = 1;
}
