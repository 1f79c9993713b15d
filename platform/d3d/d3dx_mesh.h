// D3DX meshes: triangle meshes whose vertex, index and attribute buffers live in system memory, the
// X-file loader behind D3DXLoadMeshFromXA (text, binary and MSZIP-compressed files) and the binary
// X writer behind D3DXSaveMeshToX. Nothing here calls OpenGL: every function is safe on any thread,
// the model loader's among them. Only DrawSubset draws, through the device it is given.
#pragma once
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_buffer.h"

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#endif

// Mesh options. Without D3DXMESH_32BIT indices are 16-bit and a mesh holds at most 65535 vertices.
#define D3DXMESH_32BIT 0x001
#define D3DXMESH_VB_SYSTEMMEM 0x010
#define D3DXMESH_VB_MANAGED 0x020
#define D3DXMESH_IB_SYSTEMMEM 0x100
#define D3DXMESH_IB_MANAGED 0x200
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220

// Optimize: faces sorted by attribute id (stably), vertices left as they are.
#define D3DXMESHOPT_ATTRSORT 0x02000000

// D3DXSaveMeshToX formats; only the binary one is written.
#define D3DXF_FILEFORMAT_BINARY 0
#define D3DXF_FILEFORMAT_TEXT 1
#define D3DXF_FILEFORMAT_COMPRESSED 2

struct D3DXMATERIAL {
  D3DMATERIAL9 MatD3D;
  LPSTR pTextureFilename;  // null when the material names no texture; points into its buffer
};

struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart, FaceCount;
  DWORD VertexStart, VertexCount;  // the span of vertex indices the range's faces use
};

struct D3DXEFFECTDEFAULT {
  LPSTR pParamName;
  DWORD Type;
  DWORD NumBytes;
  void* pValue;
};

struct D3DXEFFECTINSTANCE {
  LPSTR pEffectFilename;
  DWORD NumDefaults;
  D3DXEFFECTDEFAULT* pDefaults;
};

struct ID3DXMesh : IUnknown {
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // adds a reference; null when made without one
  // A copy with another vertex format: the components both formats have are copied, the others zero.
  virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) = 0;
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;  // add a reference
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;  // one attribute id per face
  virtual HRESULT UnlockAttributeBuffer() = 0;
  // With a null table: the range count into size. Otherwise the ranges into table (size entries room).
  virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
  virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;
  // D3DXMESHOPT_ATTRSORT: a copy whose faces are sorted by attribute id, with one range per id
  // present in ascending order. faceRemap (one entry per face) gets each new face's old index.
  virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                           LPD3DXBUFFER* vertexRemap, ID3DXMesh** optimized) = 0;
  // Draws the faces of one attribute id through the mesh's device (main thread only).
  virtual HRESULT DrawSubset(DWORD attribute) = 0;
};
typedef ID3DXMesh* LPD3DXMESH;

// A mesh of zero-filled buffers. Fails for 0 faces or vertices, an FVF without a position, and
// above 65535 vertices without D3DXMESH_32BIT.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          LPD3DXMESH* mesh);

// Reads an X file through the platform's file layer: every Mesh of the file merged into one, in the
// coordinates of its frames; the materials (D3DXMATERIAL records, texture names as the file spells
// them) and the edge adjacency (three DWORDs per face, 0xFFFFFFFF for an open edge) as buffers.
// The whole mesh or a failure: a malformed or cut-short file fails with D3DXERR_INVALIDDATA, a file
// that does not open with D3DERR_NOTAVAILABLE. Any out pointer but mesh may be null.
HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device, LPD3DXBUFFER* adjacency,
                           LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances, DWORD* numMaterials,
                           LPD3DXMESH* mesh);
HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh);

// Writes one Mesh with the normals, texture coordinates and vertex colours its FVF has and a
// MeshMaterialList of the materials (each with its TextureFilename). Binary format only; fails,
// leaving no file, when the file cannot be created or a write falls short.
HRESULT D3DXSaveMeshToX(LPCSTR file, LPD3DXMESH mesh, const DWORD* adjacency, const D3DXMATERIAL* materials,
                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials, DWORD format);

// Our own addition: why the last X-file load on this thread failed ("" after a success), for logs.
const char* D3DXGetLastXFileProblem();
