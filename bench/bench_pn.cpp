// Curved PN triangles on the headless device: one scene object showing a 1280-triangle sphere
// material (render type 0, radial normals, lit) drawn with fill mode 5 against the same material
// with fill mode 4, in frame pairs of the same run. Each frame is DrawScene and a read-back, so the
// rasteriser has finished. Goal: at level 4 (25 x the triangles) at most 4 x the flat frame; level 8
// (81 x) is recorded.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_pairs.h"
#include "bench/bench_scene.h"
#include "model/mesh_tables.h"
#include "render/immediate_draw.h"
#include "render/pn_triangles.h"

namespace {

struct Vec {
  float x, y, z;
};
Vec Unit(Vec v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// The unit icosahedron's faces split in four `passes` times, corners pushed onto the sphere:
// 20 x 4^passes triangles.
std::vector<std::array<Vec, 3>> IcoSphere(int passes) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2;
  const Vec v[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                     {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                        {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  std::vector<std::array<Vec, 3>> faces;
  for (const auto& i : f) faces.push_back({Unit(v[i[0]]), Unit(v[i[1]]), Unit(v[i[2]])});
  for (int p = 0; p < passes; ++p) {
    std::vector<std::array<Vec, 3>> next;
    for (const auto& a : faces) {
      auto mid = [](Vec p, Vec q) { return Unit({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}); };
      const Vec m01 = mid(a[0], a[1]), m12 = mid(a[1], a[2]), m20 = mid(a[2], a[0]);
      next.push_back({a[0], m01, m20});
      next.push_back({m01, a[1], m12});
      next.push_back({m20, m12, a[2]});
      next.push_back({m01, m12, m20});
    }
    faces = std::move(next);
  }
  return faces;
}

struct Scene {
  bool ready = false;
  int32_t slot = -1;
  IDirect3DSurface9* copy = nullptr;
};

// A sphere of radius 4 in one white lit material, clockwise seen from outside, at the origin.
Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  SetScreenSizeForTest(1920, 1080);
  if (!StartBenchEngine()) return scene;
  scene.slot = AllocModelSlot();
  Model3* m = GetModel(scene.slot);
  SizeMaterials(m, 1);
  m->materialCount = 1;
  for (const auto& tri : IcoSphere(3)) {
    ModelFace face{};
    face.cornerCount = 3;
    const Vec e{tri[1].x - tri[0].x, tri[1].y - tri[0].y, tri[1].z - tri[0].z};
    const Vec g{tri[2].x - tri[1].x, tri[2].y - tri[1].y, tri[2].z - tri[1].z};
    const Vec n{e.y * g.z - e.z * g.y, e.z * g.x - e.x * g.z, e.x * g.y - e.y * g.x};
    const bool outward = n.x * tri[0].x + n.y * tri[0].y + n.z * tri[0].z > 0;
    const Vec c = Unit({tri[0].x + tri[1].x + tri[2].x, tri[0].y + tri[1].y + tri[2].y, tri[0].z + tri[1].z + tri[2].z});
    face.normal = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) {
      const Vec& p = tri[outward ? k : (3 - k) % 3];
      const int32_t i = AddBenchCorner(m, {4 * p.x, 4 * p.y, 4 * p.z}, {p.x, p.y, p.z}, {p.x * 0.5f + 0.5f, p.y * 0.5f + 0.5f});
      face.corners[k] = {i, i, i, i, 0};
    }
    m->faces.push_back(face);
    ++m->faceCount;
  }
  FinishBenchModel(scene.slot);
  SetRenderType(m, 0);
  BuildRenderResources(m, scene.slot);
  const int32_t object = Chara_Create();
  Chara_Get(object)->modelSlot = scene.slot;
  Chara_UpdateWorld(object);
  SetCameraEye(0, 0, -15);
  SetLightPosition(0, 0, -30);
  scene.copy = MakeBackBufferCopy();
  scene.ready = true;
  return scene;
}

// Fill mode 5 at the level against fill mode 4, the frames taking turns.
void BM_PnAgainstFlat(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  Model3* m = GetModel(scene.slot);
  m->subdivisionLevel = static_cast<int16_t>(state.range(0));
  auto frame = [&](bool curved) {
    m->materials[0].fillMode = curved ? kFillSolidSmooth : kFillSolid;
    DrawScene();
    ReadBackBuffer(scene.copy);
  };
  frame(false);  // untimed: the rasteriser prepares its states on first use
  frame(true);
  const FramePairTimes times = TimeFramePairs(state, frame);
  state.counters["flat_ms"] = times.baselineSeconds * 1000;
  state.counters["pn_ms"] = times.measuredSeconds * 1000;
  state.counters["ratio"] = times.medianRatio;
  state.counters["input_triangles"] = m->faceCount;
}
BENCHMARK(BM_PnAgainstFlat)->ArgName("level")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatioGoal(reporter, "PN triangles, level 4", "BM_PnAgainstFlat/level:4/", "the flat frame", 4.0);
  PrintRatioGoal(reporter, "PN triangles, level 8", "BM_PnAgainstFlat/level:8/", "the flat frame", 0);
  benchmark::Shutdown();
  return 0;
}
