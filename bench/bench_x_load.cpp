// X-file loading: D3DXLoadMeshFromXA of anim_test.x and of a generated 60000-vertex mesh as text,
// binary and compressed binary, in MB/s of file, each against the tokeniser alone (every token and
// every value of the binary lists read) over the same bytes in the same run: "vs_tokens" is the
// load's rate over the tokeniser's. The compressed file also reports its time over the binary
// file's ("vs_binary"). Then ImportXModel of anim_test.x per second, weld included.
// Where the build found them, two other X readers load the same files in the same run as
// baselines: assimp's (its importer with no post-processing) and Irrlicht's (its mesh loader on
// the null device, the mesh dropped from its cache after each load). The goal lines: the load at
// most half assimp's time and at most Irrlicht's.
#include <benchmark/benchmark.h>

#include "bench/bench_goals.h"
#include "bench/bench_seconds.h"
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "model/model_store.h"
#include "model/x_model.h"
#include "platform/d3d/d3dx_mesh.h"
#include "platform/d3d/d3dx_texture_image.h"
#include "platform/d3d/d3dx_xfile_tokens.h"
#include "platform/win/threads.h"
#include "tests/platform_d3dx_mesh/x_file_builder.h"

#if defined(QZ_BENCH_ASSIMP)
#include <assimp/cimport.h>
#include <assimp/scene.h>
#endif
#if defined(QZ_BENCH_IRRLICHT)
#include "bench/irrlicht_baseline.h"
#endif

namespace {

constexpr int kColumns = 300, kRows = 200;  // 60000 vertices

// The folder is made on the first call and its path is kept, so the grid files and the clean-up in
// main use the same one. The pattern is a writable array because mkdtemp replaces its X characters
// in place.
std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/qz_bench_x_XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

std::string Windows(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A grid of kColumns x kRows vertices with normals and texture coordinates, two triangles per cell.
XFileBuilder GridMesh() {
  // One builder holds the mesh and File asks it for each encoding, so the text, binary and
  // compressed files describe the same data.
  XFileBuilder b;
  std::vector<double> positions, normals, uvs;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      // The height steps through 0 to 0.10, so the grid is not flat: x = 3, y = 2 gives 27 % 11 =
      // 5, a z of 0.05.
      positions.insert(positions.end(), {x * 0.1, y * 0.1, 0.01 * ((x * 7 + y * 3) % 11)});
      normals.insert(normals.end(), {0.0, 0.0, -1.0});
      uvs.insert(uvs.end(), {x / double(kColumns), y / double(kRows)});
    }
  // The list starts with its triangle count, 299 * 199 * 2 = 119,002; each triangle then adds its
  // corner count 3 and three vertex indices.
  std::vector<int64_t> faces{int64_t{(kColumns - 1) * (kRows - 1) * 2}};
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kColumns; ++x) {
      // v is the cell's first vertex and v + kColumns the one in the next row. Cell (0, 0) gives
      // triangles 0, 300, 301 and 0, 301, 1, which share the diagonal.
      const int64_t v = y * kColumns + x;
      faces.insert(faces.end(), {3, v, v + kColumns, v + kColumns + 1, 3, v, v + kColumns + 1, v + 1});
    }
  b.Object("Mesh", "grid").Ints({kColumns * kRows}).Floats(positions).Ints(faces);
  // Normals and texture coordinates are listed one per vertex in vertex order, so the position
  // faces serve as normal faces too. Both objects are nested: the mesh stays open until the last
  // End.
  b.Object("MeshNormals").Ints({kColumns * kRows}).Floats(normals).Ints(faces).End();
  b.Object("MeshTextureCoords").Ints({kColumns * kRows}).Floats(uvs).End();
  b.End();
  return b;
}

// The loaders open the file by path, while the tokeniser reads bytes from memory; the size of
// bytes also turns iterations into a rate.
struct BenchFile {
  std::string path;  // Windows path
  std::string host;  // the same file as the host names it, for the other readers
  std::vector<uint8_t> bytes;
};

// Builds or reads a file the first time its name is asked for and returns the kept entry
// afterwards. The reference points into a vector that grows with each new name, so it holds only
// until a call with a name not seen before.
const BenchFile& File(const std::string& name) {
  static std::vector<std::pair<std::string, BenchFile>> files;
  for (auto& [n, f] : files)
    if (n == name) return f;
  BenchFile file;
  if (name == "anim_test") {
    file.host = std::string(QZ_TESTDATA) + "/models/x/anim_test.x";
    file.path = Windows(file.host);
    ReadWholeFile(file.path.c_str(), &file.bytes);
  } else {
    // The grid is built only when a generated file is first wanted. A name other than "anim_test",
    // "text" or "binary" gets the compressed form.
    static const XFileBuilder grid = GridMesh();
    file.bytes = name == "text" ? grid.Text() : name == "binary" ? grid.Binary() : CompressXFile(grid.Binary());
    const std::string host = Folder() + "/" + name + ".x";
    FILE* f = std::fopen(host.c_str(), "wb");
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
    std::fclose(f);
    file.path = Windows(host);
    file.host = host;
  }
  files.emplace_back(name, file);
  return files.back().second;
}

// Measures elapsed time. The leading :: is needed because this function hides the global one of
// the same name.
double SecondsPer(const std::function<void()>& f) { return ::SecondsPer(f, CLOCK_MONOTONIC); }

// The sum of the values read is handed to DoNotOptimize so that the compiler cannot drop the
// reading as unused work.
double TokeniseSeconds(const BenchFile& file) {
  return SecondsPer([&] {
    double sum = 0;
    benchmark::DoNotOptimize(TokenizeXFile(file.bytes.data(), file.bytes.size(), &sum));
    benchmark::DoNotOptimize(sum);
  });
}

