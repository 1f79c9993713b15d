// Frame time of 16 compound objects of 32 parts (parts 1 to 31 drawn: 496 models of 500 triangles,
// render type 3) against the same 496 models at the same world matrices drawn as scene objects
// through the draw lists, on the headless device. Each frame is the scene render and a read-back,
// so the rasteriser has finished it; a third benchmark draws the two in turn. Goal: the compound
// frame at most 1.2 x the draw-list frame.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_scene.h"
#include "bench/bench_seconds.h"
#include "core/engine_math.h"
#include "model/compound_object.h"

namespace {

constexpr int32_t kParts = kCompoundMaxParts;  // part 0 is the object itself: 31 drawn per object

struct CompoundDrawScene {
  bool ready = false;
  std::vector<int32_t> objects;  // the scene objects placing the same models
  IDirect3DSurface9* copy = nullptr;
};

// A 500-triangle model (250 quads of a 16 x 16 grid), render type 3, in a slot of its own.
int32_t PartModel() {
  const int32_t slot = AllocModelSlot();
  BuildGridModel(slot, 16, 0.2f);
  Model3* m = GetModel(slot);
  m->faces.resize(250);
  m->faceCount = 250;
  m->lightFlag = 1;
  SetRenderType(m, 3);
  BuildRenderResources(m, slot);
  return slot;
}

CompoundDrawScene& TheScene() {
  static CompoundDrawScene scene;
  if (scene.ready) return scene;
  SetScreenSizeForTest(1920, 1080);
  if (!StartBenchEngine()) return scene;
  // Object s is a row; its part k stands k x 0.5 along the row, turned a little, a third the size.
  for (int32_t s = 0; s < kCompoundSlots; ++s) {
    g_compound.objects[s] = std::make_unique<CompoundObject>();
    g_compound.matrices[s] = std::make_unique<CompoundObjectMatrices>();
    CompoundObject* object = g_compound.objects[s].get();
    object->partCount = kParts;
    object->position = {-7.75f, float(s) * 0.6f - 4.5f, 0};
    object->rotation = {0, 0, 0};
    object->scale = {1, 1, 1};
    D3DMATRIX root;
    ComposeWorldMatrix(&root, object->position, object->rotation, object->scale);
    for (int32_t k = 0; k < kParts; ++k) {
      g_compound.partFlags[s][k] = 1;
      g_compound.partModelSlots[s][k] = k == 0 ? -1 : PartModel();
      D3DMATRIX& part = g_compound.matrices[s]->animated[k];
      ComposeWorldMatrix(&part, {float(k) * 0.5f, 0, 0}, {float(k) * 11, float(s) * 7, 0}, {0.45f, 0.45f, 0.45f});
      if (k == 0) continue;
      // The same model at the same world matrix as a scene object, hidden until its frame.
      const int32_t index = Chara_Create();
      CHARA_OBJECT* chara = Chara_Get(index);
      chara->modelSlot = g_compound.partModelSlots[s][k];
      D3DMATRIX world;
      MultiplyMatrix(&world, part, root);
      chara->Chara_SetPos(world._41, world._42, world._43);
      chara->Chara_SetVisible(0);
      Chara_GetTransform(index)->world = world;
      scene.objects.push_back(index);
    }
  }
  SetCameraEye(0, 0, -15);
  SetLightPosition(0, 0, -30);
  scene.copy = MakeBackBufferCopy();
  scene.ready = true;
  return scene;
}

// Either the compound objects or the scene objects are shown.
void ShowCompounds(CompoundDrawScene& scene, bool compounds) {
  for (int32_t s = 0; s < kCompoundSlots; ++s) g_compound.partFlags[s][0] = compounds ? 1 : 0;
  for (int32_t index : scene.objects) Chara_Get(index)->Chara_SetVisible(compounds ? 0 : 1);
}

void Frame(const CompoundDrawScene& scene) {
  DrawScene();
  ReadBackBuffer(scene.copy);
}

void RunFrames(benchmark::State& state, bool compounds) {
  CompoundDrawScene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  ShowCompounds(scene, compounds);
  for (int i = 0; i < 3; ++i) Frame(scene);  // programs compiled, buffers uploaded
  for (auto _ : state) Frame(scene);
  state.counters["faces"] = GetFacesDrawn();
  state.counters["models"] = GetModelsDrawn();
}

void BM_CompoundObjectsFrame(benchmark::State& state) { RunFrames(state, true); }
void BM_SceneObjectsFrame(benchmark::State& state) { RunFrames(state, false); }

// The two scenes in turn, in blocks of frames (the first frame after a switch is not timed), so
// that the machine's load falls on both alike: the compound frame's real time over the other's.
void BM_CompoundAgainstSceneObjects(benchmark::State& state) {
  CompoundDrawScene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  double seconds[2] = {0, 0};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) {
      ShowCompounds(scene, i == 0);
      Frame(scene);
      const double start = ClockSeconds(CLOCK_MONOTONIC);
      for (int frame = 0; frame < 4; ++frame) Frame(scene);
      seconds[i] += ClockSeconds(CLOCK_MONOTONIC) - start;
    }
  const double n = static_cast<double>(state.iterations()) * 4;
  state.counters["compound_ms"] = seconds[0] / n * 1e3;
  state.counters["scene_objects_ms"] = seconds[1] / n * 1e3;
  state.counters["ratio"] = seconds[0] / seconds[1];
}

BENCHMARK(BM_SceneObjectsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundObjectsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundAgainstSceneObjects)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "DrawCompoundObjects frame", "BM_CompoundObjectsFrame", "BM_SceneObjectsFrame", 1.2);
  double ratio = 0;
  if (reporter.RatioOf("BM_CompoundAgainstSceneObjects", &ratio))
    std::printf("DrawCompoundObjects frame: %.2f x the scene objects' real time, frames in turn, median of the "
                "repetitions (goal at most 1.2): %s\n",
                ratio, ratio <= 1.2 ? "met" : "NOT MET");
  return 0;
}
