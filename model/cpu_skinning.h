// Skinning on the processor: a model's positions and normals deformed by its bones once per
// rendered frame, written where the model's render type draws from (the model's skinned arrays,
// the per-material sub-meshes, the material vertex buffers and the render-type tables).
//
// A point bound to bones b0 and b1 with weight w in (0, 1) ends at w p0 + (1 - w) p1, where pi is the
// point taken relative to the rest position of bone bi and moved by that bone's animated matrix;
// any other weight uses b0 alone. A bone index past the bone count counts as bone 0.
#pragma once
#include <cstdint>

#include "model/model3.h"
#include "platform/d3d/d3d_math_types.h"

// The 36-byte vertex of render types 2, 3, 4 and 9 (position, normal, diffuse, u, v).
struct SkinVertex36 {
  D3DVECTOR position;
  D3DVECTOR normal;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(SkinVertex36) == 36);

// The 44-byte vertex of render type 1: the 36-byte vertex, the face it came from and its corner.
struct SkinVertexType1 {
  SkinVertex36 vertex;
  int32_t face;
  uint8_t corner;
  uint8_t unused[3];
};
static_assert(sizeof(SkinVertexType1) == 44);

// A welded face: corner count in the low byte of the first word, four vertex indices.
struct SkinFaceRecord {
  int32_t cornerCount;
  int32_t vertices[4];
};
static_assert(sizeof(SkinFaceRecord) == 20);

// The bones of one skinning pass: rest positions and animated matrices.
struct SkinBones {
  int32_t count;  // at least 1: a model without bone states skins by the identity
  D3DVECTOR rest[kModelMaxBones];
  D3DMATRIX animated[kModelMaxBones];
};
void PrepareSkinBones(const Model3* model, int32_t slot, SkinBones* bones);
D3DVECTOR SkinPoint(const SkinBones& bones, D3DVECTOR v, const SkinWeight& weight);

// How a pass corrects the skin records it reads.
enum class SkinFix : uint8_t {
  kBothBones,        // both bone indices past the count become 0; the weight is clamped to 0..1
  kFirstBoneOutside, // the second index only when the weight is inside (0, 1); the weight kept
  kLogBoth,          // both indices, each correction logged
};
void SkinPoints(const SkinBones& bones, const D3DVECTOR* in, SkinWeight* skin, D3DVECTOR* out, int32_t count, SkinFix fix);

// Normals of the skinned positions (normal mode 1): parameter 0 recomputes face normals and
// averages them into the positions; parameter 1 turns each normal by its first bone's rotation.
void SkinNormals(Model3* model, const SkinBones& bones);

// Per-type writers on the arrays the mesh builders made.
// Type 1: positions and normals from the model's skinned arrays by (face, corner); with UV scrolling
// the corner's UV plus the material's offsets.
void RefreshType1Vertices(const Model3* model, int32_t material, SkinVertexType1* vertices, int32_t count);
// Type 2: the material's fan triangles, at most capacity vertices; returns the vertices written.
int32_t WriteType2Vertices(const Model3* model, int32_t material, SkinVertex36* vertices, int32_t capacity);
// Types 3 and 4: one vertex per sub-mesh vertex, its skinned position, and with UV scrolling its UV
// plus the offsets.
void WriteSubMeshVertices(const ModelMaterial& material, const D3DVECTOR* skinned, const ModelUv* uvs, SkinVertex36* vertices,
                          int32_t count);
// Type 9: each welded vertex takes the skinned position (and normal in normal mode 1) of the first
// corner welded into it; face records pair in order with the material's faces of 3 or more corners.
void WriteType9Vertices(const Model3* model, int32_t material, const SkinFaceRecord* faces, int32_t faceCount,
                        SkinVertex36* vertices, int32_t vertexCapacity);

// The render-type tables skinning writes into, provided by the mesh builders; each returns false
// when the slot has no table of that type (or the material is outside it).
struct Type1SkinTarget {
  SkinVertexType1* vertices;
  int32_t count;
};
struct Type3SkinTarget {
  const D3DVECTOR* positions;
  const ModelUv* uvs;
  SkinWeight* skin;
  D3DVECTOR* skinned;
  int32_t vertexCount;
};
struct Type9SkinTarget {
  const SkinFaceRecord* faces;
  int32_t faceCount;
  SkinVertex36* vertices;
  int32_t vertexCapacity;
};
bool GetType1SkinTarget(int32_t slot, int32_t material, Type1SkinTarget* out);
bool GetType3SkinTarget(int32_t slot, int32_t material, Type3SkinTarget* out);
bool GetType9SkinTarget(int32_t slot, int32_t material, Type9SkinTarget* out);

// False for a null model, a slot without a runtime, or a model that is not animated.
bool SkinModel(Model3* model, int32_t slot);
