// A 2D bone model of 2000 vertices, 1000 quads and 64 bones, headless. Goals, each against its
// baseline in the same run (printed at the end):
//   Bone2D_Update (pose, bind pose and skinning) at most 3 x one TransformPoint per vertex alone;
//   Bone2D_Draw at most 1.2 x 2000 plain DrawTriangle2D calls of the same triangles.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/lib_init.h"
#include "bench/bench_goals.h"
#include "bench/bench_pairs.h"
#include "content/bone2d.h"
#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/module.h"
#include "platform/win/threads.h"
#include "render/immediate_draw.h"

namespace {

constexpr int32_t kBones = 64;
constexpr int32_t kColumns = 50;  // vertices in a grid of 50 x 40
constexpr int32_t kVertices = 2000;
constexpr int32_t kQuads = 1000;   // the grid's first 1000 cells, in groups of ten
constexpr int32_t kSlot = 0;

// A tree of 64 bones with three keys each; every other vertex weighted half and half to two bones.
void Build(Bone2DModel* m) {
  m->boneCount = kBones;
  m->motionCount = 1;
  m->motions[0].length = 120;
  for (int32_t b = 0; b < kBones; ++b) {
    Bone2DBone& bone = m->bones[b];
    bone.x = static_cast<float>(b % 8) * 12.0f;
    bone.y = static_cast<float>(b / 8) * 9.0f;
    bone.angle = static_cast<float>(b) * 3.0f;
    bone.scaleX = bone.scaleY = 1;
    bone.parent = b / 2;  // a tree: every parent precedes its children
    Bone2DKeyList list;
    list.keys = {{0, 0, 0, 0, 1, 1}, {40, 2, 1, 15, 1.1f, 0.9f}, {80, -1, 2, -10, 1, 1}};
    list.count = 3;
    bone.keyLists.assign(1, list);
  }
  for (int32_t i = 0; i < kVertices; ++i) {
    const int32_t column = i % kColumns, row = i / kColumns;
    m->positions.push_back({40 + static_cast<float>(column) * 22.0f, 40 + static_cast<float>(row) * 15.0f});
    const uint16_t a = static_cast<uint16_t>(i % kBones), b = static_cast<uint16_t>((i * 7 + 3) % kBones);
    m->skins.push_back({a, b, i % 2 ? 0.5f : 1.0f, 1});
    m->coords.push_back({static_cast<float>(column) / kColumns, static_cast<float>(row) / 40});
  }
  m->vertexCount = m->coordCount = static_cast<uint16_t>(kVertices);
  m->deformed.assign(kVertices, Bone2DPoint{0, 0});
  for (int32_t n = 0; n < kQuads; ++n) {
    const int16_t p = static_cast<int16_t>((n / (kColumns - 1)) * kColumns + n % (kColumns - 1));
    const int16_t q = static_cast<int16_t>(p + kColumns);
    const int16_t corners[4] = {p, static_cast<int16_t>(p + 1), static_cast<int16_t>(q + 1), q};
    Bone2DFace face{1, 4, {}, (n / 10) % 4};
    for (int k = 0; k < 4; ++k) face.corners[k] = {corners[k], 0, corners[k]};
    m->faces.push_back(face);
  }
  m->faceCount = kQuads;
  m->groupCount = 4;
  for (int32_t g = 0; g < 4; ++g) {
    m->groups[g].drawFlag = 4;
    m->groups[g].texture = 0;
    m->groups[g].r = m->groups[g].g = m->groups[g].b = 200;
    m->groups[g].a = 255;
  }
  m->frame = 50;
}

struct Scene {
  bool ready = false;
  IDirect3DSurface9* copy = nullptr;
  std::vector<Corner2D> corners;  // the triangles Bone2D_Draw sends, for the baseline
};

Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  D3D9SetPresentPacing(false);
  InitializeCriticalSection(&g_engineMain.loaderLock);
  if (!QZ::LibInit(GetModuleHandleA(nullptr))) return scene;
  Bone2DModel* m = Bone2D_NewInSlot(kSlot);
  g_bone2D.enabled[kSlot] = 1;
  Build(m);
  Bone2D_SetPos(m, 100, 60);
  IDirect3DDevice9* device = g_framework.device;
  device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &g_bone2D.textures[kSlot][0], nullptr);
  device->CreateOffscreenPlainSurface(static_cast<UINT>(g_framework.backBufferWidth),
                                      static_cast<UINT>(g_framework.backBufferHeight), D3DFMT_X8R8G8B8,
                                      D3DPOOL_SYSTEMMEM, &scene.copy, nullptr);
  Bone2D_Update();
  std::vector<Bone2DFace> inDrawOrder = m->faces;  // group by group, as the model draws them
  std::stable_sort(inDrawOrder.begin(), inDrawOrder.end(),
                   [](const Bone2DFace& a, const Bone2DFace& b) { return a.group < b.group; });
  for (const Bone2DFace& face : inDrawOrder) {
    const int16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int16_t k : order) {
      const Bone2DPoint& p = m->deformed[static_cast<size_t>(face.corners[k].vertex)];
      const Bone2DTexCoord& uv = m->coords[static_cast<size_t>(face.corners[k].coord)];
      scene.corners.push_back({static_cast<int32_t>(p.x + m->x), static_cast<int32_t>(p.y + m->y), 200, 200, 200, 255,
                               uv.u, uv.v});
    }
  }
  scene.ready = true;
  return scene;
}

