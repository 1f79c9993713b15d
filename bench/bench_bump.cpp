// A frame of one 20000-triangle material drawn through BumpMap.fx (render type 6) against the same
// model drawn as render type 0 (rebuilt into the scratch and drawn fixed-function), on the headless
// device in one run, frames taking turns. Goal: the bump frame at most 1.5 x the type-0 frame
// ("ratio", the median of the pairs). The effect is the bump tests' fixture.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>


#include "bench/bench_goals.h"
#include "bench/bench_pairs.h"
#include "bench/bench_scene.h"
#include "model/animation.h"
#include "render/bump_mapping.h"
#include "render/effect_slots.h"
#include "tests/shader_path/bump_work.h"
#include "tests/shader_path/shader_work.h"

namespace {

constexpr int kGrid = 100;  // 100 x 100 quads: 20000 triangles

struct BumpScene {
  bool ready = false;
  int32_t slot = -1;
  IDirect3DSurface9* copy = nullptr;
};

BumpScene& TheBumpScene() {
  static BumpScene scene;
  if (scene.ready) return scene;
  if (!StartBenchEngine()) return scene;
  static ShaderWork work;  // after the start-up, which sets the data folder
  work.Write("BumpMap.fx", kBumpMapEffect);
  scene.slot = AllocModelSlot();
  BuildGridModel(scene.slot, kGrid, 0.1f);
  Model3* m = GetModel(scene.slot);
  m->materials[0].fillMode = 4;
  m->lightFlag = 1;
  const int32_t index = Chara_Create();
  CHARA_OBJECT* object = Chara_Get(index);
  object->modelSlot = scene.slot;
  object->Chara_SetPos(0, 0, 0);
  object->Chara_SetScale(8, 8, 8);
  Chara_UpdateWorld(index);
  SetCameraEye(0, 0, -15);
  SetLightPosition(0, 0, -30);
  scene.copy = MakeBackBufferCopy();
  scene.ready = true;
  return scene;
}

void Frame(const BumpScene& scene, int32_t renderType) {
  GetModel(scene.slot)->renderType = renderType;
  UpdateModels();
  DrawScene();
  ReadBackBuffer(scene.copy);
}

void BM_BumpAgainstType0(benchmark::State& state) {
  BumpScene& scene = TheBumpScene();
  if (!scene.ready) return state.SkipWithError("no device");
  Frame(scene, 0);  // untimed: the rasteriser's states prepared
  Frame(scene, 6);  // loads BumpMap.fx
  Frame(scene, 6);
  if (!EffectInSlot(kEffectBumpMap)) return state.SkipWithError("BumpMap.fx did not load");
  const FramePairTimes times = TimeFramePairs(state, [&](bool bump) { Frame(scene, bump ? 6 : 0); });
  state.counters["type0_ms"] = times.baselineSeconds * 1000;
  state.counters["bump_ms"] = times.measuredSeconds * 1000;
  state.counters["ratio"] = times.medianRatio;
  state.counters["triangles"] = 2 * kGrid * kGrid;
}
BENCHMARK(BM_BumpAgainstType0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatioGoal(reporter, "DrawBumpMapModel of a 20000-triangle material", "BM_BumpAgainstType0", "the type-0 frame", 1.5);
  benchmark::Shutdown();
  return 0;
}
