// The vertex layouts of the mesh builders and the per-slot tables of render types 1, 3, 8 and 9
// that the renderer keeps for every model slot. Skinning rewrites these in place after each pose.
#pragma once
#include <cstdint>
#include <vector>

#include "core/zeroed_array.h"
#include "model/model3.h"
#include "platform/d3d/d3d_math_types.h"

constexpr uint32_t kMeshVertexFvf = 0x152;     // position, normal, diffuse, one texture pair
constexpr uint32_t kBlendedVertexFvf = 0x1158;  // position + blend weight + bone bytes, normal, diffuse, uv
constexpr uint32_t kScratchVertexFvf = 0x1D2;  // position, normal, diffuse, specular, one texture pair
constexpr int32_t kMeshTableMaterials = 256;   // every per-material table holds this many entries
constexpr int32_t kType3Index32Faces = 10000;  // more face records than this: 32-bit indices
constexpr int32_t kType4Index32Indices = 65536;

struct MeshVertex {  // 36 bytes
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};

struct Type1Vertex {  // 44 bytes: the mesh vertex and the corner it came from
  MeshVertex vertex;
  int32_t face;
  uint8_t corner;
  uint8_t pad[3];
};

struct BlendedVertex {  // 44 bytes
  float x, y, z;
  float weight;
  uint8_t bones[4];
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};

struct ScratchVertex {  // 40 bytes
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse, specular;
  float u, v;
};

static_assert(sizeof(MeshVertex) == 36 && sizeof(Type1Vertex) == 44 && sizeof(BlendedVertex) == 44 &&
              sizeof(ScratchVertex) == 40);

struct FaceRecord {  // 20 bytes
  int32_t cornerCount;  // low byte only
  int32_t vertex[4];
};
static_assert(sizeof(FaceRecord) == 20);

struct Type1Material {
  std::vector<Type1Vertex> vertices;
  int32_t vertexCount = 0;
};
struct Type1Table : FromZeroedMemory {
  Type1Material materials[kMeshTableMaterials];
};

struct Type3Material {
  std::vector<D3DVECTOR> positions, normals;
  std::vector<ModelColour> colours;  // already times the model colour / 255
  std::vector<ModelUv> uvs;
  std::vector<SkinWeight> skin;
  int32_t vertexCount = 0;
  std::vector<FaceRecord> faces;
  int32_t faceCount = 0;
  int32_t triangleCount = 0;
  std::vector<D3DVECTOR> skinnedPositions;
  std::vector<D3DVECTOR> spare;
};
struct Type3Table : FromZeroedMemory {
  Type3Material materials[kMeshTableMaterials];
};

struct Type8Entry {
  int32_t linkedSlot = -1;
};

struct Type9Material {
  std::vector<FaceRecord> faces;
  int32_t faceCount = 0;
  std::vector<MeshVertex> vertices;
  int32_t vertexCapacity = 0;
  std::vector<int32_t> indices;
  int32_t indexCount = 0;
  // What skinning needs to rewrite the welded vertices: each vertex's model position index.
  std::vector<int32_t> positionIndices;
  int32_t vertexCount = 0;
};
struct Type9Table : FromZeroedMemory {
  Type9Material materials[kMeshTableMaterials];
  int32_t vertexCounter = 0;
};

// The slot's table, null when it has none or the slot is outside the tables.
Type1Table* GetType1Table(int32_t slot);
Type3Table* GetType3Table(int32_t slot);
Type8Entry* GetType8Entry(int32_t slot);
Type9Table* GetType9Table(int32_t slot);

// The colour rule: the corner's vertex colour (vertex-colour flag 1) or the face's material colour,
// times the model colour / 255; components 0..255 as floats.
ModelColour MeshCornerColour(const Model3& model, const ModelFace& face, int32_t corner);
ModelColour MeshMaterialColour(const Model3& model, int32_t material);
// Packs A, R, G, B; each component truncated toward zero and saturated to 0..255 (NaN gives 0).
uint32_t PackMeshColour(const ModelColour& colour);
uint8_t ColourByte(float value);
// The fan rule: triangle k of a face takes its corners 0, k + 1, k + 2; faces of 1 or 2 corners
// give none. Corner counts above 4 count as 4.
int32_t FaceCornerCount(const ModelFace& face);
int32_t FanTriangleCount(const ModelFace& face);
inline int32_t FanCorner(int32_t triangle, int32_t i) { return i == 0 ? 0 : triangle + i; }
