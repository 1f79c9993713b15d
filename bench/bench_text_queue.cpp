// A frame of 1000 queued texts (mixed ASCII and Japanese) drawn by the engine's text queue on the
// headless device, ending with a read-back so the rasteriser has finished. The first frame builds
// the glyph atlas; later frames only draw. Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include "app/lib_init.h"
#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/window.h"
#include "render/fixed_passes.h"
#include "render/text_font.h"

namespace {

void ReadBackOnePixel(IDirect3DDevice9* device, IDirect3DSurface9* copy) {
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  device->GetRenderTargetData(back, copy);
  back->Release();
}

void BM_ThousandQueuedTexts(benchmark::State& state) {
  D3D9SetPresentPacing(false);
  if (!QZ::LibInit(GetModuleHandleA(nullptr))) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* device = g_framework.device;
  IDirect3DSurface9* copy = nullptr;
  device->CreateOffscreenPlainSurface(static_cast<UINT>(g_framework.backBufferWidth),
                                      static_cast<UINT>(g_framework.backBufferHeight), D3DFMT_X8R8G8B8,
                                      D3DPOOL_SYSTEMMEM, &copy, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) PrintText((i % 10) * 128, (i / 10) * 7, i % 2 ? "得点 %05d" : "SCORE %05d", i);
    device->BeginScene();
    SetDefaultRenderStates();
    DrawTextQueue();
    device->EndScene();
    ReadBackOnePixel(device, copy);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  copy->Release();
  SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
}
BENCHMARK(BM_ThousandQueuedTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
