// D3DXLoadMeshFromXA: the whole file read through the platform's file layer, parsed, and built into
// one mesh; every output is set only when all of it was obtained.
#include <cstring>
#include <vector>

#include "platform/d3d/d3dx_mesh.h"
#include "platform/d3d/d3dx_texture_image.h"
#include "platform/d3d/d3dx_xfile_content.h"

namespace {

// Kept per thread, so a load on one thread does not replace the reason another is about to read.
// Only the pointer is stored, so a reason must outlive the call; those from the parser and the
// mesh builder are string literals.
thread_local const char* g_lastProblem = "";

HRESULT Refuse(const char* problem, HRESULT hr) {
  g_lastProblem = problem;
  return hr;
}

}  // namespace

const char* D3DXGetLastXFileProblem() { return g_lastProblem; }

HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
  if (!mesh || (!data && size)) return Refuse("no mesh to return", D3DERR_INVALIDCALL);
  *mesh = nullptr;
  // Cleared before parsing, so a malformed file leaves null here and not a stale pointer;
  // numMaterials is written on success only.
  if (adjacency) *adjacency = nullptr;
  if (materials) *materials = nullptr;
  if (effectInstances) *effectInstances = nullptr;
  XFileContent content;
  const char* problem = "";
  if (!ParseXFile(static_cast<const uint8_t*>(data), size, &content, &problem)) return Refuse(problem, D3DXERR_INVALIDDATA);
  DWORD count = 0;
  LPD3DXBUFFER instances = nullptr;
  // The builder sets its outputs only once all of them exist, so a failure here leaves nothing to
  // release. The count goes to a local because the effect instances can still fail.
  HRESULT hr = BuildXMesh(content, options, device, mesh, adjacency, materials, &count, &problem);
  if (hr != D3D_OK) return Refuse(problem, hr);
  if (effectInstances) {
    // One per material, zero-filled: no effect file, no defaults.
    hr = D3DXCreateBuffer(static_cast<DWORD>(count * sizeof(D3DXEFFECTINSTANCE)), &instances);
    // The caller's pointers already hold live objects by now, so each is released and set back to
    // null before the failure is returned.
    if (hr != D3D_OK) {
      (*mesh)->Release();
      *mesh = nullptr;
      if (adjacency && *adjacency) (*adjacency)->Release(), *adjacency = nullptr;
      if (materials && *materials) (*materials)->Release(), *materials = nullptr;
      return Refuse("the effect instances cannot be made", hr);
    }
    *effectInstances = instances;
  }
  if (numMaterials) *numMaterials = count;
  g_lastProblem = "";
  return D3D_OK;
}

HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device, LPD3DXBUFFER* adjacency,
                           LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances, DWORD* numMaterials,
                           LPD3DXMESH* mesh) {
  if (!file || !mesh) return Refuse("no file name or no mesh to return", D3DERR_INVALIDCALL);
  *mesh = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes)) return Refuse("the file cannot be opened or read", D3DERR_NOTAVAILABLE);
  // The bytes are needed only during this call: the parser copies names and values into its own
  // records.
  return D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), options, device, adjacency,
                                   materials, effectInstances, numMaterials, mesh);
}
