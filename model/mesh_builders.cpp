/*
 * Turns a Model3 into the vertex data of the render types. Types 1, 2, 3 and 9 read face corners
 * through shared lookup, colour and fan helpers: 1 and 2 write three vertices per triangle, while
 * 3 and 9 weld equal corners and refer to them by index. Types 4 and 5 read each material's
 * sub-mesh instead. Results go to Direct3D buffers in the slot's ModelRuntime, to heap tables hung
 * in g_renderer.meshTables, or, for type 3, to both. The displaced build fills a second model slot
 * and links it through the type-8 entry. The refresh functions change nothing until a type-1 table
 * has been built.
 */
#include "model/mesh_builders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/device_state.h"
#include "core/log.h"
#include "core/model_records.h"
#include "model/locked_texture.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "render/renderer.h"

// The renderer's four tables, in its order: render types 3, 8, 1 and 9.
enum : int32_t { kTableType3 = 0, kTableType8 = 1, kTableType1 = 2, kTableType9 = 3 };

namespace {

// Returns the untyped entry by reference so that builders can store through it. The slot is not
// checked here, so test SlotInTables first. The table number must match the type the pointer is
// cast to, because that type decides which destructor runs on delete.
void*& TableEntry(int32_t table, int32_t slot) { return g_renderer.meshTables[table][slot]; }
bool SlotInTables(int32_t slot) { return slot >= 0 && slot < kModelStoreSlots; }

template <typename T>
T* TableOf(int32_t table, int32_t slot) {
  return SlotInTables(slot) ? static_cast<T*>(TableEntry(table, slot)) : nullptr;
}

// Checked lookup against two limits: the model's own count and the real size of the array, which
// can differ. With a count of 10 but 8 stored elements, index 8 gives null. Negative indices are
// refused before the cast to size_t could turn them into huge ones.
template <typename Array, typename T = typename Array::value_type>
const T* Element(const Array& values, int32_t count, int32_t index) {
  if (index < 0 || index >= count || static_cast<size_t>(index) >= values.size()) return nullptr;
  return &values[static_cast<size_t>(index)];
}

// A bad index gives the origin instead of dropping the corner, so the number of vertices still
// follows from the faces alone. The normal, UV and skin lookups below fall back to zeros in the
// same way.
D3DVECTOR PositionOf(const Model3& m, int32_t index) {
  const D3DVECTOR* p = Element(m.positions, m.positionCount, index);
  return p ? *p : D3DVECTOR{0, 0, 0};
}
D3DVECTOR NormalOf(const Model3& m, int32_t index) {
  const D3DVECTOR* n = Element(m.normals, m.normalCount, index);
  return n ? *n : D3DVECTOR{0, 0, 0};
}
ModelUv UvOf(const Model3& m, int32_t index) {
  const ModelUv* uv = Element(m.uvs, m.uvCount, index);
  return uv ? *uv : ModelUv{0, 0};
}
// Skin weights run parallel to the positions, so the position index and positionCount select them.
SkinWeight SkinOf(const Model3& m, int32_t index) {
  const SkinWeight* s = Element(m.skin, m.positionCount, index);
  return s ? *s : SkinWeight{0, 0, 0.0f, 0};
}

// Takes the lower of the model's count, the fixed table length and the stored materials: a count
// of 300 with 280 stored gives 256, and with 20 stored gives 20.
int32_t MaterialCount(const Model3& m) {
  int32_t count = m.materialCount < kMeshTableMaterials ? m.materialCount : kMeshTableMaterials;
  if (static_cast<size_t>(count) > m.materials.size()) count = static_cast<int32_t>(m.materials.size());
  return count > 0 ? count : 0;
}
int32_t FaceCount(const Model3& m) {
  int32_t count = m.faceCount;
  if (static_cast<size_t>(count) > m.faces.size()) count = static_cast<int32_t>(m.faces.size());
  return count > 0 ? count : 0;
}

// Vertices of material m: three per fan triangle.
int32_t FanVertexCount(const Model3& m, int32_t material) {
  int32_t n = 0;
  for (int32_t f = 0; f < FaceCount(m); ++f)
    if (m.faces[f].material == material) n += 3 * FanTriangleCount(m.faces[f]);
  return n;
}

// The braces fill MeshVertex in declaration order, so a field moved in the struct has to move here
// too. A model without normals gets zero normals.
MeshVertex CornerVertex(const Model3& m, const ModelFace& face, int32_t corner) {
  const ModelCorner& c = face.corners[corner];
  D3DVECTOR p = PositionOf(m, c.position);
  D3DVECTOR n = m.normalCount > 0 ? NormalOf(m, c.normal) : D3DVECTOR{0, 0, 0};
  ModelUv uv = UvOf(m, c.uv);
  return {p.x, p.y, p.z, n.x, n.y, n.z, PackMeshColour(MeshCornerColour(m, face, corner)), uv.u, uv.v};
}

IDirect3DDevice9* Device() { return g_framework.device; }

// Clearing the pointer matters because builders release first and create afterwards: if creation
// fails, the material holds null and not a dangling buffer.
void ReleaseBuffer(IDirect3DVertexBuffer9** b) {
  if (*b) (*b)->Release();
  *b = nullptr;
}
void ReleaseBuffer(IDirect3DIndexBuffer9** b) {
  if (*b) (*b)->Release();
  *b = nullptr;
}

// A new managed, write-only vertex buffer filled from the bytes; null when the device refuses.
IDirect3DVertexBuffer9* MakeVertexBuffer(const void* bytes, size_t size, DWORD fvf) {
  IDirect3DDevice9* device = Device();
  IDirect3DVertexBuffer9* buffer = nullptr;
  // Managed-pool buffers are backed by system memory, so they outlive a device reset without a
  // rebuild. A zero size is refused before Direct3D is asked.
  if (!device || size == 0 ||
      FAILED(device->CreateVertexBuffer(static_cast<UINT>(size), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer,
                                        nullptr)))
    return nullptr;
  void* data = nullptr;
  // Offset 0 and size 0 lock the whole buffer. If the lock fails the new buffer is released, so
  // the caller gets either a filled buffer or null.
  if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
    buffer->Release();
    return nullptr;
  }
  std::memcpy(data, bytes, size);
  buffer->Unlock();
  return buffer;
}

