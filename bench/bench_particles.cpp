// 10,000 live particles from four emitters of one screen effect, in their steady state (as many
// spawned per step as die). The update (movement, emission, removal) is compared with a plain loop
// doing the same velocity and value adds over 10,000 structs; the particle draw with 10,000
// DrawPictureEx calls of the same picture and blend at the same places. Each draw frame ends with
// a read-back so the rasteriser has finished. The goals (update at most 3 times the plain loop,
// draw at most 1.25 times the plain draws) are checked at the end of the run, on the best of the
// repetitions (--benchmark_repetitions=N).
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/lib_init.h"
#include "bench/bench_scene.h"
#include "content/effect.h"
#include "content/effect_data.h"
#include "content/particles.h"
#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/crt_random.h"
#include "platform/win/module.h"
#include "render/fixed_passes.h"
#include "render/picture_store.h"
#include "render/scene_light.h"

namespace {

constexpr int32_t kEmitters = 4;
constexpr int16_t kPerStep = 28;  // 4 x 28 x 90 steps of life = 10,080 live particles

struct Scene {
  bool ready = false;
  int32_t picture = -1;
  IDirect3DSurface9* copy = nullptr;
};

void DrawParticleFrame(const Scene& scene);
void DrawPictureFrame(const Scene& scene);

EffectKey EmitterKey(int32_t e) {
  EffectKey key{};
  key.on = 1;
  key.blend = kBlendAdd;
  key.position[0] = 200.0f + 250.0f * e;
  key.position[1] = 600;
  for (float& s : key.scale) s = 1;
  for (float& c : key.colour) c = 255;
  key.emitInterval = 1;
  key.emitCount = kPerStep;
  EffectParticleChannel& p = key.particleChannels[kParticlePosition];
  p.startVelocity[1] = -4;
  p.velocitySpread[0] = 3;
  p.velocitySpread[1] = 1;
  p.acceleration[1] = 0.05f;
  key.particleChannels[kParticleRotation].startVelocity[2] = 3;
  key.particleChannels[kParticleScale].acceleration[0] = -0.005f;
  key.particleChannels[kParticleScale].acceleration[1] = -0.005f;
  key.particleChannels[kParticleColour].startVelocity[3] = -2.5f;
  return key;
}

Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  D3D9SetPresentPacing(false);
  if (!QZ::LibInit(GetModuleHandleA(nullptr))) return scene;
  IDirect3DDevice9* device = g_framework.device;
  scene.picture = NewPicture();
  PictureRecord* record = GetPictureRecord(scene.picture);
  device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record->texture, nullptr);
  D3DLOCKED_RECT locked;
  record->texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0x80FFC040u;
  record->texture->UnlockRect(0);
  record->info.Width = record->info.Height = 16;

  const int32_t data = Effect::DataCreate();
  EffectData* effect = GetEffectData(data);
  effect->length = 1 << 30;
  effect->textures.push_back(EffectResourceEntry{"", "", scene.picture});
  for (int32_t e = 0; e < kEmitters; ++e) {
    EffectPart& part = effect->parts[static_cast<size_t>(Effect::Data::Parts::Create(effect))];
    part.kind = kEffectPartEmitter;
    part.keys[0] = EmitterKey(e);
  }
  BuildEffectKeyTables(effect);
  const int32_t instance = CreateEffectInstance(kEffectInstanceScreen);
  GetEffectInstance(instance)->dataIndex = data;
  BindEffectInstance(instance);
  FindEffectKeys(instance);
  crt::srand(7);
  for (int i = 0; i < 2 * kParticleLife; ++i) UpdateEffectParticles(1.0f);
  device->CreateOffscreenPlainSurface(static_cast<UINT>(g_framework.backBufferWidth),
                                      static_cast<UINT>(g_framework.backBufferHeight), D3DFMT_X8R8G8B8,
                                      D3DPOOL_SYSTEMMEM, &scene.copy, nullptr);
  // The first frames compile the device's programs and upload the picture.
  for (int i = 0; i < 3; ++i) {
    DrawParticleFrame(scene);
    DrawPictureFrame(scene);
  }
  scene.ready = true;
  return scene;
}

