// A device with the IDirect3DDevice9 interface that draws nothing: it keeps the state a real device
// would and logs every state call and every draw with the bytes of the vertices and indices it used,
// so tests of mesh code can check exactly what was sent.
#pragma once
#include <string>
#include <vector>
#include "platform/d3d/d3d9.h"

enum class RecordKind {
  RenderState, TextureStageState, SamplerState, Transform, Texture, Fvf, VertexDeclaration, StreamSource,
  Indices, Material, Light, LightEnable, Viewport, RenderTarget, DepthStencil, VertexShader, PixelShader,
  SoftwareVertexProcessing, Clear, BeginScene, EndScene, Present, Reset,
  EffectCall,  // a D3DX effect method (the effect layer records its calls on this device)
  DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP, DrawIndexedPrimitiveUP
};

struct D3DRecord {
  RecordKind kind;
  DWORD state = 0, stage = 0, value = 0;  // the state call's arguments (stage: stage, sampler or index)
  D3DMATRIX matrix{};                     // SetTransform
  D3DMATERIAL9 material{};                // SetMaterial
  D3DLIGHT9 light{};                      // SetLight
  D3DVIEWPORT9 viewport{};                // SetViewport
  const void* object = nullptr;           // the bound texture, buffer, declaration or surface (identity only)
  // Draws.
  D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
  UINT primitiveCount = 0, stride = 0, startVertex = 0, minIndex = 0, numVertices = 0, startIndex = 0;
  INT baseVertex = 0;
  DWORD fvf = 0;                          // the FVF in force (0 with a declaration)
  D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
  std::vector<uint8_t> vertices;          // the vertex bytes the draw read, from its first vertex on
  std::vector<uint8_t> indices;           // the index bytes it read
  // Effect calls: the method ("SetMatrix", "BeginPass"), the parameter or technique, the values.
  std::string call, name;
  std::vector<float> values;
};

class IRecordingDevice9 : public IDirect3DDevice9 {
 public:
  virtual const std::vector<D3DRecord>& Records() = 0;
  virtual void ClearRecords() = 0;
  virtual void RecordEffectCall(const char* call, const char* name, const float* values, UINT count, DWORD value) = 0;
  std::vector<const D3DRecord*> Draws();  // the draw records in order
  size_t Count(RecordKind kind);
};

// A recording device with a back buffer of the given size and a D24S8 depth-stencil surface.
IRecordingDevice9* CreateRecordingDevice(UINT width, UINT height);
