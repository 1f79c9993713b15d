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

struct StreamBinding {
  IDirect3DVertexBuffer9* buffer = nullptr;
  UINT offset = 0, stride = 0;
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

// Transform slots: view, projection, texture 0..7, world 0..255; null for others.
D3DMATRIX* TransformSlot(D3DDeviceState* state, D3DTRANSFORMSTATETYPE type);
D3DMATRIX IdentityMatrix();
