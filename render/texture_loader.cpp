#include "render/texture_loader.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_records.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"

// Image files cannot be read into textures yet, so the default texture stays empty.
void LoadDefaultTexture() {
  Log("*** LoadError *** Data/System/tex_null.bmp");
  if (!g_engineScene.indexArray) g_engineScene.indexArray = std::calloc(static_cast<size_t>(IndexCapacity), 8);
}

void LoadToonRamp() {}

// No image reader exists yet: the slot is emptied and stays empty.
void LoadTexture(IDirect3DTexture9** slot, const char* path, ImageInfo* info) {
  if (!path || !slot) return;
  if (*slot) (*slot)->Release();
  *slot = nullptr;
  if (info) std::memset(info, 0, sizeof *info);
  Log("*** ERROR *** %s Loadできませんでした。", path);
}
