// Image decode plus texture creation through the D3DX texture path, against the plain libpng and
// libjpeg decode of the same files: the ratio shows what the texture path adds (colour key,
// power-of-two stretch, mip chain). The two are timed in turn within one benchmark, so a busy
// machine slows both alike; x_plain is the texture path's time over the plain decode's. The goal: a
// JPEG through the texture path takes at most 1.2 times the plain decode; the PNG figure is recorded.
// SlowInputs loads the shared slow inputs (declared sizes up to 16384 x 4096 with almost no data)
// through the engine's own texture loader and reports each file's time, its peak memory over the
// resident size before the load (as a multiple of the declared w x h x 4 bytes), and the time of
// the 16384 x 4096 BMP over the 8192 x 4096 one.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_texture.h"
#include "render/texture_loader.h"

namespace {

std::vector<unsigned char> ReadWhole(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

const std::string kPng = std::string(QZ_TESTDATA) + "/jpeg/testorig.png";
const std::string kJpeg = std::string(QZ_TESTDATA) + "/jpeg/testorig.jpg";
const std::string kSlow = std::string(QZ_TESTDATA) + "/slow-inputs/";

IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = [] {
    D3D9SetPresentPacing(false);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* made = nullptr;
    if (!d3d) return made;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp,
                      &made);
    return made;
  }();
  return device;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The engine's own call: power-of-two sides, full mip chain, point filters, the opaque-black key.
bool TextureLoad(const std::vector<unsigned char>& bytes) {
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info;
  HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(Device(), bytes.data(), static_cast<UINT>(bytes.size()),
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                   D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000, &info, nullptr,
                                                   &texture);
  if (FAILED(hr)) return false;
  texture->Release();
  return true;
}

void PlainPngDecode(const std::vector<unsigned char>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  benchmark::DoNotOptimize(pixels.data());
}

void PlainJpegDecode(const std::vector<unsigned char>& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  // The library writes a row that starts on a 32-byte boundary with stores that bypass the cache,
  // which is slower here; left to where malloc puts it, the baseline would take one of two times from
  // run to run. The row starts 16 bytes past a 64-byte boundary, the faster of the two.
  std::vector<unsigned char> buffer(cinfo.output_width * 4 + 80);
  unsigned char* row = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) % 64 + 16;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(row);
}

// Each iteration runs the plain decode and the texture path once; the time shown is both together.
void AgainstPlain(benchmark::State& state, const std::string& path,
                  void (*plain)(const std::vector<unsigned char>&)) {
  std::vector<unsigned char> bytes = ReadWhole(path);
  if (bytes.empty() || !Device()) return state.SkipWithError("test image or device missing");
  double plainSeconds = 0, textureSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    plain(bytes);
    plainSeconds += Seconds(start);
    start = Clock::now();
    if (!TextureLoad(bytes)) return state.SkipWithError("load failed");
    textureSeconds += Seconds(start);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainSeconds / n * 1e3;
  state.counters["texture_ms"] = textureSeconds / n * 1e3;
  state.counters["x_plain"] = textureSeconds / plainSeconds;
}

void PngTexture(benchmark::State& state) { AgainstPlain(state, kPng, PlainPngDecode); }
void JpegTexture(benchmark::State& state) { AgainstPlain(state, kJpeg, PlainJpegDecode); }

// Resident and peak resident sizes in bytes; writing 5 to clear_refs starts a new peak.
size_t StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t kb = 0;
  size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, length) == 0) kb = std::strtoull(line + length, nullptr, 10);
  std::fclose(f);
  return kb * 1024;
}

void ResetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return;
  std::fputs("5", f);
  std::fclose(f);
}

struct SlowInput {
  const char* file;
  const char* label;
  double declaredBytes;  // w x h x 4
};

const SlowInput kSlowInputs[] = {
    {"slow_rle8_8192x4096.bmp", "bmp8k", 8192.0 * 4096 * 4},
    {"slow_rle8_16384x4096.bmp", "bmp16k", 16384.0 * 4096 * 4},
    {"hang_afl_rle8_7684x2835.bmp", "bmp7684", 7684.0 * 2835 * 4},
    {"slow_qzi_16384x4096_16bytes.qzi", "qzi16k", 16384.0 * 4096 * 4},
    {"slow_qzi_8192x8192_16bytes.qzi", "qzi8k", 8192.0 * 8192 * 4},
};

void SlowInputs(benchmark::State& state) {
  if (!Device()) return state.SkipWithError("no device");
  g_framework.device = Device();
  constexpr size_t kCount = sizeof kSlowInputs / sizeof kSlowInputs[0];
  double seconds[kCount] = {}, peak[kCount] = {};
  bool loaded[kCount] = {};
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      std::string path = kSlow + kSlowInputs[i].file;
      IDirect3DTexture9* texture = nullptr;
      ImageInfo info{};
      ResetPeak();
      size_t before = StatusBytes("VmRSS:");
      Clock::time_point start = Clock::now();
      loaded[i] = LoadTexture(&texture, path.c_str(), &info);
      seconds[i] += Seconds(start);
      size_t high = StatusBytes("VmHWM:");
      double over = high > before ? static_cast<double>(high - before) : 0.0;
      if (over > peak[i]) peak[i] = over;
      if (texture) texture->Release();
    }
  }
  double n = static_cast<double>(state.iterations());
  for (size_t i = 0; i < kCount; ++i) {
    std::string label = kSlowInputs[i].label;
    state.counters[label + "_ms"] = seconds[i] / n * 1e3;
    state.counters[label + "_peak_x"] = peak[i] / kSlowInputs[i].declaredBytes;
    state.counters[label + "_MB"] = peak[i] / (1 << 20);
    state.counters[label + "_loaded"] = loaded[i] ? 1 : 0;
  }
  state.counters["bmp16k_over_8k"] = seconds[1] / seconds[0];
}

BENCHMARK(PngTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(SlowInputs)->Unit(benchmark::kMillisecond)->Iterations(3);

// "<what>: <x_plain> x the plain decode of the same file, median over repetitions (goal at most
// <limit>): met" or "NOT MET"; a limit of 0 records the figure without a goal.
void PrintPlainGoal(const GoalReporter& r, const char* what, const char* benchmark, double limit) {
  double x = 0;
  if (!r.CounterOf(benchmark, "x_plain", &x)) return;
  if (limit <= 0) {
    std::printf("%s: %.2f x the plain decode of the same file, median over repetitions (recorded, no goal)\n", what, x);
    return;
  }
  std::printf("%s: %.2f x the plain decode of the same file, median over repetitions (goal at most %.1f): %s\n", what,
              x, limit, x <= limit ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPlainGoal(reporter, "JPEG texture load", "JpegTexture", 1.2);
  PrintPlainGoal(reporter, "PNG texture load", "PngTexture", 0);
  benchmark::Shutdown();
  return 0;
}
