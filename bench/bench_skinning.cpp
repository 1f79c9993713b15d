// CPU skinning of a 20000-vertex, 60-bone model on one thread, against the memory-bandwidth bound of
// the same vertices: a plain loop that reads every position and skin record and writes a position.
// The goal: skinning the points takes at most 4 times the plain loop's processor time (a quarter of
// its speed), what the processor's vector unit allows for two bone transforms and a blend per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_goals.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/cpu_skinning.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"
#include "platform/win/threads.h"

namespace {
constexpr int32_t kVertices = 20000;
constexpr int32_t kBones = 60;

struct SkinFixture {
  SkinBones bones;
  std::vector<D3DVECTOR> positions, out;
  std::vector<SkinWeight> skin;
  SkinFixture() : positions(kVertices), out(kVertices), skin(kVertices) {
    bones.count = kBones;
    for (int32_t b = 0; b < kBones; ++b) {
      float q[4];
      QuatFromAxisAngleDeg(q, 0.3f, 1, 0.2f, static_cast<float>(b) * 3);
      QuatNormalize(q);
      bones.rest[b] = {0, static_cast<float>(b), 0};
      bones.animated[b] = MatrixFromTrs({0.1f * b, static_cast<float>(b), 0}, q, {1, 1, 1});
    }
    for (int32_t i = 0; i < kVertices; ++i) {
      positions[static_cast<size_t>(i)] = {std::sin(i * 0.01f), static_cast<float>(i % kBones), std::cos(i * 0.01f)};
      skin[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % kBones), static_cast<uint8_t>((i + 1) % kBones), 0.5f, 0};
    }
  }
};

void BM_SkinPoints(benchmark::State& state) {
  SkinFixture f;
  for (auto _ : state) {
    SkinPoints(f.bones, f.positions.data(), f.skin.data(), f.out.data(), kVertices, SkinFix::kBothBones);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinPoints);

// The whole per-frame skinning of a render-type-0 model in a store slot, normals by bone rotation.
void BM_SkinModel(benchmark::State& state) {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  SkinFixture f;
  const int32_t slot = AllocModelSlot();
  Model3* model = GetModel(slot);
  model->boneCount = kBones;
  SizeModelRuntime(GetModelRuntime(slot));
  for (int32_t b = 0; b < kBones; ++b) {
    BoneState& s = GetModelRuntime(slot)->boneStates[static_cast<size_t>(b)];
    MakeTranslationMatrix(&s.bind, f.bones.rest[b]);
    s.animated = f.bones.animated[b];
  }
  model->positionCount = model->normalCount = kVertices;
  model->positions.assign(f.positions.begin(), f.positions.end());
  model->normals.assign(kVertices, D3DVECTOR{0, 1, 0});
  model->skin.assign(f.skin.begin(), f.skin.end());
  model->animated = 1;
  model->renderType = 0;
  model->normalMode = 1;
  model->normalParameter = state.range(0);
  for (auto _ : state) {
    SkinModel(model, slot);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  DestroyAllModels();
  DeleteCriticalSection(&g_engineMain.loaderLock);
}
BENCHMARK(BM_SkinModel)->Arg(1)->ArgName("normalsByBone");

// The bandwidth bound: the same bytes read (position and skin record) and written (position).
void BM_CopySameBytes(benchmark::State& state) {
  SkinFixture f;
  for (auto _ : state) {
    const D3DVECTOR* in = f.positions.data();
    const SkinWeight* skin = f.skin.data();
    D3DVECTOR* out = f.out.data();
    for (int32_t i = 0; i < kVertices; ++i) {
      out[i] = in[i];
      out[i].x += skin[i].weight;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_CopySameBytes);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "CPU skinning of 20000 vertices, 60 bones", "BM_SkinPoints", "BM_CopySameBytes", 4.0);
  PrintGoal(reporter, "CPU skinning with normals by bone", "BM_SkinModel/normalsByBone:1", "BM_CopySameBytes", 0);
  benchmark::Shutdown();
  return 0;
}
