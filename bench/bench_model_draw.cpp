// Frame time of a scene of 50 scene objects showing one 5000-triangle model, for render types 0
// (rebuilt into the scratch at every draw), 3 (welded buffers) and 9 (welded lists in memory), on
// the headless device. The update (world matrices and render resources) and the render (DrawScene
// and a read-back so the rasteriser has finished) are timed separately.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include "app/device_framework.h"
#include "bench/bench_scene.h"
#include "app/lib_init.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "model/animation.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/threads.h"
#include "render/renderer.h"
#include "render/scene_light.h"

namespace {

constexpr int kObjects = 50;
constexpr int kGrid = 50;  // 50 x 50 quads: 5000 triangles

struct Scene {
  bool ready = false;
  int32_t slot = -1;
  IDirect3DSurface9* copy = nullptr;
};

Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  if (!StartBenchEngine()) return scene;
  scene.slot = AllocModelSlot();
  BuildGridModel(scene.slot, kGrid, 0.1f);
  for (int o = 0; o < kObjects; ++o) {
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

void UseRenderType(const Scene& scene, int type) {
  Model3* m = GetModel(scene.slot);
  SetRenderType(m, type);
  BuildRenderResources(m, scene.slot);
}

void BM_Update(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  UseRenderType(scene, static_cast<int>(state.range(0)));
  for (auto _ : state) UpdateModels();  // the player's per-frame model update
}

void BM_Render(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  UseRenderType(scene, static_cast<int>(state.range(0)));
  IDirect3DDevice9* device = g_framework.device;
  for (auto _ : state) {
    DrawScene();
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->GetRenderTargetData(back, scene.copy);
    back->Release();
  }
  state.counters["faces"] = GetFacesDrawn();
}

// The rebuild itself, which a render-type change costs once.
void BM_Build(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) UseRenderType(scene, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_Update)->Arg(0)->Arg(3)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render)->Arg(0)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