// A new index buffer holding the indices in the 16-bit or 32-bit format.
IDirect3DIndexBuffer9* MakeIndexBuffer(const std::vector<uint32_t>& indices, bool wide) {
  IDirect3DDevice9* device = Device();
  IDirect3DIndexBuffer9* buffer = nullptr;
  const size_t width = wide ? 4 : 2;
  if (!device || indices.empty() ||
      FAILED(device->CreateIndexBuffer(static_cast<UINT>(indices.size() * width), D3DUSAGE_WRITEONLY,
                                       wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr)))
    return nullptr;
  void* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
    buffer->Release();
    return nullptr;
  }
  if (wide) {
    std::memcpy(data, indices.data(), indices.size() * 4);
  } else {
    auto* out = static_cast<uint16_t*>(data);
    // Narrowing keeps the low 16 bits, so the caller must ask for the wide format once a vertex
    // index can exceed 65535.
    for (size_t i = 0; i < indices.size(); ++i) out[i] = static_cast<uint16_t>(indices[i]);
  }
  buffer->Unlock();
  return buffer;
}

// Expands face records into a triangle list, replacing what the output held. A four-corner record
// with vertices 5, 6, 7, 8 gives 5, 6, 7 and 5, 7, 8; a record with fewer than three corners gives
// nothing.
void FanIndices(const FaceRecord* faces, int32_t faceCount, std::vector<uint32_t>* out) {
  out->clear();
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t c = faces[f].cornerCount & 0xFF;
    for (int32_t k = 0; k + 2 < c; ++k)
      for (int32_t i = 0; i < 3; ++i) out->push_back(static_cast<uint32_t>(faces[f].vertex[FanCorner(k, i)]));
  }
}

// Welding of one material: the first vertex already made with the same position and texture
// coordinates (exact float equality) stands for the corner; otherwise make() appends a new one.
struct WeldKey {
  // Normals and colours are not part of the key, so a welded vertex keeps those of the corner that
  // made it. Under float equality 0 and -0 match, while a NaN matches nothing, so a corner with a
  // NaN coordinate gets a new vertex each time.
  float x, y, z, u, v;
  bool operator==(const WeldKey& o) const { return x == o.x && y == o.y && z == o.z && u == o.u && v == o.v; }
};

