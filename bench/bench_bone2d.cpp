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

#include "app/device_framework.h"
#include "app/lib_init.h"
#include "content/bone2d.h"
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
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  // The frame drawn second in an iteration runs slower, so the two take turns at going first; the
  // median of the iterations' ratios leaves out the frames a burst of load on the machine slowed.
  double seconds[2] = {0, 0};  // plain, model
  std::vector<double> ratios;
  bool modelFirst = false;
  for (auto _ : state) {
    double took[2] = {0, 0};
    for (bool model : {modelFirst, !modelFirst}) {
      const double t0 = now();
      frame(model);
      took[model] = now() - t0;
      seconds[model] += took[model];
    }
    if (took[0] > 0) ratios.push_back(took[1] / took[0]);
    modelFirst = !modelFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = seconds[0] / n * 1000;
  state.counters["bone2d_ms"] = seconds[1] / n * 1000;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_Bone2DDrawAgainstPlainTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Keeps each benchmark's times per iteration for the goal lines: processor time for the update,
// which runs on this thread alone; the draws compare their real times, since the rasteriser's
// threads finish them.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const double n = static_cast<double>(run.iterations);
      times[run.benchmark_name()] = {run.cpu_accumulated_time / n, run.real_accumulated_time / n};
      if (run.counters.count("ratio")) drawRatio = run.counters.at("ratio");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double cpu, real;
  };
  std::map<std::string, Times> times;
  double drawRatio = -1;
};

void PrintGoal(const GoalReporter& r, const char* what, const char* measured, const char* baseline, double limit) {
  auto m = r.times.find(measured), b = r.times.find(baseline);
  if (m == r.times.end() || b == r.times.end() || b->second.cpu <= 0) return;
  const double ratio = m->second.cpu / b->second.cpu;
  std::printf("%s: %.2f x the baseline's processor time (goal at most %.1f): %s\n", what, ratio, limit,
              ratio <= limit ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "Bone2D_Update", "BM_Bone2DUpdate", "BM_TransformPointPerVertex", 3.0);
  if (reporter.drawRatio >= 0)
    std::printf("Bone2D_Draw: %.2f x the plain triangles' real time, median of the frame pairs (goal at most 1.2): %s\n",
                reporter.drawRatio, reporter.drawRatio <= 1.2 ? "met" : "NOT MET");
  benchmark::Shutdown();
  return 0;
}
