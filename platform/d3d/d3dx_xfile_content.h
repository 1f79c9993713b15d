// What the X-file reader takes from a file: the frames with their matrices, each Mesh with its
// normals, texture coordinates, vertex colours and material list (references to Materials
// resolved), and where each mesh is placed: where it is defined, and once more in every Frame that
// names it by a reference. The mesh builder turns it into one ID3DXMesh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3dx_mesh.h"

constexpr int32_t kXMaxNesting = 256;

struct XMaterialRecord {
  std::string name;  // the object's name, for references
  D3DMATERIAL9 material{};
  bool hasTexture = false;
  std::string texture;  // as the file spells it
};

// Polygons are stored flat: a corner count followed by that many indices.
struct XMeshRecord {
  std::string name;              // the object's name, for references
  std::vector<float> positions;  // 3 per vertex
  std::vector<uint32_t> polygons;
  uint32_t polygonCount = 0;
  bool hasNormals = false;
  std::vector<float> normals;  // 3 per normal
  std::vector<uint32_t> normalPolygons;
  uint32_t normalPolygonCount = 0;
  bool hasUvs = false;
  std::vector<float> uvs;  // 2 per entry, entries in vertex order
  bool hasColours = false;
  std::vector<D3DCOLOR> colours;  // one per vertex
  bool hasMaterialList = false;
  uint32_t materialCount = 0;
  std::vector<uint32_t> faceMaterials;
  std::vector<XMaterialRecord> materials;

  uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
};

struct XFrameRecord {
  int32_t parent = -1;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major, row vectors
};

// One mesh under one frame (-1: the top level, no transform), in the order of the file.
struct XMeshPlacement {
  uint32_t mesh = 0;
  int32_t frame = -1;
};

struct XFileContent {
  std::vector<XFrameRecord> frames;
  std::vector<XMeshRecord> meshes;
  std::vector<XMeshPlacement> placements;
  std::vector<XMaterialRecord> sharedMaterials;  // the Materials of the top level
};

// Reads a whole file image (header, body, compressed or not). False with the reason when the file
// is malformed or cut short anywhere, or holds no Mesh.
bool ParseXFile(const uint8_t* data, size_t size, XFileContent* content, const char** problem);

// The one mesh of every Mesh of the content, and its adjacency and material buffers.
HRESULT BuildXMesh(const XFileContent& content, DWORD options, IDirect3DDevice9* device, LPD3DXMESH* mesh,
                   LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials, const char** problem);
