// Everything a Direct3D 9 device remembers between calls, with the documented default values.
// Shared by the OpenGL device and the recording device.
#pragma once
#include <vector>
#include "platform/d3d/d3d9.h"

constexpr int kMaxStages = 8;           // texture stage states kept
constexpr int kMaxSamplers = 16;
constexpr int kMaxStreams = 4;
constexpr int kMaxWorldMatrices = 256;  // D3DTS_WORLDMATRIX(0..255)
constexpr int kRenderStateCount = 256;
constexpr int kStageStateCount = 33;
constexpr int kSamplerStateCount = 14;

struct LightSlot {
  D3DLIGHT9 light;
  bool enabled = false;
  bool set = false;
};

struct D3DDeviceState {
  DWORD renderState[kRenderStateCount];
  DWORD stageState[kMaxStages][kStageStateCount];
  DWORD samplerState[kMaxSamplers][kSamplerStateCount];
  D3DMATRIX world[kMaxWorldMatrices];
  D3DMATRIX view, projection, texture[kMaxStages];
  D3DVIEWPORT9 viewport;
  D3DMATERIAL9 material;
  std::vector<LightSlot> lights;  // grows to the highest index set
  DWORD fvf = 0;
  BOOL softwareVertexProcessing = FALSE;
};

void SetDefaultState(D3DDeviceState* state, bool hasDepthBuffer, UINT width, UINT height);
D3DLIGHT9 DefaultLight();  // what LightEnable uses for a light that was never set
bool IsFloatRenderState(DWORD state);

// The slots the state calls' arguments name; null for an argument out of range (the call fails).
// Transform slots: view, projection, texture 0..7, world 0..255.
D3DMATRIX* TransformSlot(D3DDeviceState* state, D3DTRANSFORMSTATETYPE type);
inline DWORD* RenderStateSlot(D3DDeviceState* state, D3DRENDERSTATETYPE type) {
  return (DWORD)type < (DWORD)kRenderStateCount ? &state->renderState[type] : nullptr;
}
inline DWORD* StageStateSlot(D3DDeviceState* state, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  if (stage >= (DWORD)kMaxStages || (DWORD)type >= (DWORD)kStageStateCount) return nullptr;
  return &state->stageState[stage][type];
}
inline DWORD* SamplerStateSlot(D3DDeviceState* state, DWORD sampler, D3DSAMPLERSTATETYPE type) {
  if (sampler >= (DWORD)kMaxSamplers || (DWORD)type >= (DWORD)kSamplerStateCount) return nullptr;
  return &state->samplerState[sampler][type];
}
D3DMATRIX IdentityMatrix();

// A Get* call's copy of a value the state keeps: D3DERR_INVALIDCALL without the slot or a place for it.
template <class T>
HRESULT CopyOut(const T* slot, T* out) {
  if (!slot || !out) return D3DERR_INVALIDCALL;
  *out = *slot;
  return D3D_OK;
}

// SetLight and LightEnable on the state: the list grows to the index, and a light enabled before it
// was ever set is DefaultLight(). GetLight and GetLightEnable fail for a light never set.
void StoreLight(D3DDeviceState* state, DWORD index, const D3DLIGHT9& light);
void EnableLight(D3DDeviceState* state, DWORD index, BOOL enable);
HRESULT ReadLight(const D3DDeviceState& state, DWORD index, D3DLIGHT9* light);
HRESULT ReadLightEnable(const D3DDeviceState& state, DWORD index, BOOL* enable);
