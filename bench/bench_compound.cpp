// Compound objects: 16 objects of 32 parts, every part showing one 512-triangle render-type-3 model,
// each object playing a 4-key motion. The per-frame part matrices (UpdateCompoundObjects, with the
// update step that moves the frame) against the same 1024 ComposeWorldMatrix calls and parent
// products in a plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/bench_goals.h"
#include "bench/bench_scene.h"
#include "core/engine_math.h"
#include "model/compound_object.h"

namespace {
constexpr int32_t kObjects = kCompoundSlots;
constexpr int32_t kParts = kCompoundMaxParts;
constexpr int32_t kKeys = 4;
constexpr int kModelGrid = 16;  // 16 x 16 quads: 512 triangles

// Part p hangs from part (p - 1) / 2: a tree of depth 5 whose parents all precede their children.
int32_t PartParent(int32_t p) { return p == 0 ? 0 : (p - 1) / 2; }

// The key k of part p: a small offset and a turn that differs per part and key.
CompoundKey PartKey(int32_t p, int32_t k) {
  return {{0.5f, 0.25f * static_cast<float>(k), 0}, {15.0f * k + p, 10.0f * k, 5.0f * p}, {1, 1, 1}};
}

// The 16 objects in slots 0..15, each part showing the model in modelSlot, spread on a 4 x 4 grid,
// their motion at a different frame each. Also the fixture of a draw benchmark of the same objects.
void BuildCompoundObjects(int32_t modelSlot) {
  for (int32_t slot = 0; slot < kObjects; ++slot) {
    for (int32_t p = 0; p < kParts; ++p) ResetQzoPart(slot, p);
    CompoundObject* object = GetCompoundObject(slot);
    object->partCount = kParts;
    CompoundMotion& motion = object->motions[0];
    motion.length = 60;
    motion.keyCount = kKeys;
    for (int32_t k = 0; k < kKeys; ++k) motion.keyFrames[k] = 15 * k;
    for (int32_t p = 0; p < kParts; ++p) {
      g_compound.partFlags[slot][p] = 1;
      g_compound.partModelSlots[slot][p] = modelSlot;
      object->parts[p].parent = PartParent(p);
      object->partPositions[p] = {0.5f, 0.25f, 0};
      for (int32_t k = 0; k < kKeys; ++k) object->parts[p].keys[0][k] = PartKey(p, k);
    }
    SetCompoundPosition(object, static_cast<float>(slot % 4) * 4 - 6, static_cast<float>(slot / 4) * 4 - 6, 0);
    object->frame = slot * 3;
  }
}

// A render-type-3 grid model in a new store slot and the 16 objects showing it; no device needed.
int32_t TheCompoundObjects() {
  static int32_t modelSlot = -1;
  if (modelSlot >= 0) return modelSlot;
  InitializeCriticalSection(&g_engineMain.loaderLock);
  modelSlot = AllocModelSlot();
  BuildGridModel(modelSlot, kModelGrid, 0.1f);
  SetRenderType(GetModel(modelSlot), 3);
  BuildCompoundObjects(modelSlot);
  return modelSlot;
}

// One rendered frame's compound work: the update step that moves the frames, then the part matrices.
void BM_UpdateCompoundObjects(benchmark::State& state) {
  TheCompoundObjects();
  for (auto _ : state) {
    AdvanceCompoundObjects();
    UpdateCompoundObjects();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateCompoundObjects)->Unit(benchmark::kMicrosecond);

// The baseline: the same 1024 ComposeWorldMatrix calls (a rest and an animated matrix per part) and
// the parent products of both sets, over plain arrays.
void BM_PlainComposeAndParents(benchmark::State& state) {
  static D3DMATRIX matrices[kObjects][2][kParts];
  float turn = 0;
  for (auto _ : state) {
    turn += 1;
    for (int32_t o = 0; o < kObjects; ++o)
      for (int32_t set = 0; set < 2; ++set) {
        D3DMATRIX* m = matrices[o][set];
        for (int32_t p = 0; p < kParts; ++p) {
          const CompoundKey key = PartKey(p, set);
          ComposeWorldMatrix(&m[p], key.position, {key.rotation.x + turn, key.rotation.y, key.rotation.z}, key.scale);
        }
        for (int32_t p = 1; p < kParts; ++p) MultiplyMatrix(&m[p], m[p], m[PartParent(p)]);
      }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainComposeAndParents)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "UpdateCompoundObjects", "BM_UpdateCompoundObjects", "BM_PlainComposeAndParents", 3.0);
  benchmark::Shutdown();
  return 0;
}
