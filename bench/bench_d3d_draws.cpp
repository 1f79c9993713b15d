// Draw throughput of the graphics device, headless: thousands of tiny user-memory draws per frame
// (how the mesh and 2D code draw) and one large indexed draw. Each iteration ends with a read-back
// so the software rasteriser has really finished the work being timed.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "platform/d3d/d3d9.h"
#include "bench/bench_device.h"

namespace {

// Measures what draw calls cost by registering four benchmarks, each opening a device of its own.
// Setup such as vertices, lights, buffers and shared states is done ahead of the timed loop, so
// the figures hold the clear, the draws with their per-draw states, and the read-back. Two
// benchmarks send small vertex arrays with every call, one draws from device buffers, and the last
// draws nothing, to show the fixed share of a frame. Results are wall-clock times, with draw or
// triangle rates where something is drawn.
constexpr UINT kWidth = 1280, kHeight = 720;

struct ScreenVertex { float x, y, z, rhw; D3DCOLOR color; float u, v; };
struct WorldVertex { float x, y, z, nx, ny, nz; D3DCOLOR diffuse, specular; float u, v; };
// The flags must describe the struct's fields in memory order, because the device finds each field
// from them and from the stride. ScreenVertex is 16 + 4 + 8 = 28 bytes; WorldVertex is 12 + 12 + 4
// + 4 + 8 = 40.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

struct Bench : BenchDevice {
  bool Open() {
    if (!OpenDevice(kWidth, kHeight, 0)) return false;
    // The engine's frame states (SetDefaultRenderStates): linear filtering, texture x diffuse, blending.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // Stage 0 already modulates colour by default, so only its second argument is set. Alpha by
    // default just passes the texture's through, so its operation has to be set as well.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    return true;
  }
};

// 2D sprites: a textured quad per call (2 triangles, 4 vertices), 2000 per frame.
void BM_TinyScreenQuads(benchmark::State& state) {
  // The base destructor releases whatever was opened, so the early return below needs no cleanup.
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  const int perFrame = 2000;
  b.device->SetRenderState(D3DRS_LIGHTING, FALSE);
  b.device->SetFVF(kScreenFvf);
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->BeginScene();
    for (int i = 0; i < perFrame; ++i) {
      // Scatters the quads while keeping them wholly on the target: x stays below 1264, so x + 16
      // is at most 1279. Draw 35 gives 1295 % 1264 = 31 and 1855 % 704 = 447.
      float x = (float)((i * 37) % (kWidth - 16)), y = (float)((i * 53) % (kHeight - 16));
      // The corners run clockwise from the top left, which the default culling keeps, and the fan
      // splits them into 0-1-2 and 0-2-3. An rhw of 1 marks positions already in pixels, so no
      // matrix applies.
      ScreenVertex v[4] = {{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, {x + 16, y, 0, 1, 0xFFFFFFFF, 1, 0},
                           {x + 16, y + 16, 0, 1, 0xFFFFFFFF, 1, 1}, {x, y + 16, 0, 1, 0xFFFFFFFF, 0, 1}};
      b.device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    }
    b.device->EndScene();
    b.device->Present(nullptr, nullptr, nullptr, nullptr);
    b.Finish();
  }
  state.SetItemsProcessed(state.iterations() * perFrame);
  state.counters["draws/s"] = benchmark::Counter((double)state.iterations() * perFrame, benchmark::Counter::kIsRate);
}
// Real time is used because the benchmark's processor time covers the main thread only and would
// miss work done on the rasteriser's threads.
BENCHMARK(BM_TinyScreenQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Mesh-style draws: a lit 12-triangle list per call with its own world matrix, as the per-material
// mesh drawer sends them; 2000 per frame. The argument is how many draws share material states
// (Z write, specular): 1 changes them on every draw, the worst case.
void BM_TinyLitMeshDraws(benchmark::State& state) {
  const int group = (int)state.range(0);
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  const int perFrame = 2000;
  std::vector<WorldVertex> v(36);
  for (int i = 0; i < 36; ++i) {
    float a = (float)i * 0.17f;
    v[i] = {a * 0.1f - 1.0f, (float)(i % 3) * 0.3f - 0.3f, 0.5f + 0.01f * (float)(i % 5), 0, 0, -1,
            0xFFC0C0C0, 0xFF000000, (float)(i % 2), (float)(i % 3) * 0.5f};
  }
  D3DMATERIAL9 material = {};
  material.Diffuse = material.Ambient = {1, 1, 1, 1};
  material.Power = 20;
  b.device->SetMaterial(&material);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 1, 1, 0};
  light.Specular = {1, 1, 1, 0};
  light.Position = {0, 5, -5};
  light.Range = 65000;
  // Constant attenuation alone gives a light that does not fade within its range. With all three
  // factors at zero the divisor would be zero.
  light.Attenuation0 = 1;
  b.device->SetLight(1, &light);
  b.device->LightEnable(1, TRUE);
  b.device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
  b.device->SetFVF(kWorldFvf);
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->BeginScene();
    for (int i = 0; i < perFrame; ++i) {
      D3DMATRIX world = {};
      world._11 = world._22 = world._33 = 0.2f;
      world._44 = 1;
      // Vectors are rows, so the offset sits in the fourth row. Columns step through 40 places and
      // rows wrap after 40, so draws from 1600 on land on the first rows again: draw 1645 is
      // column 5, row 41 % 40 = 1, at (-0.75, -0.95).
      world._41 = (float)(i % 40) * 0.05f - 1.0f;
      world._42 = (float)(i / 40 % 40) * 0.05f - 1.0f;
      b.device->SetTransform(D3DTS_WORLD, &world);
      // Both states are set on every draw whatever the group size; only how often their values
      // change differs. With 16, draws 0 to 15 are material 0 (Z write off, specular on) and 16 to
      // 31 are material 1 (Z write on, specular off).
      int material = i / group;
      b.device->SetRenderState(D3DRS_ZWRITEENABLE, (material & 1) ? TRUE : FALSE);
      b.device->SetRenderState(D3DRS_SPECULARENABLE, (material % 3) == 0);
      b.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, v.data(), sizeof(WorldVertex));
    }
    b.device->EndScene();
    b.device->Present(nullptr, nullptr, nullptr, nullptr);
    b.Finish();
  }
  state.counters["draws/s"] = benchmark::Counter((double)state.iterations() * perFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TinyLitMeshDraws)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One large lit, textured grid from a managed vertex buffer and a 32-bit index buffer.
