// Frame time of a scene of 50 scene objects showing one 5000-triangle model, for render types 0
// (rebuilt into the scratch at every draw), 3 (welded buffers) and 9 (welded lists in memory), on
// the headless device. The update (world matrices and render resources) and the render (DrawScene
// and a read-back so the rasteriser has finished) are timed separately.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include "bench/bench_scene.h"
#include "model/animation.h"

namespace {

using Scene = ModelDrawScene;
Scene& TheScene() { return TheModelDrawScene(); }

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
  for (auto _ : state) DrawAndFinish(scene);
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
