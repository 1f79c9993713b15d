// Effects on the headless device, 1280 x 720: 2000 small draws in one pass with one SetMatrix each
// against 2000 fixed-function draws of the same quads (goal: at most 1.5 times as long, since only
// changed parameters are uploaded); creating a 200-line effect against reading and front-end
// parsing its text alone (the ratio is reported, no goal yet); and the same creation with the HLSL
// compiler in this process instead of its own, for what running it apart adds to a load.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "platform/d3d/d3d9.h"
#include "bench/bench_device.h"
#include "platform/d3d/d3dx_effect.h"
#include "platform/d3d/d3dx_effect_parse.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "bench/bench_goals.h"

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;
constexpr int kDraws = 2000;

struct Vertex { float x, y, z; D3DCOLOR color; float u, v; };
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

const char kQuadEffect[] = R"(
float4x4 WVProj;
texture Tex;
sampler Samp = sampler_state { Texture = <Tex>; MinFilter = LINEAR; MagFilter = LINEAR; };
struct VOut { float4 Pos : POSITION; float4 Col : COLOR0; float2 Uv : TEXCOORD0; };
VOut VS(float4 Pos : POSITION, float4 Col : COLOR0, float2 Uv : TEXCOORD0) {
  VOut o;
  o.Pos = mul(Pos, WVProj);
  o.Col = Col;
  o.Uv = Uv;
  return o;
}
float4 PS(VOut i) : COLOR { return tex2D(Samp, i.Uv) * i.Col; }
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

struct Bench : BenchDevice {
  bool Open() {
    if (!OpenDevice(kWidth, kHeight, 1)) return false;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(kFvf);
    return true;
  }
};

// The world matrix of quad i: a 40 x 50 grid of small quads over the target.
D3DMATRIX QuadMatrix(int i) {
  D3DMATRIX m = {};
  m._11 = m._22 = 0.02f;
  m._33 = m._44 = 1.0f;
  m._41 = (float)(i % 50) * 0.04f - 0.98f;
  m._42 = (float)(i / 50 % 40) * 0.05f - 0.97f;
  m._43 = 0.5f;
  return m;
}

const Vertex kQuad[4] = {{-1, 1, 0, 0xFFFFFFFF, 0, 0}, {1, 1, 0, 0xFFC0C0FF, 1, 0},
                         {1, -1, 0, 0xFFC0FFC0, 1, 1}, {-1, -1, 0, 0xFFFFC0C0, 0, 1}};