void BM_UpdateEffectParticles(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) UpdateEffectParticles(1.0f);
  state.counters["live"] = static_cast<double>(GetEffectParticleList().particles.size());
}
BENCHMARK(BM_UpdateEffectParticles)->Unit(benchmark::kMicrosecond);

// The same adds over 10,000 particle records: the key's acceleration into each velocity, the
// velocity into each value.
void BM_PlainParticleLoop(benchmark::State& state) {
  std::vector<EffectParticle> particles(10000);
  const EffectKey key = EmitterKey(0);
  for (auto _ : state) {
    for (EffectParticle& p : particles)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) {
          p.quantities[c].velocity[k] += key.particleChannels[c].acceleration[k];
          p.quantities[c].value[k] += p.quantities[c].velocity[k];
        }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMicrosecond);

void DrawParticleFrame(const Scene& scene) {
  g_framework.device->BeginScene();
  SetDefaultRenderStates();
  DrawEffectParticles();
  g_framework.device->EndScene();
  ReadBackBuffer(scene.copy);
}

// The same pictures drawn directly: the particles' places, turns, scales and colours, one blend.
void DrawPictureFrame(const Scene& scene) {
  const PictureHandle handle{scene.picture};
  const EffectParticleList& list = GetEffectParticleList();
  g_framework.device->BeginScene();
  SetDefaultRenderStates();
  SetBlendMode(kBlendAdd);
  ApplyBlendMode();
  for (int32_t i = 0; i < list.count; ++i) {
    const ParticleQuantity* q = list.particles[static_cast<size_t>(i)].quantities;
    DrawPictureEx(&handle, static_cast<int32_t>(q[kParticlePosition].value[0]),
                  static_cast<int32_t>(q[kParticlePosition].value[1]), q[kParticleRotation].value[2],
                  q[kParticleScale].value[0], q[kParticleScale].value[1], 255, 255, 255,
                  static_cast<int32_t>(q[kParticleColour].value[3]));
  }
  SetBlendMode(kBlendAlpha);
  ApplyBlendMode();
  g_framework.device->EndScene();
  ReadBackBuffer(scene.copy);
}

void BM_DrawEffectParticles(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) DrawParticleFrame(scene);
  state.counters["drawn"] = static_cast<double>(GetEffectParticleList().count);
}
BENCHMARK(BM_DrawEffectParticles)->Unit(benchmark::kMillisecond);

void BM_DrawPictureExSame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  for (auto _ : state) DrawPictureFrame(scene);
}
BENCHMARK(BM_DrawPictureExSame)->Unit(benchmark::kMillisecond);

// Keeps the best time per iteration of each benchmark over its repetitions, for the goals: CPU
// time for the update (one thread's work, steadier on a busy machine), real time for the draws
// (the rasteriser's threads finish them).
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Best& best = best_[run.run_name.function_name];
      best.cpu = std::min(best.cpu, run.GetAdjustedCPUTime());
      best.real = std::min(best.real, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool Check(const char* measured, const char* baseline, bool cpu, double limit) const {
    auto m = best_.find(measured), b = best_.find(baseline);
    if (m == best_.end() || b == best_.end()) return true;  // not run
    const double ratio = cpu ? m->second.cpu / b->second.cpu : m->second.real / b->second.real;
    const bool met = ratio <= limit;
    std::printf("%s / %s (%s time) = %.2f, goal <= %.2f: %s\n", measured, baseline, cpu ? "CPU" : "real", ratio, limit,
                met ? "met" : "MISSED");
    return met;
  }

 private:
  struct Best {
    double cpu = 1e300, real = 1e300;
  };
  std::map<std::string, Best> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool met = reporter.Check("BM_UpdateEffectParticles", "BM_PlainParticleLoop", true, 3.0);
  met = reporter.Check("BM_DrawEffectParticles", "BM_DrawPictureExSame", false, 1.25) && met;
  benchmark::Shutdown();
  return met ? 0 : 1;
}
