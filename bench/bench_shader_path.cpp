// The frame of bench_model_draw's scene (50 objects of a 5000-triangle model, 1280 x 720 window)
// in the shader mode against the same scene on the fixed path, on the headless device. The shader
// mode draws the scene three times into 1024 x 1024 targets (shadow map, scene, depth of field),
// then blends and copies the result over the back buffer. Goal: the shader frame at most 4 x the
// fixed frame ("ratio"). The effects are those of the shader tests' fixture work.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include "bench/bench_pairs.h"
#include "bench/bench_scene.h"
#include "render/shader_path.h"
#include "tests/shader_path/shader_work.h"

namespace {

void UseShaderWork() {
  static ShaderWork work;
  static bool written = false;
  if (!written) work.WriteAll();
  written = true;
}

void BM_ShaderAgainstFixed(benchmark::State& state) {
  ModelDrawScene& scene = TheModelDrawScene();
  if (!scene.ready) return state.SkipWithError("no device");
  UseShaderWork();
  UseRenderType(scene, static_cast<int>(state.range(0)));
  auto frame = [&](bool shader) {
    g_capacity.shaderMode = shader ? 1 : 0;
    DrawAndFinish(scene);
  };
  frame(false);  // untimed: the targets made, the effects loaded, the rasteriser's states prepared
  frame(true);
  if (!g_capacity.shaderMode) return state.SkipWithError("the shader mode switched itself off");
  const FramePairTimes times = TimeFramePairs(state, frame);
  g_capacity.shaderMode = 0;
  state.counters["fixed_ms"] = times.baselineSeconds * 1000;
  state.counters["shader_ms"] = times.measuredSeconds * 1000;
  state.counters["ratio"] = times.medianRatio;
  state.counters["width"] = g_framework.backBufferWidth;
  state.counters["height"] = g_framework.backBufferHeight;
}

// Render types 3 (welded buffers) and 0 (rebuilt into the scratch at every draw).
BENCHMARK(BM_ShaderAgainstFixed)->ArgName("type")->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8.0);

}  // namespace

BENCHMARK_MAIN();
