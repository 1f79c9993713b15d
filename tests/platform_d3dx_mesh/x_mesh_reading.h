// Reading back what D3DXLoadMeshFromX gives: the vertices by component, the triangles, the
// attribute ids and the materials, as plain values a test can compare.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/d3d_vertex_layout.h"
#include "platform/d3d/d3dx_mesh.h"

// Holds copies only, so it stays valid after the mesh and buffers are released. Positions,
// normals, colours and uvs run parallel, one entry per vertex; indexes has three per face and
// attributes one. After a failed load only result and problem are filled in.
struct LoadedXMesh {
  HRESULT result = E_FAIL;
  DWORD fvf = 0, faces = 0, vertices = 0, materialCount = 0;
  std::vector<D3DVECTOR> positions, normals;
  std::vector<D3DCOLOR> colours;
  std::vector<std::array<float, 2>> uvs;
  std::vector<uint32_t> indexes;
  std::vector<DWORD> attributes, adjacency;
  std::vector<D3DMATERIAL9> materials;
  std::vector<std::string> textures;  // "" for none
  std::vector<uint8_t> vertexBytes;
  std::string problem;
};

// Borrows the interfaces and releases none of them. The mesh must not be null when hr is a
// success; adjacency and materials may be, and then their vectors stay empty.
inline LoadedXMesh ReadLoadedMesh(HRESULT hr, ID3DXMesh* mesh, ID3DXBuffer* adjacency, ID3DXBuffer* materials,
                                  DWORD materialCount) {
  LoadedXMesh out;
  out.result = hr;
  out.problem = D3DXGetLastXFileProblem();
  if (FAILED(hr)) return out;
  out.fvf = mesh->GetFVF();
  out.faces = mesh->GetNumFaces();
  out.vertices = mesh->GetNumVertices();
  out.materialCount = materialCount;
  VertexLayout layout;
  LayoutFromFvf(out.fvf, &layout);
  uint8_t* vb = nullptr;
  void* ib = nullptr;
  DWORD* attributes = nullptr;
  mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
  mesh->LockIndexBuffer(0, &ib);
  mesh->LockAttributeBuffer(0, &attributes);
  const DWORD stride = mesh->GetNumBytesPerVertex();
  // Widened to size_t before multiplying, so the byte count of a large mesh does not wrap at 32
  // bits.
  out.vertexBytes.assign(vb, vb + static_cast<size_t>(stride) * out.vertices);
  for (DWORD v = 0; v < out.vertices; ++v) {
    const uint8_t* p = vb + static_cast<size_t>(v) * stride;
    D3DVECTOR value{};
    std::memcpy(&value, p + layout.slots[kSlotPosition].offset, 12);
    out.positions.push_back(value);
    // Cleared because value still holds the position; a vertex format without normals must give
    // zeros here. The colour and uv below likewise fall back to zero, which keeps the vectors the
    // same length.
    value = {};
    if (layout.slots[kSlotNormal].present) std::memcpy(&value, p + layout.slots[kSlotNormal].offset, 12);
    out.normals.push_back(value);
    D3DCOLOR colour = 0;
    if (layout.slots[kSlotDiffuse].present) std::memcpy(&colour, p + layout.slots[kSlotDiffuse].offset, 4);
    out.colours.push_back(colour);
    std::array<float, 2> uv{};
    if (layout.slots[kSlotTex0].present) std::memcpy(uv.data(), p + layout.slots[kSlotTex0].offset, 8);
    out.uvs.push_back(uv);
  }
  // The mesh options decide the width of an index. Both widths end up as uint32_t, so a test
  // compares them the same way.
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  for (DWORD i = 0; i < out.faces * 3; ++i)
    out.indexes.push_back(wide ? static_cast<uint32_t*>(ib)[i] : static_cast<uint16_t*>(ib)[i]);
  out.attributes.assign(attributes, attributes + out.faces);
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  // The buffer size is in bytes and an entry is a 4-byte DWORD: 24 bytes give 6 entries, the three
  // neighbours of each of two triangles.
  if (adjacency) {
    const DWORD* a = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    out.adjacency.assign(a, a + adjacency->GetBufferSize() / 4);
  }
  if (materials) {
    const D3DXMATERIAL* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    for (DWORD i = 0; i < materialCount; ++i) {
      out.materials.push_back(m[i].MatD3D);
      // The name is copied because the material holds only a pointer to it, and a null pointer may
      // not be turned into a std::string.
      out.textures.push_back(m[i].pTextureFilename ? m[i].pTextureFilename : "");
    }
  }
  return out;
}

// Loads a file image (or, with a path, the file) and reads everything back; releases what it made.
inline LoadedXMesh LoadXBytes(const std::vector<uint8_t>& bytes, DWORD options = D3DXMESH_SYSTEMMEM) {
  // All start as null, so the checks after a failure also hold for a loader that leaves its
  // outputs untouched.
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  const HRESULT hr = D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), options, nullptr,
                                               &adjacency, &materials, nullptr, &count, &mesh);
  // Everything has to be copied out before the releases below.
  LoadedXMesh out = ReadLoadedMesh(hr, mesh, adjacency, materials, count);
  // A failed load must hand out no objects. These checks do not stop the function, so anything
  // handed out is still released.
  if (FAILED(hr)) {
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(adjacency, nullptr);
    EXPECT_EQ(materials, nullptr);
  }
  if (mesh) mesh->Release();
  if (adjacency) adjacency->Release();
  if (materials) materials->Release();
  return out;
}

// A file that cannot be opened marks the test as failed and gives an empty vector; the caller
// carries on.
inline std::vector<uint8_t> ReadTestFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(f);
  return bytes;
}

inline std::string SharedXFile(const char* name) { return std::string(QZ_TESTDATA) + "/models/x/" + name; }
