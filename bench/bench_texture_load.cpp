// Image decode plus texture upload through the D3DX texture path, against the plain libpng and
// libjpeg decode of the same files: the ratio shows what the texture path adds (colour key,
// power-of-two stretch, mip chain, upload). Files come from the shared test data.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_texture.h"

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

// The engine's own call: power-of-two sides, full mip chain, point filters, the opaque-black key.
void TextureLoad(benchmark::State& state, const std::string& path) {
  std::vector<unsigned char> bytes = ReadWhole(path);
  IDirect3DDevice9* device = Device();
  if (bytes.empty() || !device) {
    state.SkipWithError("test image or device missing");
    return;
  }
  for (auto _ : state) {
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                     D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000, &info, nullptr,
                                                     &texture);
    if (FAILED(hr)) {
      state.SkipWithError("load failed");
      return;
    }
    texture->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void PlainPngDecode(benchmark::State& state) {
  std::vector<unsigned char> bytes = ReadWhole(kPng);
  if (bytes.empty()) {
    state.SkipWithError("test image missing");
    return;
  }
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void PlainJpegDecode(benchmark::State& state) {
  std::vector<unsigned char> bytes = ReadWhole(kJpeg);
  if (bytes.empty()) {
    state.SkipWithError("test image missing");
    return;
  }
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(cinfo.output_width * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void PngTexture(benchmark::State& state) { TextureLoad(state, kPng); }
void JpegTexture(benchmark::State& state) { TextureLoad(state, kJpeg); }

BENCHMARK(PlainPngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(PngTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegTexture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