template <typename Append>
void WeldMaterial(const Model3& m, int32_t material, std::vector<FaceRecord>* faces, int32_t* faceCount,
                  int32_t* triangleCount, Append append) {
  // Starts empty for each material, so the indices in the face records count from 0 within that
  // material, as its separate vertex list requires.
  std::vector<WeldKey> made;
  for (int32_t f = 0; f < FaceCount(m); ++f) {
    const ModelFace& face = m.faces[f];
    if (face.material != material) continue;
    const int32_t c = FaceCornerCount(face);
    if (c < 3) continue;
    FaceRecord record{};
    for (int32_t k = 0; k < c; ++k) {
      const D3DVECTOR p = PositionOf(m, face.corners[k].position);
      const ModelUv uv = UvOf(m, face.corners[k].uv);
      const WeldKey key{p.x, p.y, p.z, uv.u, uv.v};
      int32_t j = 0;
      while (j < static_cast<int32_t>(made.size()) && !(made[static_cast<size_t>(j)] == key)) ++j;
      // The new key's position in this list becomes the vertex index, so append() has to add
      // exactly one vertex per call to keep the caller's arrays in step. Two quads sharing an edge
      // with equal texture coordinates give 6 vertices, not 8.
      if (j == static_cast<int32_t>(made.size())) {
        made.push_back(key);
        append(face, k);
      }
      record.vertex[k] = j;
    }
    // Unused vertex entries stay 0 from the initialisation above; a triangle leaves the fourth one
    // so.
    record.cornerCount = c;
    faces->push_back(record);
    ++*faceCount;
    if (triangleCount) *triangleCount += c - 2;
  }
}

}  // namespace

Type1Table* GetType1Table(int32_t slot) { return TableOf<Type1Table>(kTableType1, slot); }
Type3Table* GetType3Table(int32_t slot) { return TableOf<Type3Table>(kTableType3, slot); }
Type8Entry* GetType8Entry(int32_t slot) { return TableOf<Type8Entry>(kTableType8, slot); }
Type9Table* GetType9Table(int32_t slot) { return TableOf<Type9Table>(kTableType9, slot); }

