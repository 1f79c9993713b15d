// Map3 load: a 2021000 map of 1,000 object placements over 4 small placed models (each placement
// with a name list), from a warm file cache. Measured: one fread of the file (the baseline), the
// reader (the file read as LoadMap3 reads it, then ReadMap3Image), the whole LoadMap3 (and the
// FreeMap3 that undoes it, untimed), and the four model loads alone. The goals, checked at the end
// on the best of the repetitions (--benchmark_repetitions=N): the reader at most 3 times the
// fread, LoadMap3 minus the model loads at most 10 times the fread.
#include <benchmark/benchmark.h>

#include "bench/bench_goals.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/map3.h"
#include "content/map_shared.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/files.h"
#include "platform/win/threads.h"

namespace {

constexpr int32_t kModels = 4;
constexpr int32_t kObjects = 1000;

struct Fixture {
  std::string host;       // the data folder
  std::string windows;    // the same as a Windows path
  std::string mapHost;    // the map file
  size_t mapBytes = 0;
};

// A small model: one quad.
std::vector<uint8_t> SmallModel() {
  const int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  SizeMaterials(m, 1);
  m->materialCount = 1;
  ModelFace face{};
  face.cornerCount = 4;
  for (int k = 0; k < 4; ++k) {
    m->positions.push_back({float(k & 1), float(k >> 1), 0});
    m->normals.push_back({0, 0, -1});
    m->colours.push_back({255, 255, 255, 255});
    m->uvs.push_back({0, 0});
    m->skin.push_back({0, 0, 0.0f, 0});
    face.corners[k] = {k, k, k, k, 0};
  }
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = 4;
  m->faces.push_back(face);
  m->faceCount = 1;
  std::vector<uint8_t> bytes;
  SerializeQzpModel(m, &bytes);
  ReleaseModelSlot(slot);
  SweepModels();
  return bytes;
}

void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string g_folder;  // the fixture's folder, once made

Fixture& TheFixture() {
  static Fixture fixture = [] {
    Fixture f;
    char pattern[] = "/tmp/qz_bench_map_XXXXXX";
    f.host = mkdtemp(pattern);
    g_folder = f.host;
    f.windows = f.host;
    std::replace(f.windows.begin(), f.windows.end(), '/', '\\');
    std::filesystem::create_directories(f.host + "/mdl");
    const std::vector<uint8_t> model = SmallModel();
    auto map = std::make_unique<Map3>();
    ResetMap3(map.get());
    for (int32_t i = 0; i < kModels; ++i) {
      WriteHost(f.host + "/mdl/m" + std::to_string(i) + ".qzp", model);
      Map3ModelPlacement p;
      std::snprintf(p.folder, sizeof p.folder, "mdl");
      std::snprintf(p.file, sizeof p.file, "m%d.qzp", i);
      p.names.resize(3);
      for (size_t n = 0; n < p.names.size(); ++n) std::snprintf(p.names[n].text, sizeof p.names[n].text, "name%zu", n);
      map->modelPlacements.push_back(p);
    }
    for (int32_t i = 0; i < kObjects; ++i) {
      Map3ObjectPlacement o;
      o.placementIndex = i % kModels;
      o.position[0] = float(i % 32);
      o.position[2] = float(i / 32);
      o.rotation[1] = float(i);
      o.names.resize(1);
      std::snprintf(o.names[0].text, sizeof o.names[0].text, "object%d", i);
      map->objectPlacements.push_back(o);
    }
    const std::vector<uint8_t> bytes = BuildMap3Image(*map);
    f.mapHost = f.host + "/town.map3";
    WriteHost(f.mapHost, bytes);
    f.mapBytes = bytes.size();
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", f.windows.c_str());
    SetCurrentDirectoryA(f.windows.c_str());
    return f;
  }();
  return fixture;
}

void BM_FreadMapFile(benchmark::State& state) {
  const Fixture& f = TheFixture();
  std::vector<uint8_t> buffer(f.mapBytes);
  for (auto _ : state) {
    FILE* file = std::fopen(f.mapHost.c_str(), "rb");
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.mapBytes));
}
BENCHMARK(BM_FreadMapFile)->Unit(benchmark::kMicrosecond);

void BM_ReadMap3(benchmark::State& state) {
  TheFixture();
  auto map = std::make_unique<Map3>();
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    FileHelper::ReadWholeFile("town.map3", &bytes);
    ResetMap3(map.get());
    if (!ReadMap3Image(map.get(), bytes.data(), bytes.size(), "town.map3")) return state.SkipWithError("refused");
    benchmark::DoNotOptimize(map->objectPlacements.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReadMap3)->Unit(benchmark::kMicrosecond);

void BM_LoadMap3(benchmark::State& state) {
  TheFixture();
  for (auto _ : state) {
    const int32_t slot = LoadMap3("town.map3");
    if (slot < 0) return state.SkipWithError("load failed");
    state.PauseTiming();
    FreeMap3(slot);
    SweepModels();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoadMap3)->Unit(benchmark::kMicrosecond);

// The four placed models alone, loaded as LoadMap3 loads them.
void BM_LoadFourModels(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const std::string folder = f.windows + "\\mdl";
  int32_t slots[kModels];
  for (auto _ : state) {
    for (int32_t i = 0; i < kModels; ++i)
      slots[i] = LoadModelFromFolder(folder.c_str(), ("m" + std::to_string(i) + ".qzp").c_str());
    state.PauseTiming();
    for (int32_t slot : slots) ReleaseModelSlot(slot);
    SweepModels();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFourModels)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process from one iteration to the next, in every benchmark here:
  // otherwise whether the allocator hands the models' megabytes back to the system between
  // iterations (and the next timed load faults them in again) depends on what else the heap holds
  // at that moment, and that would enter the difference of LoadMap3 and the model loads measured
  // alone. Every load is measured warm, as the goals state.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // The loads and the frees at the end take the loader's lock, also when no benchmark runs.
  InitializeCriticalSection(&g_engineMain.loaderLock);
  benchmark::Initialize(&argc, argv);
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool met = reporter.Check("BM_ReadMap3", nullptr, "BM_FreadMapFile", 3.0);
  met = reporter.Check("BM_LoadMap3", "BM_LoadFourModels", "BM_FreadMapFile", 10.0) && met;
  FreeAllMap3();
  DestroyAllModels();
  Chara_DestroyAll();
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
  benchmark::Shutdown();
  return met ? 0 : 1;
}
