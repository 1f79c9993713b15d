// What a model record costs before it holds anything, each against a baseline in the same run:
// NewModelRecord without and with the pre-allocation request against plain callocs of the same
// block sizes (the record and every array it owns, taken from a record made here; goal: within
// 2x), a one-quad .QZP through LoadModelFile against one fread of the file (goal: within 10x),
// and the first build of a type-8 (displaced) one-quad model, which takes a pre-allocated slot,
// against the callocs of that slot's record (recorded, no goal).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/mesh_builders.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/threads.h"

namespace {

// The heap blocks a record owns: the record itself, its bones and extra-motion names, and the
// storage of every array in it (a bone's list of one key is inside the bone).
std::vector<size_t> RecordBlocks(const Model3& m) {
  std::vector<size_t> blocks{sizeof(Model3)};
  auto add = [&blocks](const auto& array) {
    const size_t bytes = array.capacity() * sizeof(array[0]);
    if (bytes > 0) blocks.push_back(bytes);
  };
  add(m.positions), add(m.normals), add(m.colours), add(m.uvs), add(m.skin), add(m.faces);
  add(m.skinnedPositions), add(m.skinnedNormals), add(m.materials), add(m.textures), add(m.motions);
  for (const ModelMaterial& material : m.materials) {
    add(material.subPositions), add(material.subNormals), add(material.subColours), add(material.subUvs);
    add(material.subSkin), add(material.subFaces), add(material.subSkinnedPositions), add(material.subSkinnedNormals);
  }
  blocks.push_back(sizeof(ModelBone) * kModelMaxBones);  // the bones and the extra-motion names
  blocks.push_back(sizeof(m.extraMotionNames[0]) * kModelMaxExtraMotions);
  for (const ModelBone& bone : m.bones) {
    if (bone.keyLists.size() > 1) blocks.push_back(bone.keyLists.size() * sizeof(BoneKeyList));
    for (const BoneKeyList& list : bone.keyLists)
      if (list.keys.size() > 1) blocks.push_back(list.keys.size() * sizeof(BoneKey));
  }
  return blocks;
}

const std::vector<size_t>& BlocksOf(ModelPreallocRequest request) {
  static std::vector<size_t> plain, preallocated;
  std::vector<size_t>& blocks = request == ModelPreallocRequest::kNone ? plain : preallocated;
  if (blocks.empty()) {
    Model3* m = NewModelRecord(request);
    blocks = RecordBlocks(*m);
    delete m;
  }
  return blocks;
}

void CallocBlocks(const std::vector<size_t>& blocks) {
  void* held[4096];
  const size_t n = std::min<size_t>(blocks.size(), 4096);
  for (size_t i = 0; i < n; ++i) {
    held[i] = std::calloc(1, blocks[i]);
    benchmark::DoNotOptimize(held[i]);
  }
  for (size_t i = 0; i < n; ++i) std::free(held[i]);
}

void BM_NewModelRecord(benchmark::State& state, ModelPreallocRequest request) {
  for (auto _ : state) {
    Model3* m = NewModelRecord(request);
    benchmark::DoNotOptimize(m);
    delete m;
  }
}
BENCHMARK_CAPTURE(BM_NewModelRecord, plain, ModelPreallocRequest::kNone)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewModelRecord, preallocated, ModelPreallocRequest::kPreallocate)->Unit(benchmark::kMicrosecond);

void BM_CallocRecordSizes(benchmark::State& state, ModelPreallocRequest request) {
  const std::vector<size_t>& blocks = BlocksOf(request);
  for (auto _ : state) CallocBlocks(blocks);
  state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK_CAPTURE(BM_CallocRecordSizes, plain, ModelPreallocRequest::kNone)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CallocRecordSizes, preallocated, ModelPreallocRequest::kPreallocate)->Unit(benchmark::kMicrosecond);

// The folder of the quad file, made once.
struct QuadFile {
  std::string host, windows, folder;
};

