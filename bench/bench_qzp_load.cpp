// .QZP load throughput: a 100k-vertex model written once, then loaded again and again from a warm
// file cache through LoadModelFile (read, parse, commit, post-processing), reported in bytes and
// models per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/threads.h"

namespace {

// Builds a synthetic model in a store slot, serialises it to a temporary folder and frees the
// slot, so that the timed loop starts from the file alone. Each iteration loads into a slot, then
// releases and sweeps it off the clock. The loader lock is set up before the first store call and
// deleted after the last.
constexpr int32_t kVertices = 100000;

std::string WriteBigModel(size_t* bytesOut) {
  int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  m->positionCount = m->normalCount = m->uvCount = kVertices;
  m->positions.resize(kVertices);
  m->normals.resize(kVertices);
  m->uvs.resize(kVertices);
  m->skin.assign(kVertices, SkinWeight{1, 0, 1.0f, 0});
  for (int32_t i = 0; i < kVertices; ++i) {
    // Vertices fill a flat grid 317 wide: vertex 318 lands at (1, 1, 0).
    m->positions[i] = {static_cast<float>(i % 317), static_cast<float>(i / 317), 0};
    m->normals[i] = {0, 0, -1};
    m->uvs[i] = {static_cast<float>(i % 317) / 317.0f, 0};
  }
  // Each face takes three consecutive vertices, so the last one, 99997, ends at vertex 99999,
  // still in range.
  const int32_t faces = kVertices - 2;
  m->faceCount = faces;
  GrowFaces(m, faces);
  for (int32_t f = 0; f < faces; ++f) {
    m->faces[f].cornerCount = 3;
    for (int c = 0; c < 3; ++c) m->faces[f].corners[c] = {f + c, f + c, 0, f + c, 0};
  }
  std::vector<uint8_t> bytes;
  SerializeQzpModel(m, &bytes);
  ReleaseModelSlot(slot);
  SweepModels();
  char pattern[] = "/tmp/qz_bench_XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::string file = folder + "/big.qzp";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  *bytesOut = bytes.size();
  // The loader is given a path with backslashes; the benchmark turns them back before deleting the
  // folder.
  for (char& c : file)
    if (c == '/') c = '\\';
  return file;
}

void BM_LoadQzp100kVertices(benchmark::State& state) {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  size_t size = 0;
  const std::string path = WriteBigModel(&size);
  for (auto _ : state) {
    int32_t slot = LoadModelFile(-1, path.c_str());
    // Leaves the loop rather than the function, so the cleanup below still runs.
    if (slot < 0) {
      state.SkipWithError("load failed");
      break;
    }
    // Freeing the model is kept out of the measured time.
    state.PauseTiming();
    ReleaseModelSlot(slot);
    SweepModels();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  DestroyAllModels();
  DeleteCriticalSection(&g_engineMain.loaderLock);
  std::string host = path;
  for (char& c : host)
    if (c == '\\') c = '/';
  std::filesystem::remove_all(std::filesystem::path(host).parent_path());  // the file and its folder
}
BENCHMARK(BM_LoadQzp100kVertices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
