// A 1024 x 1024 RGBA picture loaded through LoadTexture as a PackBits PSD (the PSD reader and the
// texture made from its planes) against the same pixels as a PNG through the D3DX path, in the same
// run; and a pixel table of the loaded 1024 x 1024 texture against a plain copy of its locked level.
// Goals: the PSD at most as slow as the PNG; the table at most 10 times the copy.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "bench/bench_goals.h"
#include "core/device_state.h"
#include "platform/win/path_resolve.h"
#include "render/pixel_tables.h"
#include "render/texture_loader.h"
#include "tests/render_texture/psd_fixtures.h"

namespace {

constexpr uint32_t kSide = 1024;

struct Files {
  std::string folder, psd, png;  // psd and png: Windows paths for LoadTexture
  bool ready = false;
};

// The picture: four channels with flat stretches and busy ones, written once as both files.
const Files& BenchFiles() {
  static Files files = [] {
    Files f;
    char pattern[] = "/tmp/qz-bench-psd-XXXXXX";
    if (!mkdtemp(pattern)) return f;
    f.folder = pattern;
    const auto channels = PsdChannelPatterns(kSide, kSide, 4);
    const std::vector<uint8_t> psd = MakePsdImage(kSide, kSide, channels, true);
    FILE* out = std::fopen((f.folder + "/picture.psd").c_str(), "wb");
    if (!out) return f;
    std::fwrite(psd.data(), 1, psd.size(), out);
    std::fclose(out);
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
    for (size_t k = 0; k < size_t{kSide} * kSide; ++k)
      for (size_t c = 0; c < 4; ++c) rgba[k * 4 + c] = channels[c][k];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, (f.folder + "/picture.png").c_str(), 0, rgba.data(), 0, nullptr)) return f;
    f.ready = HostToWindowsPath(f.folder + "/picture.psd", f.psd) && HostToWindowsPath(f.folder + "/picture.png", f.png);
    return f;
  }();
  return files;
}

BenchDevice& Device() {
  static BenchDevice bench;
  static bool opened = bench.OpenDevice(64, 64, 1);
  g_framework.device = opened ? bench.device : nullptr;
  return bench;
}

void LoadPicture(benchmark::State& state, bool psd) {
  const Files& files = BenchFiles();
  if (!files.ready || !Device().device) {
    state.SkipWithError("files or device missing");
    return;
  }
  SetColourKey(0, 0, 0, 255);
  for (auto _ : state) {
    IDirect3DTexture9* texture = nullptr;
    ImageInfo info{};
    if (!LoadTexture(&texture, (psd ? files.psd : files.png).c_str(), &info)) {
      state.SkipWithError("load failed");
      return;
    }
    texture->Release();
  }
}

void BM_PsdPackBitsTexture(benchmark::State& state) { LoadPicture(state, true); }
void BM_PngTexture(benchmark::State& state) { LoadPicture(state, false); }
BENCHMARK(BM_PsdPackBitsTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngTexture)->Unit(benchmark::kMillisecond);

IDirect3DTexture9* LoadedTexture() {
  static IDirect3DTexture9* texture = [] {
    IDirect3DTexture9* t = nullptr;
    ImageInfo info{};
    if (BenchFiles().ready && Device().device) LoadTexture(&t, BenchFiles().psd.c_str(), &info);
    return t;
  }();
  return texture;
}

void BM_PixelTable(benchmark::State& state) {
  IDirect3DTexture9* texture = LoadedTexture();
  if (!texture) {
    state.SkipWithError("texture missing");
    return;
  }
  for (auto _ : state) {
    PixelTable* table = BuildPixelTable(texture, kSide, kSide);
    benchmark::DoNotOptimize(table);
    std::free(table);
  }
}
BENCHMARK(BM_PixelTable)->Unit(benchmark::kMillisecond);

// The baseline: lock the level and copy it row by row into a new block of the table's size.
void BM_LockedLevelCopy(benchmark::State& state) {
  IDirect3DTexture9* texture = LoadedTexture();
  if (!texture) {
    state.SkipWithError("texture missing");
    return;
  }
  for (auto _ : state) {
    auto* copy = static_cast<uint8_t*>(std::calloc(size_t{kSide} * kSide, 4));
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (uint32_t y = 0; y < kSide; ++y)
      std::memcpy(copy + size_t{y} * kSide * 4, static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch,
                  kSide * 4);
    texture->UnlockRect(0);
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
}
BENCHMARK(BM_LockedLevelCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "PSD load", "BM_PsdPackBitsTexture", "BM_PngTexture", 1.0);
  PrintGoal(reporter, "Pixel table", "BM_PixelTable", "BM_LockedLevelCopy", 10.0);
  if (IDirect3DTexture9* texture = LoadedTexture()) texture->Release();
  if (!BenchFiles().folder.empty()) std::filesystem::remove_all(BenchFiles().folder);
  benchmark::Shutdown();
  return 0;
}
