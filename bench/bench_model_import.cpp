// Foreign model files through LoadModelFile: generated models of 100000 triangles as .mqo, .rok
// and DXF text and as LWOB (30000 points), in MB/s of file, each against reading the same bytes in
// the same run (the text formats with the readers' own line reader over every line, LWOB with
// fread): "vs_baseline" is the load's rate over the baseline's (goal: at least 0.25). Each is run
// again with twice the faces: "x2_time" is that load's time over the first's (goal: at most 2.2).
// "floor_vs_baseline" is the same rate for writing the model's face records alone, the part of a
// load that no reader into the record can avoid.
#include <benchmark/benchmark.h>

#include "bench/bench_seconds.h"
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_import_common.h"
#include "model/model_store.h"
#include "platform/win/files.h"
#include "platform/win/threads.h"
#include "tests/model/foreign_model_builders.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/qz_bench_import_XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

// Triangles over a grid of columns x rows cells, two per cell.
constexpr int kRows = 200;

std::string MqoText(int triangles) {
  const int columns = triangles / 2 / kRows;
  std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 1 {\r\n\t\"m\" col(1.000 1.000 1.000 1.000)\r\n}\r\n";
  out += "Object \"grid\" {\r\n\tvertex " + std::to_string((columns + 1) * (kRows + 1)) + " {\r\n";
  char line[160];
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= columns; ++x) {
      std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\r\n", x * 1.0, y * 1.0, ((x * 7 + y * 3) % 11) * 0.1);
      out += line;
    }
  out += "\t}\r\n\tface " + std::to_string(triangles) + " {\r\n";
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < columns; ++x) {
      const int v = y * (columns + 1) + x;
      std::snprintf(line, sizeof line, "\t\t3 V(%d %d %d) M(0) UV(0.00000 0.00000 0.00000 1.00000 1.00000 1.00000)\r\n", v,
                    v + columns + 1, v + columns + 2);
      out += line;
      std::snprintf(line, sizeof line, "\t\t3 V(%d %d %d) M(0) UV(0.00000 0.00000 1.00000 1.00000 1.00000 0.00000)\r\n", v,
                    v + columns + 2, v + 1);
      out += line;
    }
  return out + "\t}\r\n}\r\nEof\r\n";
}

std::string RokTextOf(int triangles) {
  RokShape shape;
  shape.points.clear();
  shape.edges.clear();
  shape.faces.clear();
  const int points = triangles / 2 + 2;
  for (int i = 0; i < points; ++i) shape.points.push_back({i * 0.5f, (i % 7) * 0.25f, (i % 3) * 1.0f});
  // Triangle k: points k, k + 1, k + 2 (1-based), by three edges of its own.
  for (int k = 0; k < triangles; ++k) {
    const int p = k % (points - 2) + 1;
    shape.edges.push_back({p, p + 1});
    shape.edges.push_back({p + 1, p + 2});
    shape.edges.push_back({p + 2, p});
    shape.faces.push_back({3, k % 13, {3 * k + 1, 3 * k + 2, 3 * k + 3}});
  }
  return RokText(shape);
}

std::string DxfText(int triangles) {
  std::string out = "  0\nSECTION\n  2\nENTITIES\n";
  char face[512];
  for (int k = 0; k < triangles; ++k) {
    const double x = k % 500, y = k / 500;
    std::snprintf(face, sizeof face,
                  "  0\n3DFACE\n  8\n0\n 10\n%.6f\n 20\n%.6f\n 30\n0.000000\n 11\n%.6f\n 21\n%.6f\n 31\n0.000000\n"
                  " 12\n%.6f\n 22\n%.6f\n 32\n0.000000\n 13\n%.6f\n 23\n%.6f\n 33\n0.000000\n",
                  x, y, x + 1, y, x + 1, y + 1, x + 1, y + 1);
    out += face;
  }
  return out + "  0\nENDSEC\n  0\nEOF\n";
}

std::vector<uint8_t> LwoBytes(int triangles, int points) {
  std::vector<float> xyz;
  for (int i = 0; i < points; ++i) xyz.insert(xyz.end(), {static_cast<float>(i % 200), static_cast<float>(i / 200), (i % 11) * 0.1f});
  ByteBuilder pnts, pols;
  for (float f : xyz) pnts.BigF32(f);
  for (int k = 0; k < triangles; ++k) {
    const int p = k % (points - 201);
    for (int v : {3, p, p + 200, p + 201, 1}) pols.BigU16(static_cast<uint32_t>(v));
  }
  LwoBuilder b;
  b.Chunk("SRFS", LwoBuilder::Names({"Grey"})).Chunk("PNTS", pnts.bytes).Chunk("POLS", pols.bytes).Chunk("SURF", LwoBuilder::Surface("Grey", {{"COLR", {128, 128, 128, 0}}}));
  return b.Bytes();
}

