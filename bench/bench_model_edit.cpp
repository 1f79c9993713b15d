// The mesh tools on a 200 x 200-quad grid (160000 corners, each with its own position, normal,
// colour and UV, as a reader leaves a model before welding): welding and building the sub-meshes,
// each against a deep copy of the same model (the goal is at most 10 times the copy; a scan of
// the list per corner would be hundreds of times). And the stencil volumes of 20 casters of 1000
// triangles against gathering their corners (the goal is at most 8 times, with at most 4.4 MB of
// volume storage).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/mesh_tables.h"
#include "model/model_editing.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/win/threads.h"
#include "render/scene_light.h"
#include "render/stencil_shadow.h"

namespace {

constexpr int32_t kGrid = 200;
constexpr int32_t kCasters = 20;

struct Store {
  Store() { InitializeCriticalSection(&g_engineMain.loaderLock); }
  ~Store() {
    DestroyAllModels();
    Chara_DestroyAll();
    ReleaseStencilShadows();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
};

// The grid model in a slot of its own.
int32_t GridModel() {
  const int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  const int32_t corners = 4 * kGrid * kGrid;
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = corners;
  m->positions.resize(corners);
  m->normals.assign(corners, D3DVECTOR{0, 0, -1});
  m->colours.assign(corners, ModelColour{255, 255, 255, 255});
  m->uvs.resize(corners);
  m->skin.assign(corners, SkinWeight{1, 0, 1.0f, 0});
  m->faceCount = kGrid * kGrid;
  GrowFaces(m, m->faceCount);
  const int dx[4] = {0, 0, 1, 1}, dy[4] = {0, 1, 1, 0};
  for (int32_t q = 0; q < kGrid * kGrid; ++q) {
    ModelFace& face = m->faces[static_cast<size_t>(q)];
    face.cornerCount = 4;
    for (int c = 0; c < 4; ++c) {
      const int32_t i = 4 * q + c;
      const float x = float(q % kGrid + dx[c]), y = float(q / kGrid + dy[c]);
      m->positions[static_cast<size_t>(i)] = {x, y, std::sin(x * 0.1f) * std::cos(y * 0.1f)};
      m->uvs[static_cast<size_t>(i)] = {x / kGrid, y / kGrid};
      face.corners[c] = {i, i, i, i, 0};
    }
  }
  return slot;
}

void BM_CopyModel(benchmark::State& state) {
  Store store;
  Model3* grid = GetModel(GridModel());
  Model3* copy = GetModel(AllocModelSlot());
  for (auto _ : state) {
    CopyModel(grid, copy, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4 * kGrid * kGrid);
}
BENCHMARK(BM_CopyModel)->Unit(benchmark::kMillisecond);

void BM_WeldModel(benchmark::State& state) {
  Store store;
  Model3* grid = GetModel(GridModel());
  Model3* work = GetModel(AllocModelSlot());
  for (auto _ : state) {
    state.PauseTiming();
    CopyModel(grid, work, 1);
    state.ResumeTiming();
    WeldModel(work);
    SweepModels();  // frees the weld's temporary copy
    benchmark::ClobberMemory();
  }
  state.counters["positions"] = work->positionCount;
  state.SetItemsProcessed(state.iterations() * 4 * kGrid * kGrid);
}
BENCHMARK(BM_WeldModel)->Unit(benchmark::kMillisecond);

void BM_BuildSubMeshes(benchmark::State& state) {
  Store store;
  Model3* grid = GetModel(GridModel());
  for (auto _ : state) {
    BuildSubMeshes(grid);
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = grid->materials[0].subVertexCount;
  state.SetItemsProcessed(state.iterations() * 4 * kGrid * kGrid);
}
BENCHMARK(BM_BuildSubMeshes)->Unit(benchmark::kMillisecond);

// A sphere of 20 rings of 25 quads (1000 triangles), ready to draw as render type 0.
int32_t SphereCaster() {
  const int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  constexpr int rings = 20, segments = 25;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const float a = 3.14159265f * r / rings, b = 2 * 3.14159265f * s / segments;
      m->positions.push_back({std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)});
    }
  m->positionCount = static_cast<int32_t>(m->positions.size());
  m->skin.assign(m->positions.size(), SkinWeight{0, 0, 0.0f, 0});
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      ModelFace face{};
      face.cornerCount = 4;
      const int p[4] = {r * segments + s, (r + 1) * segments + s, (r + 1) * segments + (s + 1) % segments,
                        r * segments + (s + 1) % segments};
      for (int c = 0; c < 4; ++c) face.corners[c].position = p[c];
      m->faces.push_back(face);
    }
  m->faceCount = static_cast<int32_t>(m->faces.size());
  m->shadowType = 4;
  m->renderType = 0;
  m->loaded.Store(1);
  GetModelRuntime(slot)->ready = 1;
  return slot;
}

struct Casters {
  Casters() {
    g_sceneLight.x = 30, g_sceneLight.y = 50, g_sceneLight.z = -40;
    const int32_t slot = SphereCaster();
    for (int32_t i = 0; i < kCasters; ++i) {
      const int32_t object = Chara_Create();
      CHARA_OBJECT* o = Chara_Get(object);
      o->modelSlot = slot;
      o->Chara_SetPos(float(3 * (i % 5)), 0, float(3 * (i / 5)));
      Chara_UpdateWorld(object);
    }
  }
};

void BM_ShadowVolumeBuild(benchmark::State& state) {
  Store store;
  Casters casters;
  for (auto _ : state) {
    ShadowVolumeBuild();
    benchmark::ClobberMemory();
  }
  int32_t vertices = 0;
  for (int32_t i = 0; i < kCasters; ++i) {
    int32_t count = 0;
    GetShadowVolume(i, &count);
    vertices += count;
  }
  state.counters["volume vertices"] = vertices;
  state.counters["volume MB"] = static_cast<double>(GetShadowVolumeStorage()) / 1e6;
  state.SetItemsProcessed(state.iterations() * kCasters * 1000);
}
BENCHMARK(BM_ShadowVolumeBuild)->Unit(benchmark::kMicrosecond);

// The baseline: each caster's triangle corners gathered into one array.
void BM_GatherCasterCorners(benchmark::State& state) {
  Store store;
  Casters casters;
  std::vector<D3DVECTOR> corners;
  for (auto _ : state) {
    corners.clear();
    for (int32_t i = 0; i < kCasters; ++i) {
      const Model3* m = GetModel(Chara_Get(i)->modelSlot);
      for (int32_t f = 0; f < m->faceCount; ++f) {
        const ModelFace& face = m->faces[static_cast<size_t>(f)];
        for (int32_t k = 0; k + 2 < face.cornerCount; ++k)
          for (int32_t c : {0, k + 1, k + 2}) corners.push_back(m->positions[static_cast<size_t>(face.corners[c].position)]);
      }
    }
    benchmark::DoNotOptimize(corners.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCasters * 1000);
}
BENCHMARK(BM_GatherCasterCorners)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
