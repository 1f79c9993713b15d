// An HLSL effect file as the shader mode loads one (D3DXCreateEffectFromFileA with the engine's
// flags, headers beside it and in a sub-folder), then every parameter read and written back,
// elements and members included, and every technique's passes applied around a draw and restored,
// on the recording device. The HLSL compiler library runs in its own process, as it does for a
// work: text it crashes or hangs on is that effect's compile error, and the fuzzing goes on.
#include <filesystem>
#include <string>

#include "platform/d3d/d3dx_effect.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

constexpr UINT kMostParameters = 256;
constexpr UINT kMostTechniques = 16;
constexpr UINT kMostPasses = 16;
IDirect3DTexture9* g_texture = nullptr;

// Reads the values of a parameter (or an element or member) and writes them back: the layout of
// what Get gives is what Set takes.
void RoundTrip(ID3DXEffect* effect, D3DXHANDLE parameter) {
  FLOAT values[64] = {};
  if (effect->GetFloatArray(parameter, values, 64) == D3D_OK) effect->SetFloatArray(parameter, values, 64);
  INT number = 0;
  if (effect->GetInt(parameter, &number) == D3D_OK) effect->SetInt(parameter, number + 1);
  D3DXMATRIX matrix;
  if (effect->GetMatrix(parameter, &matrix) == D3D_OK) effect->SetMatrix(parameter, &matrix);
  LPCSTR text = nullptr;
  effect->GetString(parameter, &text);
  // SetValue on a texture takes the texture's pointer: textures are given the target's own.
  IDirect3DBaseTexture9* texture = nullptr;
  if (effect->GetTexture(parameter, &texture) == D3D_OK) {
    if (texture) texture->Release();
    effect->SetTexture(parameter, g_texture);
  } else {
    const unsigned char bytes[256] = {1, 2, 3, 4};
    effect->SetValue(parameter, bytes, sizeof bytes);
  }
}

void Parameters(ID3DXEffect* effect) {
  for (UINT i = 0; i < kMostParameters; ++i) {
    D3DXHANDLE parameter = effect->GetParameter(nullptr, i);
    if (!parameter) break;
    RoundTrip(effect, parameter);
    for (UINT j = 0; j < kMostParameters; ++j) {
      D3DXHANDLE inner = effect->GetParameter(parameter, j);
      if (!inner) break;
      RoundTrip(effect, inner);
    }
  }
}

void Techniques(ID3DXEffect* effect) {
  const float quad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  for (UINT t = 0; t < kMostTechniques; ++t) {
    D3DXHANDLE technique = effect->GetTechnique(t);
    if (!technique || effect->SetTechnique(technique) != D3D_OK) break;
    UINT passes = 0;
    if (effect->Begin(&passes, 0) != D3D_OK) continue;
    for (UINT p = 0; p < passes && p < kMostPasses; ++p) {
      if (effect->BeginPass(p) != D3D_OK) continue;
      g_fuzzRecorder->SetFVF(D3DFVF_XYZ);
      g_fuzzRecorder->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]);
      effect->CommitChanges();
      effect->EndPass();
    }
    effect->End();
    FuzzForgetDeviceCalls();
  }
}

}  // namespace

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  g_fuzzRecorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &g_texture, nullptr);
  // What the seeds include: one header beside the effect (named in another case) and one in a
  // sub-folder that includes a header beside itself.
  std::filesystem::create_directories(FuzzWorkFolder() + "/Common");
  const std::string shared = "#ifndef SHARED_FXH\n#define SHARED_FXH\n#define TINT float4(1, 0.5, 0.25, 1)\n#endif\n";
  const std::string light = "#include \"Inner.fxh\"\nfloat4 LightColor = INNER_COLOR;\n";
  const std::string inner = "#define INNER_COLOR {0.5, 0.5, 1, 1}\n";
  FuzzWriteFile("Shared.fxh", reinterpret_cast<const uint8_t*>(shared.data()), shared.size());
  FuzzWriteFile("Common/Light.fxh", reinterpret_cast<const uint8_t*>(light.data()), light.size());
  FuzzWriteFile("Common/Inner.fxh", reinterpret_cast<const uint8_t*>(inner.data()), inner.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("effect.fx", data, size)) return;
  const std::string path = FuzzWorkFolderWindows() + "\\effect.fx";
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  D3DXCreateEffectFromFileA(g_fuzzRecorder, path.c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect,
                            &errors);
  if (errors) errors->Release();
  if (effect) {
    Parameters(effect);
    Techniques(effect);
    effect->OnLostDevice();
    effect->OnResetDevice();
    effect->Release();
  }
  FuzzForgetDeviceCalls();
}