void BM_LargeIndexedDraw(benchmark::State& state) {
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  const int n = (int)state.range(0);  // grid cells per side
  // For n = 400 this is 160801 vertices and 320000 triangles, more vertices than 16-bit indices
  // can address.
  const UINT vertices = (UINT)((n + 1) * (n + 1)), triangles = (UINT)(2 * n * n);
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  b.device->CreateVertexBuffer(vertices * sizeof(WorldVertex), D3DUSAGE_WRITEONLY, kWorldFvf, D3DPOOL_MANAGED, &vb,
                               nullptr);
  b.device->CreateIndexBuffer(triangles * 3 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr);
  WorldVertex* v = nullptr;
  vb->Lock(0, 0, (void**)&v, 0);
  // Runs to n inclusive, since n cells need n + 1 points per side. Positions span -1 to 1 with the
  // top row first, filling the target under the default identity matrices.
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      v[y * (n + 1) + x] = {(float)x / (float)n * 2.0f - 1.0f, 1.0f - (float)y / (float)n * 2.0f, 0.5f, 0, 0, -1,
                            0xFFFFFFFF, 0, (float)x / (float)n, (float)y / (float)n};
  vb->Unlock();
  DWORD* idx = nullptr;
  ib->Lock(0, 0, (void**)&idx, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // a is the cell's top-left corner and c the one below it, a row of n + 1 vertices further
      // on. With n = 100, cell x = 2, y = 1 has a = 103 and c = 204, giving 103, 104, 204 and 204,
      // 104, 205 from index 612; both are clockwise.
      DWORD a = (DWORD)(y * (n + 1) + x), c = a + (DWORD)(n + 1);
      DWORD* t = idx + (y * n + x) * 6;
      t[0] = a; t[1] = a + 1; t[2] = c; t[3] = c; t[4] = a + 1; t[5] = c + 1;
    }
  ib->Unlock();
  D3DMATERIAL9 material = {};
  material.Diffuse = material.Ambient = {1, 1, 1, 1};
  b.device->SetMaterial(&material);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 0};
  // Points into the screen, against the grid's normals of (0, 0, -1), so the surface is lit at
  // about 0.92 of full strength.
  light.Direction = {0.3f, -0.3f, 1};
  b.device->SetLight(0, &light);
  b.device->LightEnable(0, TRUE);
  // Open turned blending on; the grid is drawn opaque, so its figure holds no blending cost.
  b.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  b.device->SetFVF(kWorldFvf);
  b.device->SetStreamSource(0, vb, 0, sizeof(WorldVertex));
  b.device->SetIndices(ib);
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->BeginScene();
    b.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
    b.device->EndScene();
    // There is no Present in this loop, so the read-back alone ends the iteration.
    b.Finish();
  }
  state.counters["triangles/s"] =
      benchmark::Counter((double)state.iterations() * triangles, benchmark::Counter::kIsRate);
  // The device holds references to bound buffers, so they are unbound first for the releases below
  // to drop the last ones while the device still exists.
  b.device->SetStreamSource(0, nullptr, 0, 0);
  b.device->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}
BENCHMARK(BM_LargeIndexedDraw)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of the frame itself (clear, present, read-back) that the other figures include.
void BM_EmptyFrame(benchmark::State& state) {
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->Present(nullptr, nullptr, nullptr, nullptr);
    b.Finish();
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