uint8_t ColourByte(float value) {
  if (!(value > 0.0f)) return 0;  // NaN and negatives
  // Tested before the cast because converting a float that does not fit the target integer type is
  // undefined in C++.
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

// Each byte is widened to 32 bits before its shift, so a high alpha cannot overflow a signed int.
// Alpha 255, red 128, green 64 and blue 0 give 0xFF804000.
uint32_t PackMeshColour(const ModelColour& c) {
  return static_cast<uint32_t>(ColourByte(c.a)) << 24 | static_cast<uint32_t>(ColourByte(c.r)) << 16 |
         static_cast<uint32_t>(ColourByte(c.g)) << 8 | ColourByte(c.b);
}

// An unknown material counts as white, which leaves the plain model colour. A component of 200
// under a model colour of 128 gives 200 * 128 / 255, about 100.4, which packs as 100.
ModelColour MeshMaterialColour(const Model3& m, int32_t material) {
  ModelColour c{255, 255, 255, 255};
  if (material >= 0 && material < m.materialCount && static_cast<size_t>(material) < m.materials.size()) {
    const float* mc = m.materials[static_cast<size_t>(material)].colour;
    c = {mc[0], mc[1], mc[2], mc[3]};
  }
  return {c.r * m.modelColour[0] / 255.0f, c.g * m.modelColour[1] / 255.0f, c.b * m.modelColour[2] / 255.0f,
          c.a * m.modelColour[3] / 255.0f};
}

// With vertex colours on, the material colour plays no part: a corner whose colour index is out of
// range falls back to white times the model colour.
ModelColour MeshCornerColour(const Model3& m, const ModelFace& face, int32_t corner) {
  if (m.vertexColourFlag != 1) return MeshMaterialColour(m, face.material);
  const ModelColour* vc = Element(m.colours, m.colourCount, face.corners[corner].colour);
  ModelColour c = vc ? *vc : ModelColour{255, 255, 255, 255};
  return {c.r * m.modelColour[0] / 255.0f, c.g * m.modelColour[1] / 255.0f, c.b * m.modelColour[2] / 255.0f,
          c.a * m.modelColour[3] / 255.0f};
}

int32_t FaceCornerCount(const ModelFace& face) {
  return face.cornerCount > kModelMaxCorners ? kModelMaxCorners : face.cornerCount;
}
int32_t FanTriangleCount(const ModelFace& face) {
  const int32_t c = FaceCornerCount(face);
  return c >= 3 ? c - 2 : 0;
}

// Builds an unwelded list in which each vertex remembers its face and corner, so that the refresh
// functions can find its source again. The old table goes first, so a null model simply empties
// the slot and still returns true.
bool BuildMeshType1(Model3* model, int32_t slot) {
  ReleaseMeshType1(slot);
  if (!model || !SlotInTables(slot)) return true;
  auto* table = new Type1Table();
  TableEntry(kTableType1, slot) = table;
  const Model3& m = *model;
  for (int32_t mat = 0; mat < MaterialCount(m); ++mat) {
    Type1Material& out = table->materials[mat];
    // The count and the fill loop below use the same face and fan rules, so the write position
    // ends exactly at vertexCount. Change both together.
    out.vertexCount = FanVertexCount(m, mat);
    out.vertices.assign(static_cast<size_t>(out.vertexCount), Type1Vertex{});
    size_t at = 0;
    for (int32_t f = 0; f < FaceCount(m); ++f) {
      const ModelFace& face = m.faces[f];
      if (face.material != mat) continue;
      for (int32_t k = 0; k < FanTriangleCount(face); ++k)
        for (int32_t i = 0; i < 3; ++i) {
          Type1Vertex& v = out.vertices[at++];
          v.vertex = CornerVertex(m, face, FanCorner(k, i));
          v.face = f;
          v.corner = static_cast<uint8_t>(FanCorner(k, i));
        }
    }
  }
  return true;
}

namespace {
// Visits each vertex of the slot's type-1 table and hands pick() the model corner it was built
// from. Only the MeshVertex part is passed on, so the stored face and corner survive every
// refresh. A slot without a table or model counts as success.
template <typename Pick>
bool RefreshType1(int32_t slot, Pick pick) {
  Type1Table* table = GetType1Table(slot);
  Model3* model = GetModel(slot);
  if (!table || !model) return true;
  for (Type1Material& mat : table->materials)
    for (int32_t i = 0; i < mat.vertexCount; ++i) {
      Type1Vertex& v = mat.vertices[static_cast<size_t>(i)];
      // The face and corner numbers date from the build while the model is read now, so they are
      // checked again before they index it; a vertex that no longer fits keeps its old data.
      if (v.face < 0 || v.face >= FaceCount(*model) || v.corner >= kModelMaxCorners) continue;
      pick(*model, model->faces[v.face].corners[v.corner], &v.vertex);
    }
  return true;
}
}  // namespace

bool RefreshType1Positions(int32_t slot) {
  return RefreshType1(slot, [](const Model3& m, const ModelCorner& c, MeshVertex* v) {
    // Uses Element directly instead of PositionOf, so a missing skinned position leaves the vertex
    // where it was and does not move it to the origin.
    const D3DVECTOR* p = Element(m.skinnedPositions, m.positionCount, c.position);
    if (p) v->x = p->x, v->y = p->y, v->z = p->z;
  });
}

bool RefreshType1Normals(int32_t slot) {
  return RefreshType1(slot, [](const Model3& m, const ModelCorner& c, MeshVertex* v) {
    // Skinned normals are looked up by the corner's position index, unlike the build, which uses
    // the corner's normal index.
    const D3DVECTOR* n = Element(m.skinnedNormals, m.positionCount, c.position);
    if (n) v->nx = n->x, v->ny = n->y, v->nz = n->z;
  });
}

bool RefreshType1Uvs(int32_t slot) {
  return RefreshType1(slot, [](const Model3& m, const ModelCorner& c, MeshVertex* v) {
    ModelUv uv = UvOf(m, c.position);
    v->u = uv.u;
    v->v = uv.v;
  });
}

// Writes the same triangle order as type 1 but straight into a vertex buffer per material, with no
// index buffer and no copy kept in memory. The count is therefore in vertices: one quad gives 6.
bool BuildMeshType2(Model3* model, int32_t slot) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!model || !runtime) return false;
  const Model3& m = *model;
  std::vector<MeshVertex> vertices;
  for (int32_t mat = 0; mat < MaterialCount(m) && static_cast<size_t>(mat) < runtime->materialBuffers.size(); ++mat) {
    MaterialBuffer& b = runtime->materialBuffers[static_cast<size_t>(mat)];
    vertices.clear();
    for (int32_t f = 0; f < FaceCount(m); ++f) {
      const ModelFace& face = m.faces[f];
      if (face.material != mat) continue;
      for (int32_t k = 0; k < FanTriangleCount(face); ++k)
        for (int32_t i = 0; i < 3; ++i) vertices.push_back(CornerVertex(m, face, FanCorner(k, i)));
    }
    // Zeroed before anything can be skipped or fail, so a material without triangles reports 0
    // even if it still holds a buffer from an earlier build.
    b.count = 0;
    if (vertices.empty()) continue;
    ReleaseBuffer(&b.vertexBuffer);
    b.vertexBuffer = MakeVertexBuffer(vertices.data(), vertices.size() * sizeof(MeshVertex), kMeshVertexFvf);
    if (b.vertexBuffer) b.count = static_cast<int32_t>(vertices.size());
  }
  return true;
}

