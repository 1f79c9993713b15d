// The D3DX buffer: a reference-counted block of bytes that D3DX functions hand back (compiler
// messages of effects, materials and adjacency of meshes).
#pragma once
#include "platform/d3d/d3d9.h"

struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer);  // zero-filled
// A buffer holding text and its terminating zero (the size counts the zero).
LPD3DXBUFFER D3DXMakeTextBuffer(const char* text);
