#include "render/texture_loader.h"

#include <cstdlib>

#include "core/engine_records.h"
#include "core/log.h"

// Image files cannot be read into textures yet, so the default texture stays empty.
void LoadDefaultTexture() {
  Log("*** LoadError *** Data/System/tex_null.bmp");
  if (!g_engineScene.indexArray) g_engineScene.indexArray = std::calloc(static_cast<size_t>(IndexCapacity), 8);
}

void LoadToonRamp() {}