// Keeps welded arrays in the slot's table for skinning and also uploads them as vertex and index
// buffers. The arguments are checked before the release, so a refused call leaves the previous
// table in place.
bool BuildMeshType3(Model3* model, int32_t slot) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!model || !runtime || !SlotInTables(slot)) return false;
  ReleaseMeshType3(slot);
  auto* table = new Type3Table();
  TableEntry(kTableType3, slot) = table;
  const Model3& m = *model;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (int32_t mat = 0; mat < MaterialCount(m); ++mat) {
    Type3Material& t = table->materials[mat];
    // The callback pushes one element to each parallel array, so index i means the same vertex in
    // all of them.
    WeldMaterial(m, mat, &t.faces, &t.faceCount, &t.triangleCount, [&](const ModelFace& face, int32_t k) {
      const ModelCorner& c = face.corners[k];
      t.positions.push_back(PositionOf(m, c.position));
      t.normals.push_back(m.normalCount > 0 ? NormalOf(m, c.normal) : D3DVECTOR{0, 0, 0});
      t.colours.push_back(MeshCornerColour(m, face, k));
      t.uvs.push_back(UvOf(m, c.uv));
      t.skin.push_back(SkinOf(m, c.position));
      ++t.vertexCount;
    });
    // Every array keeps one element past its vertex count.
    const size_t n = static_cast<size_t>(t.vertexCount) + 1;
    t.positions.resize(n, D3DVECTOR{0, 0, 0});
    t.normals.resize(n, D3DVECTOR{0, 0, 0});
    t.colours.resize(n, ModelColour{0, 0, 0, 0});
    t.uvs.resize(n, ModelUv{0, 0});
    t.skin.resize(n, SkinWeight{0, 0, 0.0f, 0});
    // Skinned positions start as a copy of the unskinned ones, so they are usable before the first
    // pose is applied.
    t.skinnedPositions.assign(t.positions.begin(), t.positions.end());
    t.spare.assign(n, D3DVECTOR{0, 0, 0});
    if (static_cast<size_t>(mat) >= runtime->materialBuffers.size()) continue;
    MaterialBuffer& b = runtime->materialBuffers[static_cast<size_t>(mat)];
    if (t.vertexCount > 0) {
      vertices.resize(static_cast<size_t>(t.vertexCount));
      for (int32_t i = 0; i < t.vertexCount; ++i) {
        const D3DVECTOR& p = t.positions[i];
        const D3DVECTOR& nn = t.normals[i];
        vertices[i] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, PackMeshColour(t.colours[i]), t.uvs[i].u, t.uvs[i].v};
      }
      ReleaseBuffer(&b.vertexBuffer);
      b.vertexBuffer = MakeVertexBuffer(vertices.data(), vertices.size() * sizeof(MeshVertex), kMeshVertexFvf);
    }
    // Here the count is in indices, and it stays 0 unless both buffers exist.
    b.count = 0;
    FanIndices(t.faces.data(), t.faceCount, &indices);
    if (indices.empty()) continue;
    ReleaseBuffer(&b.indexBuffer);
    // With at most four corners per face, 10000 faces make no more than 40000 vertices, so 16-bit
    // indices suffice up to this limit.
    b.indexBuffer = MakeIndexBuffer(indices, t.faceCount > kType3Index32Faces);
    if (b.indexBuffer && b.vertexBuffer) b.count = static_cast<int32_t>(indices.size());
  }
  return true;
}

