// Pieces of the benchmarks' scenes on the headless device.
#pragma once
#include <cstdint>

#include "app/device_framework.h"
#include "app/lib_init.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/module.h"
#include "platform/win/threads.h"

#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"

// The engine started as the player starts it, with presents unpaced; false without a device.
inline bool StartBenchEngine() {
  D3D9SetPresentPacing(false);
  InitializeCriticalSection(&g_engineMain.loaderLock);
  return QZ::LibInit(GetModuleHandleA(nullptr));
}

// A model of grid x grid quads (two triangles each) in one material, bent into a saddle of the
// given depth, loaded and ready in its slot.
inline void BuildGridModel(int32_t slot, int grid, float depth) {
  Model3* m = GetModel(slot);
  SizeMaterials(m, 1);
  m->materialCount = 1;
  for (int j = 0; j < grid; ++j)
    for (int i = 0; i < grid; ++i) {
      ModelFace face{};
      face.cornerCount = 4;
      face.normal = {0, 0, -1};
      const int di[4] = {0, 0, 1, 1}, dj[4] = {0, 1, 1, 0};
      for (int k = 0; k < 4; ++k) {
        const float x = float(i + di[k]) / grid - 0.5f, y = float(j + dj[k]) / grid - 0.5f;
        const int32_t p = m->positionCount++;
        m->positions.push_back({x, y, depth * x * y});
        m->normals.push_back({0, 0, -1});
        m->colours.push_back({255, 255, 255, 255});
        m->uvs.push_back({x + 0.5f, y + 0.5f});
        m->skin.push_back({0, 0, 0.0f, 0});
        face.corners[k] = {p, p, p, p, 0};
      }
      m->faces.push_back(face);
      ++m->faceCount;
    }
  m->normalCount = m->colourCount = m->uvCount = m->positionCount;
  m->skinnedPositions = m->positions;
  m->skinnedNormals = m->normals;
  m->loaded.Store(1);
  ModelRuntime* runtime = GetModelRuntime(slot);
  SizeModelRuntime(runtime);
  runtime->ready = 1;
}

// A system-memory surface the back buffer can be read into.
inline IDirect3DSurface9* MakeBackBufferCopy() {
  IDirect3DSurface9* copy = nullptr;
  g_framework.device->CreateOffscreenPlainSurface(static_cast<UINT>(g_framework.backBufferWidth),
                                                  static_cast<UINT>(g_framework.backBufferHeight), D3DFMT_X8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr);
  return copy;
}
