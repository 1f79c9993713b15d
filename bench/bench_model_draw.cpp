// Frame time of a scene of 50 scene objects showing one 5000-triangle model, for render types 0
// (rebuilt into the scratch at every draw), 3 (welded buffers) and 9 (welded lists in memory), on
// the headless device. The update (world matrices and render resources) and the render (DrawScene,
// a read-back so the rasteriser has finished, and the present) are timed separately; type 0 is also
// timed against type 3 on the same scene in one benchmark.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <time.h>

#include "app/lib_init.h"
#include "bench/bench_scene.h"
#include "core/device_state.h"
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

void BM_Update(benchmark::State& state) {
  ModelDrawScene& scene = TheModelDrawScene();
  if (!scene.ready) return state.SkipWithError("no device");
  UseRenderType(scene, static_cast<int>(state.range(0)));
  for (auto _ : state) UpdateModels();  // the player's per-frame model update
}

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // <chrono> has no CP932 form for this file's literals
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One frame, finished: the scene, a read-back (so the rasteriser's threads are done too) and the
// present that ends the frame.
void RenderFrame(const ModelDrawScene& scene) {
  IDirect3DDevice9* device = g_framework.device;
  DrawScene();
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->GetRenderTargetData(back, scene.copy);
  back->Release();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

void BM_Render(benchmark::State& state) {
  ModelDrawScene& scene = TheModelDrawScene();
  if (!scene.ready) return state.SkipWithError("no device");
  UseRenderType(scene, static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) RenderFrame(scene);  // programs compiled, buffers made
  for (auto _ : state) RenderFrame(scene);
  state.counters["faces"] = GetFacesDrawn();
}

// Render types 0 and 3 in turn on the same scene, in blocks of frames (the first frame after the
// switch, which makes the type's buffers, is not timed): the triangle rate of type 0 over type 3's.
void BM_Type0AgainstType3(benchmark::State& state) {
  ModelDrawScene& scene = TheModelDrawScene();
  if (!scene.ready) return state.SkipWithError("no device");
  const int types[2] = {0, 3};
  double seconds[2] = {0, 0};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) {
      UseRenderType(scene, types[i]);
      RenderFrame(scene);
      double start = Seconds();
      for (int frame = 0; frame < 4; ++frame) RenderFrame(scene);
      seconds[i] += Seconds() - start;
    }
  double n = static_cast<double>(state.iterations()) * 4;
  state.counters["type0_ms"] = seconds[0] / n * 1e3;
  state.counters["type3_ms"] = seconds[1] / n * 1e3;
  state.counters["rate_x_type3"] = seconds[1] / seconds[0];  // the same triangles: the rate is 1 / time
  state.counters["faces"] = GetFacesDrawn();
}

// The rebuild itself, which a render-type change costs once.
void BM_Build(benchmark::State& state) {
  ModelDrawScene& scene = TheModelDrawScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) UseRenderType(scene, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_Update)->Arg(0)->Arg(3)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render)->Arg(0)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type0AgainstType3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