namespace {
// Types 4 and 5: vertex and index buffers from each material's own sub-mesh.
template <typename Vertex, typename MakeVertex>
void BuildFromSubMeshes(Model3* model, int32_t slot, DWORD fvf, MakeVertex make) {
  // The vertex type, format code and make() must agree, since the vertices are copied to the
  // buffer as raw bytes. make() builds vertex i of the material from its sub-mesh arrays.
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!model || !runtime) return;
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  for (int32_t mat = 0; mat < MaterialCount(*model) && static_cast<size_t>(mat) < runtime->materialBuffers.size();
       ++mat) {
    const ModelMaterial& material = model->materials[static_cast<size_t>(mat)];
    MaterialBuffer& b = runtime->materialBuffers[static_cast<size_t>(mat)];
    const int32_t n = material.subVertexCount;
    if (n > 0) {
      vertices.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) vertices[static_cast<size_t>(i)] = make(*model, mat, material, i);
      ReleaseBuffer(&b.vertexBuffer);
      b.vertexBuffer = MakeVertexBuffer(vertices.data(), vertices.size() * sizeof(Vertex), fvf);
    }
    b.count = 0;
    // The declared face count is cut to the stored faces, so the loop below cannot run past them.
    const int32_t t = material.subFaceCount < static_cast<int32_t>(material.subFaces.size())
                          ? material.subFaceCount
                          : static_cast<int32_t>(material.subFaces.size());
    if (n <= 0 || t <= 0) continue;
    indices.clear();
    for (int32_t f = 0; f < t; ++f)
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t index = material.subFaces[static_cast<size_t>(f)].corners[i].position;
        // An index outside the sub-mesh is replaced by vertex 0. The triangle stays in the list,
        // so the index count remains three per face.
        indices.push_back(static_cast<uint32_t>(index >= 0 && index < n ? index : 0));
      }
    ReleaseBuffer(&b.indexBuffer);
    // The format follows the number of indices: 21845 triangles give 65535 indices and use 16
    // bits, 21846 give 65538 and use 32.
    b.indexBuffer = MakeIndexBuffer(indices, indices.size() >= static_cast<size_t>(kType4Index32Indices));
    if (b.indexBuffer && b.vertexBuffer) b.count = static_cast<int32_t>(indices.size());
  }
}

// The sub-mesh arrays may be shorter than subVertexCount; the fallback fills the gap so that each
// vertex is still written.
template <typename Array, typename T = typename Array::value_type>
T SubElement(const Array& values, int32_t i, T fallback) {
  return i >= 0 && static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : fallback;
}

// Applies the rule of MeshCornerColour to a sub-mesh, where colours are stored per vertex and need
// no corner index.
uint32_t SubMeshColour(const Model3& m, int32_t mat, const ModelMaterial& material, int32_t i) {
  if (m.vertexColourFlag != 1) return PackMeshColour(MeshMaterialColour(m, mat));
  ModelColour c = SubElement(material.subColours, i, ModelColour{255, 255, 255, 255});
  return PackMeshColour({c.r * m.modelColour[0] / 255.0f, c.g * m.modelColour[1] / 255.0f,
                         c.b * m.modelColour[2] / 255.0f, c.a * m.modelColour[3] / 255.0f});
}
}  // namespace

bool BuildMeshType4(Model3* model, int32_t slot) {
  BuildFromSubMeshes<MeshVertex>(model, slot, kMeshVertexFvf,
                                 [](const Model3& m, int32_t mat, const ModelMaterial& material, int32_t i) {
                                   D3DVECTOR p = SubElement(material.subPositions, i, D3DVECTOR{0, 0, 0});
                                   D3DVECTOR n = SubElement(material.subNormals, i, D3DVECTOR{0, 0, 0});
                                   ModelUv uv = SubElement(material.subUvs, i, ModelUv{0, 0});
                                   return MeshVertex{p.x, p.y, p.z, n.x, n.y, n.z,
                                                     SubMeshColour(m, mat, material, i), uv.u, uv.v};
                                 });
  return true;
}

// Same sub-mesh path as type 4, with a blend weight and bone bytes added to each vertex. Only the
// first of the four bone bytes carries an index; the others are 0.
bool BuildMeshType5(Model3* model, int32_t slot) {
  BuildFromSubMeshes<BlendedVertex>(model, slot, kBlendedVertexFvf,
                                    [](const Model3& m, int32_t mat, const ModelMaterial& material, int32_t i) {
                                      D3DVECTOR p = SubElement(material.subPositions, i, D3DVECTOR{0, 0, 0});
                                      D3DVECTOR n = SubElement(material.subNormals, i, D3DVECTOR{0, 0, 0});
                                      ModelUv uv = SubElement(material.subUvs, i, ModelUv{0, 0});
                                      SkinWeight s = SubElement(material.subSkin, i, SkinWeight{0, 0, 0.0f, 0});
                                      // The palette holds one matrix per bone: an index past the
                                      // bones reads bone 0, as skinning on the processor does.
                                      const uint8_t bone = s.bone0 < m.boneCount ? s.bone0 : 0;
                                      return BlendedVertex{p.x,  p.y,  p.z, s.weight, {bone, 0, 0, 0},
                                                           n.x,  n.y,  n.z, SubMeshColour(m, mat, material, i),
                                                           uv.u, uv.v};
                                    });
  return true;
}