struct BenchFile {
  std::string path;  // Windows path
  size_t size;
  bool text;
};

const BenchFile& File(const std::string& format, int scale) {
  static std::list<std::pair<std::string, BenchFile>> files;  // references stay valid as it grows
  const std::string key = format + std::to_string(scale);
  for (auto& [n, f] : files)
    if (n == key) return f;
  const int triangles = 100000 * scale;
  std::vector<uint8_t> bytes;
  if (format == "mqo") bytes = TextBytes(MqoText(triangles));
  else if (format == "rok") bytes = TextBytes(RokTextOf(triangles));
  else if (format == "dxf") bytes = TextBytes(DxfText(triangles));
  else bytes = LwoBytes(triangles, 30000 * scale);
  const std::string host = Folder() + "/" + key + "." + format;
  FILE* f = std::fopen(host.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  BenchFile file{host, bytes.size(), format != "lwo"};
  for (char& c : file.path)
    if (c == '/') c = '\\';
  files.emplace_back(key, file);
  return files.back().second;
}

// Timed in processor time of the process, so the ratios stay meaningful on a machine shared with
// other work (the loads run on this thread alone).
double SecondsPer(const std::function<void()>& f) { return ::SecondsPer(f, CLOCK_PROCESS_CPUTIME_ID); }

bool LoadOnce(const BenchFile& file, int32_t* faces = nullptr) {
  const int32_t slot = LoadModelFile(-1, file.path.c_str());
  if (slot < 0) return false;
  if (faces) *faces = GetModel(slot)->faceCount;
  ReleaseModelSlot(slot);
  SweepModels();
  return true;
}

// The same bytes read: every line through the readers' line reader, or the whole file by fread.
void BaselineOnce(const BenchFile& file) {
  std::vector<uint8_t> bytes;
  if (file.text) {
    ReadFileBytes(file.path.c_str(), &bytes);
    TextLines lines(bytes.data(), bytes.size(), false);
    std::string_view line;
    size_t sum = 0;
    while (lines.Next(&line)) sum += line.size();
    benchmark::DoNotOptimize(sum);
  } else {
    std::string host = file.path;
    for (char& c : host)
      if (c == '\\') c = '/';
    FILE* f = std::fopen(host.c_str(), "rb");
    bytes.resize(file.size);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
}

void BM_Load(benchmark::State& state, const char* format) {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  const BenchFile& file = File(format, 1);
  for (auto _ : state)
    if (!LoadOnce(file)) {
      state.SkipWithError("load failed");
      break;
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size));
  int32_t faceCount = 0;
  LoadOnce(file, &faceCount);
  const double load = SecondsPer([&] { LoadOnce(file); });
  const double baseline = SecondsPer([&] { BaselineOnce(file); });
  state.counters["vs_baseline"] = baseline / load;
  // The least any reader into the model record must do: write the model's face records. A floor
  // rate below the goal's quarter says no reader of this record can reach it.
  std::vector<ModelFace> faces(static_cast<size_t>(faceCount));
  state.counters["floor_vs_baseline"] = baseline / SecondsPer([&] {
    for (ModelFace& face : faces) face = ModelFace{3, {}, 0, {0, 0, 0}, 0};
    benchmark::DoNotOptimize(faces.data());
    benchmark::ClobberMemory();
  });
  const BenchFile& twice = File(format, 2);
  state.counters["x2_time"] = SecondsPer([&] { LoadOnce(twice); }) / load;
  DestroyAllModels();
  DeleteCriticalSection(&g_engineMain.loaderLock);
}

void BM_Baseline(benchmark::State& state, const char* format) {
  const BenchFile& file = File(format, 1);
  for (auto _ : state) BaselineOnce(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size));
}

BENCHMARK_CAPTURE(BM_Baseline, mqo, "mqo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, mqo, "mqo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Baseline, rok, "rok")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, rok, "rok")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Baseline, dxf, "dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, dxf, "dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Baseline, lwo, "lwo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, lwo, "lwo")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with this process from one load to the next, as in the map-load benchmark:
  // otherwise whether the allocator hands a model's tens of megabytes back to the system between
  // iterations (and the next load faults them in again) depends on what else the heap holds at
  // that moment. Both a load and its baseline are measured warm; this is the benchmark's setting,
  // not the player's.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