// Loads without a device, into system memory, and asks for adjacency and materials but no effect
// instances. The three objects are released on success so that repeated loads do not pile up;
// those releases are part of the time measured.
bool LoadOnce(const BenchFile& file) {
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  const HRESULT hr = D3DXLoadMeshFromXA(file.path.c_str(), D3DXMESH_SYSTEMMEM, nullptr, &adjacency, &materials, nullptr,
                                        &count, &mesh);
  if (FAILED(hr)) return false;
  mesh->Release();
  adjacency->Release();
  materials->Release();
  return true;
}

// The counters come from separate measurements after the timed loop, so they do not enter the
// benchmark's own time.
void BM_LoadMeshFromX(benchmark::State& state, const char* name) {
  const BenchFile& file = File(name);
  for (auto _ : state)
    if (!LoadOnce(file)) {
      state.SkipWithError("load failed");
      return;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
  const double load = SecondsPer([&] { LoadOnce(file); });
  // Both times cover the same bytes, so the ratio of rates is the inverse ratio of times: 10 ms of
  // tokens against a 40 ms load gives 0.25.
  state.counters["vs_tokens"] = TokeniseSeconds(file) / load;
  // Here the load's time is on top: 30 ms compressed against 20 ms binary gives 1.5.
  if (std::string(name) == "bzip") state.counters["vs_binary"] = load / SecondsPer([] { LoadOnce(File("binary")); });
}

void BM_Tokenise(benchmark::State& state, const char* name) {
  const BenchFile& file = File(name);
  for (auto _ : state) {
    double sum = 0;
    benchmark::DoNotOptimize(TokenizeXFile(file.bytes.data(), file.bytes.size(), &sum));
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}

// The benchmark library may call this function several times, so each call sets up the loader lock
// and deletes it again, after the models are gone.
void BM_ImportXModelAnimTest(benchmark::State& state) {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  const BenchFile& file = File("anim_test");
  for (auto _ : state) {
    // Taking a slot, and releasing and sweeping it below, stay outside the timing. Each model is
    // let go before the next import, so the store does not fill up.
    state.PauseTiming();
    const int32_t slot = AllocModelSlot();
    state.ResumeTiming();
    if (ImportXModel(slot, file.path.c_str()) != 1) {
      state.SkipWithError("import failed");
      // Leaves the loop rather than the function, so that the models are still destroyed and the
      // lock deleted.
      break;
    }
    state.PauseTiming();
    ReleaseModelSlot(slot);
    SweepModels();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  DestroyAllModels();
  DeleteCriticalSection(&g_engineMain.loaderLock);
}

#if defined(QZ_BENCH_ASSIMP)
// Freeing the scene is timed, as the releases are in LoadOnce.
void BM_AssimpReadX(benchmark::State& state, const char* name) {
  const BenchFile& file = File(name);
  for (auto _ : state) {
    const aiScene* scene = aiImportFile(file.host.c_str(), 0);
    if (!scene) {
      state.SkipWithError(aiGetErrorString());
      return;
    }
    aiReleaseImport(scene);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK_CAPTURE(BM_AssimpReadX, anim_test, "anim_test")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssimpReadX, grid_text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssimpReadX, grid_binary, "binary")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AssimpReadX, grid_bzip, "bzip")->Unit(benchmark::kMillisecond);
#endif

#if defined(QZ_BENCH_IRRLICHT)
void BM_IrrlichtGetMesh(benchmark::State& state, const char* name) {
  const BenchFile& file = File(name);
  if (!IrrlichtStart()) {
    state.SkipWithError("no null device");
    return;
  }
  for (auto _ : state)
    if (!IrrlichtLoadMesh(file.host.c_str())) {
      state.SkipWithError("load failed");
      // A break, not a return, so that the device is still dropped below.
      break;
    }
  IrrlichtShutdown();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
}
BENCHMARK_CAPTURE(BM_IrrlichtGetMesh, anim_test, "anim_test")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrrlichtGetMesh, grid_text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrrlichtGetMesh, grid_binary, "binary")->Unit(benchmark::kMillisecond);
#endif

// The second macro argument becomes the name after the slash, as in "BM_LoadMeshFromX/grid_text".
// main builds the same names for the goal lines, so a rename must be made in both places.
BENCHMARK_CAPTURE(BM_Tokenise, anim_test, "anim_test")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMeshFromX, anim_test, "anim_test")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenise, grid_text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMeshFromX, grid_text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenise, grid_binary, "binary")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMeshFromX, grid_binary, "binary")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenise, grid_bzip, "bzip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadMeshFromX, grid_bzip, "bzip")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXModelAnimTest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The goals are worked out after the whole run, from the results the reporter was given; 0.5 and
  // 1.0 are the largest allowed shares of the other reader's time.
  for (const char* file : {"anim_test", "grid_text", "grid_binary", "grid_bzip"}) {
    const std::string ours = std::string("BM_LoadMeshFromX/") + file;
    const std::string assimp = std::string("load of ") + file + " against assimp's";
    const std::string irrlicht = std::string("load of ") + file + " against Irrlicht's";
    PrintGoal(reporter, assimp.c_str(), ours.c_str(), (std::string("BM_AssimpReadX/") + file).c_str(), 0.5);
    PrintGoal(reporter, irrlicht.c_str(), ours.c_str(), (std::string("BM_IrrlichtGetMesh/") + file).c_str(), 1.0);
  }
  benchmark::Shutdown();
  // Only the generated files lie in this folder; anim_test.x is read from the test data and stays.
  std::filesystem::remove_all(Folder());
  return 0;
}