// Builds a welded list that stays in memory, with no Direct3D buffer. Beside each vertex it stores
// the model position it came from, because welding loses the link between corner and vertex that
// type 1 keeps.
bool BuildMeshType9(Model3* model, int32_t slot) {
  ReleaseMeshType9(slot);
  if (!model || !SlotInTables(slot)) return true;
  auto* table = new Type9Table();
  TableEntry(kTableType9, slot) = table;
  const Model3& m = *model;
  for (int32_t mat = 0; mat < MaterialCount(m); ++mat) {
    Type9Material& t = table->materials[mat];
    // Welding never needs more than this: a triangle has 3 corners for 3 places, a quad 4 corners
    // for 6.
    t.vertexCapacity = FanVertexCount(m, mat);
    t.vertices.reserve(static_cast<size_t>(t.vertexCapacity));
    // One counter serves the whole table, so it restarts for each material and ends up holding the
    // last material's count.
    table->vertexCounter = 0;
    WeldMaterial(m, mat, &t.faces, &t.faceCount, nullptr, [&](const ModelFace& face, int32_t k) {
      t.vertices.push_back(CornerVertex(m, face, k));
      t.positionIndices.push_back(face.corners[k].position);
      ++table->vertexCounter;
    });
    t.vertexCount = table->vertexCounter;
    // The list is sized to the capacity (three per triangle); welded vertices fill its front.
    t.vertices.resize(static_cast<size_t>(t.vertexCapacity), MeshVertex{});
    std::vector<uint32_t> indices;
    FanIndices(t.faces.data(), t.faceCount, &indices);
    t.indices.assign(indices.begin(), indices.end());
    t.indexCount = static_cast<int32_t>(t.indices.size());
  }
  return true;
}

namespace {
// Moves every position of the copy once, along the normal of the first face that reaches it, by
// the blue byte of the texel under its (wrapped) texture coordinates. False when the level is
// not one of 32-bit texels.
bool DisplacePositions(const Model3& model, int32_t textureIndex, IDirect3DTexture9* texture, Model3* linked) {
  LockedTextureLevel level(texture);
  if (!level.locked()) {
    Log("Displacement用Tex %d: 32ビットのテクスチャではありません。", textureIndex);
    return false;
  }
  // Strength comes from the first material and applies to the whole model. With a setting of 2, a
  // blue byte of 255 moves a position by 255 * 2 * 0.001 = 0.51 times the normal.
  const float strength = (linked->materialCount > 0 ? linked->materials[0].displacementStrength : 0.0f) * 0.001f;
  // The size recorded for the texture scales the coordinates, while the clamps below use the size
  // of the locked level. Without a record the size is 0 and each position reads texel 0, 0.
  const TextureEntry* image = static_cast<size_t>(textureIndex) < model.textures.size()
                                  ? &model.textures[static_cast<size_t>(textureIndex)]
                                  : nullptr;
  const float width = image ? static_cast<float>(image->width) : 0.0f;
  const float height = image ? static_cast<float>(image->height) : 0.0f;
  // Without these marks a position shared by four faces would be displaced four times.
  std::vector<uint8_t> visited(static_cast<size_t>(linked->positionCount > 0 ? linked->positionCount : 0), 0);
  for (int32_t f = 0; f < FaceCount(*linked); ++f) {
    const ModelFace& face = linked->faces[f];
    for (int32_t k = 0; k < FaceCornerCount(face); ++k) {
      const int32_t p = face.corners[k].position;
      if (p < 0 || static_cast<size_t>(p) >= visited.size() || static_cast<size_t>(p) >= linked->positions.size() ||
          visited[static_cast<size_t>(p)])
        continue;
      visited[static_cast<size_t>(p)] = 1;
      ModelUv uv = UvOf(*linked, face.corners[k].uv);
      uv.u = WrapDisplacementCoordinate(uv.u);
      uv.v = WrapDisplacementCoordinate(uv.v);
      const int32_t uvIndex = face.corners[k].uv;
      // The wrapped coordinate is written back, so the copy is drawn with the same coordinates
      // that chose the texel.
      if (uvIndex >= 0 && uvIndex < linked->uvCount && static_cast<size_t>(uvIndex) < linked->uvs.size())
        linked->uvs[static_cast<size_t>(uvIndex)] = uv;
      // The texel stays inside the locked level: v = 1 would address the row past the last.
      const int32_t row = std::clamp(static_cast<int32_t>(std::floor(uv.v * height)), 0, level.height() - 1);
      // At width 256, u = 0.5 gives 128 - 1 = column 127; u = 0 gives -1, which the clamp raises
      // to 0.
      const int32_t column = std::clamp(static_cast<int32_t>(uv.u * width) - 1, 0, level.width() - 1);
      const float b = *level.Texel(column, row);  // the blue byte of an A8R8G8B8 texel
      D3DVECTOR& position = linked->positions[static_cast<size_t>(p)];
      position.x += face.normal.x * b * strength;
      position.y += face.normal.y * b * strength;
      position.z += face.normal.z * b * strength;
    }
  }
  return true;
}
}  // namespace

