/*
 * Keeps a device's bound objects and their reference counts in step. Binding and releasing go
 * through Assign, which moves the device's reference from the old object to the new one; the
 * hand-outs go through Hand, which adds one for the caller. Stage and stream numbers are checked
 * before a slot is touched.
 */
#include "platform/d3d/d3d_bindings.h"
#include "platform/d3d/d3d_resources.h"

HRESULT HandTexture(const DeviceBindings& bindings, DWORD stage, IDirect3DBaseTexture9** texture) {
  if (stage >= (DWORD)kMaxSamplers) return D3DERR_INVALIDCALL;
  return Hand(bindings.textures[stage], texture);
}

HRESULT BindStream(DeviceBindings* bindings, UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream >= (UINT)kMaxStreams) return D3DERR_INVALIDCALL;
  StreamBinding& s = bindings->streams[stream];
  Assign(&s.buffer, buffer);
  s.offset = offset;
  s.stride = stride;
  return D3D_OK;
}

HRESULT HandStream(const DeviceBindings& bindings, UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                   UINT* stride) {
  if (stream >= (UINT)kMaxStreams || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
  const StreamBinding& s = bindings.streams[stream];
  *offset = s.offset;
  *stride = s.stride;
  // With Hand's default an empty stream answers D3D_OK and a null buffer.
  return Hand(s.buffer, buffer);
}

void ReleaseResources(DeviceBindings* bindings) {
  // The type is spelled out because T cannot be deduced from nullptr.
  for (IDirect3DBaseTexture9*& t : bindings->textures) Assign<IDirect3DBaseTexture9>(&t, nullptr);
  for (StreamBinding& s : bindings->streams) Assign<IDirect3DVertexBuffer9>(&s.buffer, nullptr);
  Assign<IDirect3DIndexBuffer9>(&bindings->indices, nullptr);
  Assign<IDirect3DVertexDeclaration9>(&bindings->declaration, nullptr);
  Assign<IDirect3DVertexShader9>(&bindings->vertexShader, nullptr);
  Assign<IDirect3DPixelShader9>(&bindings->pixelShader, nullptr);
}

void ReleaseTargets(DeviceBindings* bindings) {
  Assign<Surface>(&bindings->renderTarget, nullptr);
  Assign<Surface>(&bindings->depthStencil, nullptr);
}
