// The tile map on the headless device: DrawMap2 of a full 64 x 64 map over 16 tile pictures (the
// picture changes from each cell to the next, so a texture is bound per cell) against 4,096
// DrawQuad2D calls of the same quads with one bound texture, each frame ending with a read-back so
// the rasteriser has finished. Goal: the map at most 1.3 times the plain quads. Also LoadMap2 of
// that map with its 16 pictures. Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "content/map2.h"
#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/files.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"

namespace {

constexpr int kFrames = 30;
constexpr char kMapFile[] = "bench.map2";

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A 32 x 32 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t pixels = 32 * 32 * 3, size = 54 + pixels;
  std::vector<uint8_t> f(size, 0);
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  u32(2, size);
  u32(10, 54);
  u32(14, 40);
  u32(18, 32);
  u32(22, 32);
  f[26] = 1;
  f[28] = 24;
  u32(34, pixels);
  for (uint32_t i = 54; i < size; i += 3) {
    f[i] = b;
    f[i + 1] = g;
    f[i + 2] = r;
  }
  return f;
}

struct Bench {
  bool ready = false;
  std::string folder;
  IDirect3DSurface9* copy = nullptr;
};

Bench g_bench;

// The engine started, a folder of 16 tile pictures and the map file, the map loaded.
Bench& TheBench() {
  Bench& bench = g_bench;
  if (bench.ready) return bench;
  if (!StartBenchEngine()) return bench;
  char pattern[] = "/tmp/qz_bench_tile_map_XXXXXX";
  if (!mkdtemp(pattern)) return bench;
  bench.folder = pattern;
  std::string windowsFolder = bench.folder;
  for (char& c : windowsFolder)
    if (c == '/') c = '\\';
  SetCurrentDirectoryA(windowsFolder.c_str());
  Map2* map = NewMap2();
  map->pictureCount = kMap2MaxPictures;
  for (int i = 0; i < kMap2MaxPictures; ++i) {
    std::snprintf(map->names[i], sizeof map->names[i], "tile%02d.bmp", i);
    const std::vector<uint8_t> bmp = SolidBmp(static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 128);
    FILE* f = FileOpen(map->names[i], "wb");
    if (!f) return bench;
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
  }
  map->width = map->height = kMap2MaxSide;
  for (int r = 0; r < kMap2MaxSide; ++r)
    for (int c = 0; c < kMap2MaxSide; ++c) map->grid[r][c] = (r + c) % kMap2MaxPictures;
  if (!WriteMap2File(map, kMapFile) || !LoadMap2(map, kMapFile)) return bench;
  bench.copy = MakeBackBufferCopy();
  bench.ready = true;
  return bench;
}

template <typename Draw>
double FramesMs(const Bench& bench, Draw draw) {
  IDirect3DDevice9* device = g_framework.device;
  const double start = NowMs();
  for (int f = 0; f < kFrames; ++f) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    SetDefaultRenderStates();
    draw();
    device->EndScene();
    ReadBackBuffer(bench.copy);
  }
  return (NowMs() - start) / kFrames;
}

void DrawMap() { DrawMap2(0, 0); }

// The same 4,096 quads as the map, one texture bound for all of them.
void DrawPlainQuads() {
  g_framework.device->SetTexture(0, g_map2TilePictures[0].texture);
  for (int32_t r = 0; r < kMap2MaxSide; ++r)
    for (int32_t c = 0; c < kMap2MaxSide; ++c) {
      const int32_t x = 32 * c, y = 32 * r;
      DrawQuad2D({x, y, 255, 255, 255, 255, 0, 0}, {x + 32, y, 255, 255, 255, 255, 1, 0},
                 {x + 32, y + 32, 255, 255, 255, 255, 1, 1}, {x, y + 32, 255, 255, 255, 255, 0, 1});
    }
}

void BM_MapAgainstPlainQuads(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ready) return state.SkipWithError("no device or no map");
  FramesMs(bench, DrawMap);  // programs and textures made once, before timing
  FramesMs(bench, DrawPlainQuads);
  // Each iteration runs both in turn; the best of each is kept, the figure least disturbed by
  // whatever else the machine is doing.
  double map = 1e9, plain = 1e9;
  for (auto _ : state) {
    const double m = FramesMs(bench, DrawMap);
    const double p = FramesMs(bench, DrawPlainQuads);
    map = std::min(map, m);
    plain = std::min(plain, p);
    state.SetIterationTime((m + p) * kFrames / 1e3);
  }
  state.counters["map_ms"] = map;
  state.counters["plain_ms"] = plain;
  state.counters["ratio"] = plain > 0 ? map / plain : 0;
  state.counters["goal_1.3"] = plain > 0 && map <= 1.3 * plain ? 1 : 0;
}
BENCHMARK(BM_MapAgainstPlainQuads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Reading the map file and loading its 16 tile pictures.
void BM_LoadMap2(benchmark::State& state) {
  Bench& bench = TheBench();
  if (!bench.ready) return state.SkipWithError("no device or no map");
  for (auto _ : state)
    if (!LoadMap2(GetMap2(), kMapFile)) return state.SkipWithError("the map did not load");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadMap2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_bench.folder.empty()) {
    unlink((g_bench.folder + "/" + kMapFile).c_str());
    for (int i = 0; i < kMap2MaxPictures; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/tile%02d.bmp", i);
      unlink((g_bench.folder + name).c_str());
    }
    rmdir(g_bench.folder.c_str());
  }
  FreeMap2();
  if (g_bench.copy) g_bench.copy->Release();
  return 0;
}