// Copies the model into a slot of its own, subdivides it, welds it, then displaces it by the
// texture of the first material. The order matters: subdivision supplies the positions to move,
// and welding lets neighbouring faces share them, so that they move together.
bool BuildDisplacedModel(Model3* model, int32_t slot) {
  ReleaseDisplacedModel(slot);
  if (!model || !SlotInTables(slot)) return false;
  const int32_t linkedSlot = AllocModelSlot(ModelPreallocRequest::kPreallocate);
  Model3* linked = GetModel(linkedSlot);
  if (!linked) return false;  // no slot for the copy: no type-8 entry either
  // From here the entry owns the copy. A later failure returns false but leaves both in place, and
  // ReleaseDisplacedModel frees them.
  auto* entry = new Type8Entry();
  entry->linkedSlot = linkedSlot;
  TableEntry(kTableType8, slot) = entry;
  CopyModel(model, linked, 0);
  // A pass that would not fit the capacities ends the subdivision; the passes done stay.
  for (int32_t i = 0; i < model->subdivisionLevel; ++i)
    if (!SubdivideModel(linked, 0)) break;
  // Set after the copy and the subdivision, so that the linked model ends up naming its own slot
  // and not the source's.
  linked->slotIndex = linkedSlot;
  // The weld's normal recomputation gives every face the normal the displacement moves along.
  if (!WeldModel(linked)) RecomputeNormals(linked);

  ModelRuntime* runtime = GetModelRuntime(slot);
  const int32_t textureIndex = model->materialCount > 0 && !model->materials.empty() ? model->materials[0].displacementTexture : -1;
  IDirect3DTexture9* texture = nullptr;
  // The texture is taken from the source slot's runtime, not from the copy's. An index of -1 or
  // one past the runtime's textures leaves it null.
  if (runtime && textureIndex >= 0 && textureIndex < model->textureCount &&
      static_cast<size_t>(textureIndex) < runtime->textures.size())
    texture = runtime->textures[static_cast<size_t>(textureIndex)];
  if (!texture) {
    Log("Displacement用Tex == NULL");
    return false;
  }
  if (!DisplacePositions(*model, textureIndex, texture, linked)) return false;
  // The positions have moved, so the normals computed before the displacement no longer fit the
  // surface.
  RecomputeNormals(linked);
  if (linked->materialCount > 0) linked->materials[0].fillMode = 4;
  return true;
}

// The cast back to the real type makes delete run the destructors of the vectors inside. Clearing
// the entry makes a second call harmless, since deleting null does nothing.
void ReleaseMeshType1(int32_t slot) {
  if (!SlotInTables(slot)) return;
  delete static_cast<Type1Table*>(TableEntry(kTableType1, slot));
  TableEntry(kTableType1, slot) = nullptr;
}

void ReleaseMeshType3(int32_t slot) {
  if (!SlotInTables(slot)) return;
  delete static_cast<Type3Table*>(TableEntry(kTableType3, slot));
  TableEntry(kTableType3, slot) = nullptr;
}

// Types 4 and 5 have no entry in the renderer's tables; their buffers sit in the slot's
// ModelRuntime and are replaced by the next build.
void ReleaseMeshType4(int32_t) {}
void ReleaseMeshType5(int32_t) {}

void ReleaseMeshType9(int32_t slot) {
  if (!SlotInTables(slot)) return;
  delete static_cast<Type9Table*>(TableEntry(kTableType9, slot));
  TableEntry(kTableType9, slot) = nullptr;
}

// The linked slot number is stored only in the entry, so the model slot is released before the
// entry is deleted.
void ReleaseDisplacedModel(int32_t slot) {
  if (!SlotInTables(slot)) return;
  auto* entry = static_cast<Type8Entry*>(TableEntry(kTableType8, slot));
  if (!entry) return;
  ReleaseModelSlot(entry->linkedSlot);
  delete entry;
  TableEntry(kTableType8, slot) = nullptr;
}

// Covers the four tables only; the Direct3D buffers in the slot's ModelRuntime are not touched
// here.
void ReleaseSlotRenderResources(int32_t slot) {
  ReleaseMeshType1(slot);
  ReleaseMeshType3(slot);
  ReleaseMeshType9(slot);
  ReleaseDisplacedModel(slot);
}
