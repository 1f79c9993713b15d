// The eight render canvases: off-screen targets that survive device resets by being released
// before and re-created after them. Nothing in the player creates one.
#pragma once
#include <cstdint>

struct IDirect3DTexture9;
struct IDirect3DSurface9;

struct RenderCanvas {
  int32_t used;
  int32_t invalidated;        // set after a reset: the owner redraws it
  int32_t drawn;
  int32_t width, height;      // as requested
  int32_t targetWidth, targetHeight;  // the window's client area when it was created
  IDirect3DTexture9* texture;
  IDirect3DSurface9* surface;  // level 0 of the texture
};

constexpr int32_t kRenderCanvasCount = 8;
extern RenderCanvas g_renderCanvases[kRenderCanvasCount];

int32_t CreateCanvas(int32_t index, int32_t width, int32_t height);  // the index; -1 outside 0..7
void CreateCanvasTarget(int32_t index);
void ReleaseCanvas(int32_t index);
void ReleaseAllCanvases();
void RecreateAllCanvases();
void InvalidateCanvas(int32_t index);