const QuadFile& TheQuadFile() {
  static const QuadFile file = [] {
    QuadFile f;
    char pattern[] = "/tmp/qz_bench_record_XXXXXX";
    f.folder = mkdtemp(pattern);
    f.host = f.folder + "/quad.qzp";
    Model3* m = NewModelRecord();
    m->positionCount = m->uvCount = 4;
    m->positions.resize(4);
    m->uvs.resize(4);
    m->skin.resize(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      m->positions[i] = {corners[i][0], corners[i][1], 0};
      m->uvs[i] = {corners[i][0], corners[i][1]};
    }
    m->faceCount = 1;
    GrowFaces(m, 1);
    m->faces[0].cornerCount = 4;
    for (int c = 0; c < 4; ++c) m->faces[0].corners[c] = {c, 0, 0, c, 0};
    std::vector<uint8_t> bytes;
    SerializeQzpModel(m, &bytes);
    delete m;
    FILE* out = std::fopen(f.host.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    f.windows = f.host;
    for (char& c : f.windows)
      if (c == '/') c = '\\';
    return f;
  }();
  return file;
}

void BM_LoadOneQuadQzp(benchmark::State& state) {
  const QuadFile& file = TheQuadFile();
  for (auto _ : state) {
    const int32_t slot = LoadModelFile(-1, file.windows.c_str());
    if (slot < 0) return state.SkipWithError("load failed");
    state.PauseTiming();
    ReleaseModelSlot(slot);
    SweepModels();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadOneQuadQzp)->Unit(benchmark::kMicrosecond);

void BM_FreadOneQuadQzp(benchmark::State& state) {
  const QuadFile& file = TheQuadFile();
  std::vector<uint8_t> bytes(1 << 16);
  for (auto _ : state) {
    FILE* f = std::fopen(file.host.c_str(), "rb");
    if (!f) return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
}
BENCHMARK(BM_FreadOneQuadQzp)->Unit(benchmark::kMicrosecond);

// A loaded one-quad model of render type 8 whose first material displaces by texture 1 of its slot.
int32_t DisplacedQuadSlot() {
  static const int32_t slot = [] {
    const int32_t s = LoadModelFile(-1, TheQuadFile().windows.c_str());
    Model3* m = GetModel(s);
    m->textureCount = 2;
    SizeTextures(m, 2);
    m->textures[1].used = 1;
    m->textures[1].width = m->textures[1].height = 4;
    m->materials[0].displacement = 1;
    m->materials[0].displacementTexture = 1;
    ModelRuntime* runtime = GetModelRuntime(s);
    SizeModelRuntimeTextures(runtime, 2);
    g_framework.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &runtime->textures[1], nullptr);
    MarkLoadedModelsReady();
    return s;
  }();
  return slot;
}

void BM_FirstBuildType8(benchmark::State& state) {
  const int32_t slot = DisplacedQuadSlot();
  Model3* m = GetModel(slot);
  for (auto _ : state) {
    SetRenderType(m, 8);
    BuildRenderResources(m, slot);
    if (m->renderType != 8) return state.SkipWithError("the displaced copy was not made");
    state.PauseTiming();
    ReleaseDisplacedModel(slot);
    SweepModels();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstBuildType8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  g_framework.device = CreateRecordingDevice(64, 64);
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "NewModelRecord", "BM_NewModelRecord/plain", "BM_CallocRecordSizes/plain", 2.0);
  PrintGoal(reporter, "NewModelRecord with the pre-allocation request", "BM_NewModelRecord/preallocated",
            "BM_CallocRecordSizes/preallocated", 2.0);
  PrintGoal(reporter, "one-quad .QZP through LoadModelFile", "BM_LoadOneQuadQzp", "BM_FreadOneQuadQzp", 10.0);
  PrintGoal(reporter, "first build of a type-8 model", "BM_FirstBuildType8", "BM_CallocRecordSizes/preallocated", 0.0);
  DestroyAllModels();
  g_framework.device->Release();
  g_framework.device = nullptr;
  std::filesystem::remove_all(TheQuadFile().folder);
  benchmark::Shutdown();
  return 0;
}
