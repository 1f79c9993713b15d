// The frame of bench_model_draw's scene (50 objects of a 5000-triangle model, 1280 x 720 window)
// in the shader mode against the same scene on the fixed path, on the headless device. The shader
// mode draws the scene three times into 1024 x 1024 targets (shadow map, scene, depth of field),
// then blends and copies the result over the back buffer. Goal: the shader frame at most 4 x the
// fixed frame ("ratio"). The effects are those of the shader tests' fixture work.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "bench/bench_scene.h"
#include "render/shader_path.h"
#include "tests/shader_path/shader_work.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void UseShaderWork() {
  static ShaderWork work;
  static bool written = false;
  if (!written) work.WriteAll();
  written = true;
}

// The two frames alternate within each iteration, so that both meet the same load of a shared
// machine, and take turns at going first; the median of the iterations' ratios leaves out the
// frames a burst of load slowed.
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
  double seconds[2] = {0, 0};  // fixed, shader
  std::vector<double> ratios;
  bool shaderFirst = false;
  for (auto _ : state) {
    double took[2] = {0, 0};
    for (bool shader : {shaderFirst, !shaderFirst}) {
      const double t0 = Now();
      frame(shader);
      took[shader] = Now() - t0;
      seconds[shader] += took[shader];
    }
    if (took[0] > 0) ratios.push_back(took[1] / took[0]);
    shaderFirst = !shaderFirst;
  }
  g_capacity.shaderMode = 0;
  const double n = static_cast<double>(state.iterations());
  state.counters["fixed_ms"] = seconds[0] / n * 1000;
  state.counters["shader_ms"] = seconds[1] / n * 1000;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["width"] = g_framework.backBufferWidth;
  state.counters["height"] = g_framework.backBufferHeight;
}

// Render types 3 (welded buffers) and 0 (rebuilt into the scratch at every draw).
BENCHMARK(BM_ShaderAgainstFixed)->ArgName("type")->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
