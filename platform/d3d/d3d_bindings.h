// What a device holds bound between calls: the resources its Set* calls took a reference to, the
// reference counting of those calls, and the vertex count of a draw. Shared by the OpenGL device and
// the recording device, which differ only in what they check, record and answer around these.
#pragma once
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_state.h"

class Surface;

struct StreamBinding {
  IDirect3DVertexBuffer9* buffer = nullptr;
  UINT offset = 0, stride = 0;
};

// The objects the Set* calls bound; every one that is not null holds a reference of the device's.
struct DeviceBindings {
  IDirect3DBaseTexture9* textures[kMaxSamplers] = {};
  StreamBinding streams[kMaxStreams];
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  Surface* renderTarget = nullptr;
  Surface* depthStencil = nullptr;
};

// Binds value to the slot: takes a reference to it and drops the slot's old one (none when the same).
template <class T>
void Assign(T** slot, T* value) {
  if (*slot == value) return;
  if (value) value->AddRef();
  if (*slot) (*slot)->Release();
  *slot = value;
}

// A Get* call's hand-out of a bound object, with a reference for the caller. An empty slot hands out
// null with `whenEmpty`: the devices answer that differently for some calls.
template <class T>
HRESULT Hand(T* value, T** out, HRESULT whenEmpty = D3D_OK) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = value;
  if (value) value->AddRef();
  return value ? D3D_OK : whenEmpty;
}

HRESULT HandTexture(const DeviceBindings& bindings, DWORD stage, IDirect3DBaseTexture9** texture);
HRESULT BindStream(DeviceBindings* bindings, UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
HRESULT HandStream(const DeviceBindings& bindings, UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                   UINT* stride);
// What a draw from user memory leaves behind (inline: it runs on every such draw).
inline void UnsetStreamZero(DeviceBindings* bindings) {
  Assign<IDirect3DVertexBuffer9>(&bindings->streams[0].buffer, nullptr);
  bindings->streams[0].offset = bindings->streams[0].stride = 0;
}
// Drops every bound resource but the targets (offsets and strides stay as they were).
void ReleaseResources(DeviceBindings* bindings);
void ReleaseTargets(DeviceBindings* bindings);  // the render target and depth-stencil surface

// The vertices (or indices) a draw of this many primitives reads.
inline UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}