void Finish(const Scene& scene) {
  IDirect3DDevice9* device = g_framework.device;
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->GetRenderTargetData(back, scene.copy);
  back->Release();
}

void BM_TransformPointPerVertex(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  const Bone2DModel& m = *Bone2D_Get(kSlot);
  std::vector<D3DVECTOR> out(kVertices);
  for (auto _ : state) {
    for (int32_t i = 0; i < kVertices; ++i) {
      const Bone2DPoint& p = m.positions[static_cast<size_t>(i)];
      TransformPoint(&out[static_cast<size_t>(i)], {p.x, p.y, 0},
                     &g_bone2DPose.animated[kSlot][m.skins[static_cast<size_t>(i)].boneA]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_TransformPointPerVertex)->Unit(benchmark::kMicrosecond);

void BM_Bone2DUpdate(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) {
    Bone2D_Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Bone2DUpdate)->Unit(benchmark::kMicrosecond);

// The two draws alternate within each iteration, so that both meet the same load of a shared
// machine; each frame ends with a read-back, so the rasteriser has finished the same pixels.
void BM_Bone2DDrawAgainstPlainTriangles(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  IDirect3DDevice9* device = g_framework.device;
  auto frame = [&](bool model) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    if (model) {
      Bone2D_Draw();
    } else {
      device->SetTexture(0, g_bone2D.textures[kSlot][0]);
      for (size_t i = 0; i + 2 < scene.corners.size(); i += 3)
        DrawTriangle2D(scene.corners[i], scene.corners[i + 1], scene.corners[i + 2]);
    }
    device->EndScene();
    Finish(scene);
  };
  frame(false);  // untimed: the rasteriser prepares its states on first use
  frame(true);
  const FramePairTimes times = TimeFramePairs(state, frame);
  state.counters["plain_ms"] = times.baselineSeconds * 1000;
  state.counters["bone2d_ms"] = times.measuredSeconds * 1000;
  state.counters["ratio"] = times.medianRatio;
}
BENCHMARK(BM_Bone2DDrawAgainstPlainTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "Bone2D_Update", "BM_Bone2DUpdate", "BM_TransformPointPerVertex", 3.0);
  PrintRatioGoal(reporter, "Bone2D_Draw", "BM_Bone2DDrawAgainstPlainTriangles", "the plain triangles' real time", 1.2);
  benchmark::Shutdown();
  return 0;
}
