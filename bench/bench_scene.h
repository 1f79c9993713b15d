// Pieces of the benchmarks' scenes on the headless device.
#pragma once
#include <cstdint>

#include "app/lib_init.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/module.h"
#include "platform/win/threads.h"

#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/win/system_metrics.h"
#include "render/renderer.h"
#include "render/scene_light.h"

// The engine started as the player starts it, with presents unpaced; false without a device.
inline bool StartBenchEngine() {
  D3D9SetPresentPacing(false);
  InitializeCriticalSection(&g_engineMain.loaderLock);
  return QZ::LibInit(GetModuleHandleA(nullptr));
}

// A new corner of its own for the model being built (position, normal, white, UV, no skin): its index.
inline int32_t AddBenchCorner(Model3* m, D3DVECTOR position, D3DVECTOR normal, ModelUv uv) {
  const int32_t p = m->positionCount++;
  m->positions.push_back(position);
  m->normals.push_back(normal);
  m->colours.push_back({255, 255, 255, 255});
  m->uvs.push_back(uv);
  m->skin.push_back({0, 0, 0.0f, 0});
  return p;
}

// The model built with AddBenchCorner in its slot: counts and skinned arrays set, loaded and ready.
inline void FinishBenchModel(int32_t slot) {
  Model3* m = GetModel(slot);
  m->normalCount = m->colourCount = m->uvCount = m->positionCount;
  m->skinnedPositions = m->positions;
  m->skinnedNormals = m->normals;
  m->loaded.Store(1);
  ModelRuntime* runtime = GetModelRuntime(slot);
  SizeModelRuntime(runtime);
  runtime->ready = 1;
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
        const int32_t p = AddBenchCorner(m, {x, y, depth * x * y}, {0, 0, -1}, {x + 0.5f, y + 0.5f});
        face.corners[k] = {p, p, p, p, 0};
      }
      m->faces.push_back(face);
      ++m->faceCount;
    }
  FinishBenchModel(slot);
}

// A system-memory surface the back buffer can be read into.
inline IDirect3DSurface9* MakeBackBufferCopy() {
  IDirect3DSurface9* copy = nullptr;
  g_framework.device->CreateOffscreenPlainSurface(static_cast<UINT>(g_framework.backBufferWidth),
                                                  static_cast<UINT>(g_framework.backBufferHeight), D3DFMT_X8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr);
  return copy;
}

// The back buffer read into a copy made by MakeBackBufferCopy, so the rasteriser has finished the frame.
inline void ReadBackBuffer(IDirect3DSurface9* copy) {
  IDirect3DSurface9* back = nullptr;
  g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  g_framework.device->GetRenderTargetData(back, copy);
  back->Release();
}

// The model-draw scene: 50 scene objects showing one 5000-triangle model (a 50 x 50 grid of
// quads) in a 1280 x 720 back buffer, camera at (0, 0, -15), light in front.
struct ModelDrawScene {
  static constexpr int kObjects = 50;
  static constexpr int kGrid = 50;
  bool ready = false;
  int32_t slot = -1;
  IDirect3DSurface9* copy = nullptr;
};

inline ModelDrawScene& TheModelDrawScene() {
  static ModelDrawScene scene;
  if (scene.ready) return scene;
  SetScreenSizeForTest(1920, 1080);  // room for the whole 1280 x 720 window whatever the display
  if (!StartBenchEngine()) return scene;
  scene.slot = AllocModelSlot();
  BuildGridModel(scene.slot, ModelDrawScene::kGrid, 0.1f);
  for (int o = 0; o < ModelDrawScene::kObjects; ++o) {
    const int32_t index = Chara_Create();
    CHARA_OBJECT* object = Chara_Get(index);
    object->modelSlot = scene.slot;
    object->Chara_SetPos(float(o % 10) * 1.5f - 6.75f, float(o / 10) * 1.5f - 3.0f, 0);
    object->Chara_SetRot(float(o) * 7, 0, 0);
    Chara_UpdateWorld(index);
  }
  SetCameraEye(0, 0, -15);
  SetLightPosition(0, 0, -30);
  scene.copy = MakeBackBufferCopy();
  scene.ready = true;
  return scene;
}

// The scene's model switched to a render type, its buffers rebuilt.
inline void UseRenderType(const ModelDrawScene& scene, int type) {
  Model3* m = GetModel(scene.slot);
  SetRenderType(m, type);
  BuildRenderResources(m, scene.slot);
}

// One frame of the scene drawn and read back.
inline void DrawAndFinish(const ModelDrawScene& scene) {
  DrawScene();
  ReadBackBuffer(scene.copy);
}