void BM_FixedFunctionQuads(benchmark::State& state) {
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
      D3DMATRIX world = QuadMatrix(i);
      b.device->SetTransform(D3DTS_WORLD, &world);
      b.device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, kQuad, sizeof(Vertex));
    }
    b.device->EndScene();
    b.Finish();
  }
  state.counters["draws/s"] = benchmark::Counter((double)state.iterations() * kDraws, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixedFunctionQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EffectQuads(benchmark::State& state) {
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  ID3DXEffect* effect = nullptr;
  if (D3DXCreateEffect(b.device, kQuadEffect, sizeof kQuadEffect - 1, nullptr, nullptr, 0, nullptr, &effect,
                       nullptr) != D3D_OK) {
    state.SkipWithError("effect does not compile");
    return;
  }
  effect->SetTexture("Tex", b.texture);
  D3DXHANDLE wvp = effect->GetParameterByName(nullptr, "WVProj");
  for (auto _ : state) {
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    b.device->BeginScene();
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    for (int i = 0; i < kDraws; ++i) {
      D3DMATRIX world = QuadMatrix(i);
      effect->SetMatrix(wvp, (const D3DXMATRIX*)&world);
      b.device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, kQuad, sizeof(Vertex));
    }
    effect->EndPass();
    effect->End();
    b.device->EndScene();
    b.Finish();
  }
  state.counters["draws/s"] = benchmark::Counter((double)state.iterations() * kDraws, benchmark::Counter::kIsRate);
  effect->Release();
}
BENCHMARK(BM_EffectQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 200-line effect: 24 parameters, four shader pairs and their techniques.
std::string LongEffect() {
  std::string text = "// A long effect for the creation benchmark.\n";
  for (int i = 0; i < 24; ++i)
    text += "float4 Param" + std::to_string(i) + " : SEMANTIC" + std::to_string(i) + " = {0.1, 0.2, 0.3, 1.0};\n";
  text += "float4x4 WVProj : WORLDVIEWPROJECTION;\ntexture Tex;\n"
          "sampler Samp = sampler_state {\n  Texture = <Tex>;\n  MinFilter = LINEAR;\n  MagFilter = LINEAR;\n"
          "  AddressU = CLAMP;\n  AddressV = CLAMP;\n};\n";
  for (int s = 0; s < 4; ++s) {
    std::string n = std::to_string(s);
    text += "struct VOut" + n + " {\n  float4 Pos : POSITION;\n  float4 Col : COLOR0;\n  float2 Uv : TEXCOORD0;\n};\n";
    text += "VOut" + n + " VS" + n + "(float4 Pos : POSITION, float3 N : NORMAL, float2 Uv : TEXCOORD0)\n{\n";
    text += "  VOut" + n + " o;\n  o.Pos = mul(Pos, WVProj);\n";
    text += "  float l = saturate(dot(N, normalize(Param" + std::to_string(s) + ".xyz)));\n";
    text += "  o.Col = Param" + std::to_string(s + 4) + " * l + Param" + std::to_string(s + 8) + ";\n";
    text += "  o.Uv = Uv * Param" + std::to_string(s + 12) + ".xy;\n  return o;\n}\n";
    text += "float4 PS" + n + "(VOut" + n + " i) : COLOR\n{\n";
    text += "  float4 t = tex2D(Samp, i.Uv);\n";
    text += "  float4 c = t * i.Col * Param" + std::to_string(s + 16) + ";\n";
    text += "  c.rgb = lerp(c.rgb, Param" + std::to_string(s + 20) + ".rgb, 0.25);\n";
    text += "  return c;\n}\n";
    text += "technique Technique" + n + "\n{\n  pass P0\n  {\n    ZEnable = TRUE;\n    CullMode = CCW;\n";
    text += "    AlphaBlendEnable = FALSE;\n    VertexShader = compile vs_2_0 VS" + n + "();\n";
    text += "    PixelShader = compile ps_2_0 PS" + n + "();\n  }\n}\n";
  }
  while (std::count(text.begin(), text.end(), '\n') < 200) text += "// padding\n";
  return text;
}

void BM_EffectCreation(benchmark::State& state) {
  Bench b;
  if (!b.Open()) {
    state.SkipWithError("no device");
    return;
  }
  std::string text = LongEffect();
  for (auto _ : state) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (D3DXCreateEffect(b.device, text.data(), (UINT)text.size(), nullptr, nullptr, 0, nullptr, &effect, &errors) !=
        D3D_OK) {
      state.SkipWithError(errors ? (const char*)errors->GetBufferPointer() : "effect does not compile");
      if (errors) errors->Release();
      return;
    }
    effect->Release();
  }
}
BENCHMARK(BM_EffectCreation)->Unit(benchmark::kMillisecond)->UseRealTime();

// Today's creation with the compiler's jobs run in this process, as they were before they ran in a
// process of their own: the baseline of what that costs.
void BM_EffectCreationInProcess(benchmark::State& state) {
  D3DXRunEffectCompilesInProcess(true);
  BM_EffectCreation(state);
  D3DXRunEffectCompilesInProcess(false);
}
BENCHMARK(BM_EffectCreationInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of creation: the text read and run through the front end alone.
void BM_EffectTextOnly(benchmark::State& state) {
  std::string text = LongEffect();
  for (auto _ : state) {
    std::string copy(text.data(), text.size());
    FxEffectText parsed;
    std::string error;
    bool ok = ParseEffectText(copy, "bench.fx", &parsed, &error);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(parsed.hlsl.data());
  }
}
BENCHMARK(BM_EffectTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoal(reporter, "Effect creation, compiler in a process of its own", "BM_EffectCreation/real_time",
            "BM_EffectCreationInProcess/real_time", 0, true);
  benchmark::Shutdown();
  return 0;
}
