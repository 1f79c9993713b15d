#include "render/renderer.h"

#include "app/device_framework.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"

// Until the scene passes exist, a frame is the cleared background.
void DrawScene() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  const int32_t* c = g_engineMain.backgroundColor;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(c[0], c[1], c[2]), 1.0f, 0);
}
