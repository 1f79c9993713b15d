// The one mesh of an X file's placed Meshes: positions through their frames, polygons fanned into
// triangles, a vertex for every distinct (position, normal) pair, materials appended per Mesh, and
// the edge adjacency of the triangles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d/d3dx_xfile_content.h"

namespace {

constexpr size_t kMaxPlacedPolygonEntries = size_t{1} << 24;  // counts and corners of the placed polygons

struct Matrix {
  float m[16];
};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] + a.m[i * 4 + 2] * b.m[8 + j] +
                       a.m[i * 4 + 3] * b.m[12 + j];
  return r;
}

// The vertices and triangles of all meshes, as they go into the buffers.
struct Assembled {
  std::vector<float> positions, normals, uvs;  // 3, 3 and 2 per vertex
  std::vector<D3DCOLOR> colours;
  std::vector<uint32_t> pointOf;    // the file vertex a vertex was made from, numbered over all meshes
  std::vector<uint32_t> triangles;  // 3 vertex indices each
  std::vector<DWORD> attributes;    // one per triangle
  std::vector<const XMaterialRecord*> materials;
  bool normalsPresent = false, coloursPresent = false, uvsPresent = false;
};

const XMaterialRecord& White() {
  static const XMaterialRecord white = [] {
    XMaterialRecord m;
    m.material.Diffuse = {1, 1, 1, 1};
    return m;
  }();
  return white;
}

// The vertices of one Mesh: file vertex i stays vertex i, and each further normal a corner gives
// it appends a copy of it with that normal.
class MeshVertices {
 public:
  MeshVertices(const XMeshRecord& mesh, Assembled* out, uint32_t base) : mesh_(mesh), out_(out), base_(base) {
    const uint32_t n = mesh.VertexCount();
    assigned_.assign(n, 0);
    next_.assign(n, kNone);
    // The file's vertices in one step each array: positions as they are, normals zero until a
    // corner gives one, the texture coordinates and colours the mesh has (others zero and white).
    Assembled& o = *out_;
    o.positions.insert(o.positions.end(), mesh.positions.begin(), mesh.positions.begin() + size_t{n} * 3);
    o.normals.resize(o.normals.size() + size_t{n} * 3, 0.0f);
    const size_t uvs = std::min(mesh.uvs.size() / 2, size_t{n});
    o.uvs.insert(o.uvs.end(), mesh.uvs.begin(), mesh.uvs.begin() + uvs * 2);
    o.uvs.resize(o.uvs.size() + (n - uvs) * 2, 0.0f);
    const size_t colours = std::min(mesh.colours.size(), size_t{n});
    o.colours.insert(o.colours.end(), mesh.colours.begin(), mesh.colours.begin() + colours);
    o.colours.resize(o.colours.size() + (n - colours), 0xFFFFFFFFu);
    const size_t first = o.pointOf.size();
    o.pointOf.resize(first + n);
    for (uint32_t i = 0; i < n; ++i) o.pointOf[first + i] = base_ + i;
  }

  // The vertex of file vertex p with the normal of that corner.
  uint32_t Resolve(uint32_t p, const float* normal) {
    if (!assigned_[p]) {
      assigned_[p] = 1;
      std::memcpy(&out_->normals[(base_ + p) * 3], normal, 12);
      return base_ + p;
    }
    for (uint32_t v = base_ + p; v != kNone; v = next_[v - base_])
      if (SameNormal(&out_->normals[static_cast<size_t>(v) * 3], normal)) return v;
    const uint32_t v = Append(p, normal);
    const uint32_t after = next_[p];
    next_.push_back(after);  // the new vertex's entry
    next_[p] = v;
    return v;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  static bool SameNormal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

  uint32_t Append(uint32_t p, const float* normal) {
    Assembled& o = *out_;
    const uint32_t v = static_cast<uint32_t>(o.pointOf.size());
    o.positions.insert(o.positions.end(), &mesh_.positions[static_cast<size_t>(p) * 3], &mesh_.positions[static_cast<size_t>(p) * 3] + 3);
    o.normals.insert(o.normals.end(), normal, normal + 3);
    const size_t uv = static_cast<size_t>(p) * 2;
    o.uvs.push_back(uv + 1 < mesh_.uvs.size() ? mesh_.uvs[uv] : 0.0f);
    o.uvs.push_back(uv + 1 < mesh_.uvs.size() ? mesh_.uvs[uv + 1] : 0.0f);
    o.colours.push_back(p < mesh_.colours.size() ? mesh_.colours[p] : 0xFFFFFFFFu);
    o.pointOf.push_back(base_ + p);
    return v;
  }

  const XMeshRecord& mesh_;
  Assembled* out_;
  uint32_t base_;
  std::vector<uint8_t> assigned_;
  std::vector<uint32_t> next_;  // per vertex of this mesh: the next copy of the same file vertex
};

void AssembleMesh(const XMeshRecord& mesh, Assembled* out) {
  const uint32_t base = static_cast<uint32_t>(out->pointOf.size());
  const uint32_t materialBase = static_cast<uint32_t>(out->materials.size());
  uint32_t materialCount = 1;
  if (mesh.hasMaterialList && mesh.materialCount > 0) {
    // A list that gives fewer materials than it counts: white ones for the ids faces use, no more
    // (the count comes from the file and is not otherwise bounded).
    materialCount = mesh.materialCount;
    if (materialCount > mesh.materials.size()) {
      uint32_t used = 0;
      for (uint32_t id : mesh.faceMaterials)
        if (id < materialCount && id >= used) used = id + 1;
      materialCount = std::max(static_cast<uint32_t>(mesh.materials.size()), used);
    }
    for (uint32_t i = 0; i < materialCount; ++i)
      out->materials.push_back(i < mesh.materials.size() ? &mesh.materials[i] : &White());
  } else {
    out->materials.push_back(&White());
  }
  const size_t expected = base + mesh.VertexCount() + mesh.VertexCount() / 4;
  out->positions.reserve(expected * 3);
  out->normals.reserve(expected * 3);
  out->uvs.reserve(expected * 2);
  out->colours.reserve(expected);
  out->pointOf.reserve(expected);
  out->triangles.reserve(out->triangles.size() + mesh.polygons.size());
  out->attributes.reserve(out->attributes.size() + mesh.polygonCount);
  MeshVertices vertices(mesh, out, base);
  static const float kNoNormal[3] = {0, 0, 0};
  size_t at = 0, normalAt = 0;
  uint32_t corners[4096];
  std::vector<uint32_t> many;
  for (uint32_t f = 0; f < mesh.polygonCount; ++f) {
    const uint32_t k = mesh.polygons[at++];
    const uint32_t* normalIndexes = nullptr;
    if (mesh.hasNormals && f < mesh.normalPolygonCount) {
      const uint32_t nk = mesh.normalPolygons[normalAt];
      if (nk == k) normalIndexes = &mesh.normalPolygons[normalAt + 1];
      normalAt += 1 + nk;
    }
    uint32_t* v = corners;
    if (k > 4096) {
      many.resize(k);
      v = many.data();
    }
    for (uint32_t c = 0; c < k; ++c) {
      const uint32_t p = mesh.polygons[at + c];
      const float* normal = normalIndexes ? &mesh.normals[static_cast<size_t>(normalIndexes[c]) * 3] : kNoNormal;
      v[c] = mesh.hasNormals ? vertices.Resolve(p, normal) : base + p;
    }
    at += k;
    uint32_t material = 0;
    if (!mesh.faceMaterials.empty()) material = f < mesh.faceMaterials.size() ? mesh.faceMaterials[f] : mesh.faceMaterials.back();
    if (material >= materialCount) material = 0;  // an id without a material: the first one
    for (uint32_t t = 0; t + 2 < k; ++t) {
      out->triangles.insert(out->triangles.end(), {v[0], v[t + 1], v[t + 2]});
      out->attributes.push_back(materialBase + material);
    }
  }
  out->normalsPresent |= mesh.hasNormals;
  out->coloursPresent |= mesh.hasColours;
  out->uvsPresent |= mesh.hasUvs;
}

// Positions through the frame chain (row vectors), normals through its 3x3, renormalised.
void Transform(Assembled* out, size_t from, size_t to, const Matrix& m) {
  const float* a = m.m;
  for (size_t v = from; v < to; ++v) {
    float* p = &out->positions[v * 3];
    const float x = p[0], y = p[1], z = p[2];
    p[0] = x * a[0] + y * a[4] + z * a[8] + a[12];
    p[1] = x * a[1] + y * a[5] + z * a[9] + a[13];
    p[2] = x * a[2] + y * a[6] + z * a[10] + a[14];
    float* n = &out->normals[v * 3];
    const float nx = n[0] * a[0] + n[1] * a[4] + n[2] * a[8];
    const float ny = n[0] * a[1] + n[1] * a[5] + n[2] * a[9];
    const float nz = n[0] * a[2] + n[1] * a[6] + n[2] * a[10];
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    n[0] = nx * scale;
    n[1] = ny * scale;
    n[2] = nz * scale;
  }
}

// Each triangle edge joined to the first other triangle with the same edge (by file vertices, so
// copies made for their normals still join), or 0xFFFFFFFF. The edges are bucketed by their lower
// file vertex, in edge order; within a bucket the first edge to each higher vertex is remembered
// by that vertex, and the next edge of another triangle to it is its match. Neighbours in a mesh
// have near numbers, so this stays in the cache where a hash table of all edges would not.
void BuildAdjacency(const Assembled& a, DWORD* adjacency) {
  const size_t edges = a.attributes.size() * 3;
  const uint32_t points = static_cast<uint32_t>(a.pointOf.size());
  std::fill(adjacency, adjacency + edges, 0xFFFFFFFFu);
  // The file vertex of each corner. A vertex that was never copied for a normal is its own file
  // vertex, the usual case, and then the triangles serve as they are.
  bool ownFileVertices = true;
  for (uint32_t v = 0; v < points && ownFileVertices; ++v) ownFileVertices = a.pointOf[v] == v;
  // Scratch that is written whole before it is read, so it is not cleared first.
  std::unique_ptr<uint32_t[]> cornerTable;
  const uint32_t* corner = a.triangles.data();
  if (!ownFileVertices) {
    cornerTable = std::make_unique_for_overwrite<uint32_t[]>(edges);
    for (size_t i = 0; i < edges; ++i) cornerTable[i] = a.pointOf[a.triangles[i]];
    corner = cornerTable.get();
  }
  // start[p + 1] counts the edges whose lower vertex is p, then becomes where p's bucket starts;
  // filling moves start[p] on to the end of p's bucket.
  std::vector<uint32_t> start(size_t{points} + 1, 0);
  for (size_t t = 0; t < edges; t += 3) {
    const uint32_t p0 = corner[t], p1 = corner[t + 1], p2 = corner[t + 2];
    if (p0 != p1) ++start[std::min(p0, p1) + 1];
    if (p1 != p2) ++start[std::min(p1, p2) + 1];
    if (p2 != p0) ++start[std::min(p2, p0) + 1];
  }
  for (uint32_t p = 0; p < points; ++p) start[p + 1] += start[p];
  // Each bucket holds its edges with the higher vertex, in edge order.
  struct Edge {
    uint32_t edge, high;
  };
  const std::unique_ptr<Edge[]> bucketed = std::make_unique_for_overwrite<Edge[]>(start[points]);
  for (size_t t = 0; t < edges; t += 3) {
    const uint32_t p0 = corner[t], p1 = corner[t + 1], p2 = corner[t + 2];
    const uint32_t e = static_cast<uint32_t>(t);
    if (p0 != p1) bucketed[start[std::min(p0, p1)]++] = {e, std::max(p0, p1)};
    if (p1 != p2) bucketed[start[std::min(p1, p2)]++] = {e + 1, std::max(p1, p2)};
    if (p2 != p0) bucketed[start[std::min(p2, p0)]++] = {e + 2, std::max(p2, p0)};
  }
  // By higher vertex: the bucket that last met it, and the first edge of that bucket to it, with
  // kJoined once that edge has its match (edges number below 2^26, so the bit is free).
  constexpr uint32_t kJoined = 0x80000000u;
  const std::unique_ptr<uint32_t[]> metIn = std::make_unique_for_overwrite<uint32_t[]>(points);
  const std::unique_ptr<uint32_t[]> firstEdge = std::make_unique_for_overwrite<uint32_t[]>(points);
  std::fill(metIn.get(), metIn.get() + points, 0xFFFFFFFFu);  // no bucket is numbered so
  uint32_t begin = 0;
  for (uint32_t p = 0; p < points; ++p) {
    const uint32_t end = start[p];
    for (uint32_t i = begin; i < end; ++i) {
      const auto [e, q] = bucketed[i];
      if (metIn[q] != p) {
        metIn[q] = p;
        firstEdge[q] = e;
        continue;
      }
      const uint32_t first = firstEdge[q];
      if ((first & kJoined) || first / 3 == e / 3) continue;
      adjacency[first] = e / 3;
      adjacency[e] = first / 3;
      firstEdge[q] = first | kJoined;
    }
    begin = end;
  }
}

HRESULT MakeMaterialBuffer(const Assembled& a, LPD3DXBUFFER* out) {
  const size_t n = a.materials.size();
  size_t bytes = n * sizeof(D3DXMATERIAL);
  for (const XMaterialRecord* m : a.materials)
    if (m->hasTexture && !m->texture.empty()) bytes += m->texture.size() + 1;
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes), out);
  if (hr != D3D_OK) return hr;
  uint8_t* base = static_cast<uint8_t*>((*out)->GetBufferPointer());
  D3DXMATERIAL* records = reinterpret_cast<D3DXMATERIAL*>(base);
  char* text = reinterpret_cast<char*>(base + n * sizeof(D3DXMATERIAL));
  for (size_t i = 0; i < n; ++i) {
    const XMaterialRecord& m = *a.materials[i];
    records[i].MatD3D = m.material;
    records[i].pTextureFilename = nullptr;
    if (m.hasTexture && !m.texture.empty()) {
      std::memcpy(text, m.texture.data(), m.texture.size());
      text[m.texture.size()] = '\0';
      records[i].pTextureFilename = text;
      text += m.texture.size() + 1;
    }
  }
  return D3D_OK;
}

}  // namespace

HRESULT BuildXMesh(const XFileContent& content, DWORD options, IDirect3DDevice9* device, LPD3DXMESH* meshOut,
                   LPD3DXBUFFER* adjacencyOut, LPD3DXBUFFER* materialsOut, DWORD* numMaterials, const char** problem) {
  std::vector<Matrix> world(content.frames.size());
  for (size_t i = 0; i < content.frames.size(); ++i) {
    std::memcpy(world[i].m, content.frames[i].matrix, sizeof world[i].m);
    const int32_t parent = content.frames[i].parent;
    if (parent >= 0) world[i] = Multiply(world[i], world[static_cast<size_t>(parent)]);
  }
  Assembled a;
  // A mesh named by many frames is built as often: a short file must not make an endless mesh.
  // A polygon's entries (its count and corners) bound its triangles.
  size_t triangleBound = 0;
  for (const XMeshPlacement& placed : content.placements) triangleBound += content.meshes[placed.mesh].polygons.size();
  if (triangleBound > kMaxPlacedPolygonEntries) {
    *problem = "the placed meshes have too many triangles";
    return D3DXERR_INVALIDDATA;
  }
  for (const XMeshPlacement& placed : content.placements) {
    const size_t first = a.pointOf.size();
    AssembleMesh(content.meshes[placed.mesh], &a);
    if (placed.frame >= 0) Transform(&a, first, a.pointOf.size(), world[static_cast<size_t>(placed.frame)]);
    if (a.pointOf.size() > 65535 && !(options & D3DXMESH_32BIT)) {
      *problem = "the mesh has more than 65535 vertices";
      return D3DXERR_INVALIDDATA;
    }
  }
  const DWORD faces = static_cast<DWORD>(a.attributes.size());
  const DWORD vertices = static_cast<DWORD>(a.pointOf.size());
  if (faces == 0) {
    *problem = "the meshes have no triangles";
    return D3DXERR_INVALIDDATA;
  }
  const DWORD fvf = D3DFVF_XYZ | (a.normalsPresent ? D3DFVF_NORMAL : 0) | (a.coloursPresent ? D3DFVF_DIFFUSE : 0) |
                    (a.uvsPresent ? D3DFVF_TEX1 : 0);
  LPD3DXMESH mesh = nullptr;
  HRESULT hr = D3DXCreateMeshFVF(faces, vertices, options, fvf, device, &mesh);
  if (hr != D3D_OK) {
    *problem = "the mesh cannot be created";
    return hr;
  }
  uint8_t* vb;
  void* ib;
  DWORD* attributes;
  mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
  mesh->LockIndexBuffer(0, &ib);
  mesh->LockAttributeBuffer(0, &attributes);
  const DWORD stride = mesh->GetNumBytesPerVertex();
  for (DWORD v = 0; v < vertices; ++v) {
    uint8_t* out = vb + static_cast<size_t>(v) * stride;
    std::memcpy(out, &a.positions[static_cast<size_t>(v) * 3], 12);
    out += 12;
    if (a.normalsPresent) {
      std::memcpy(out, &a.normals[static_cast<size_t>(v) * 3], 12);
      out += 12;
    }
    if (a.coloursPresent) {
      std::memcpy(out, &a.colours[v], 4);
      out += 4;
    }
    if (a.uvsPresent) std::memcpy(out, &a.uvs[static_cast<size_t>(v) * 2], 8);
  }
  if (options & D3DXMESH_32BIT) {
    std::memcpy(ib, a.triangles.data(), a.triangles.size() * 4);
  } else {
    uint16_t* indexes = static_cast<uint16_t*>(ib);
    for (size_t i = 0; i < a.triangles.size(); ++i) indexes[i] = static_cast<uint16_t>(a.triangles[i]);
  }
  std::memcpy(attributes, a.attributes.data(), a.attributes.size() * 4);
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();

  LPD3DXBUFFER adjacency = nullptr, materials = nullptr;
  if (adjacencyOut) {
    hr = D3DXCreateBuffer(faces * 3 * 4, &adjacency);
    if (hr == D3D_OK) BuildAdjacency(a, static_cast<DWORD*>(adjacency->GetBufferPointer()));
  }
  if (hr == D3D_OK && materialsOut) hr = MakeMaterialBuffer(a, &materials);
  if (hr != D3D_OK) {
    if (adjacency) adjacency->Release();
    mesh->Release();
    *problem = "the mesh's buffers cannot be made";
    return hr;
  }
  *meshOut = mesh;
  if (adjacencyOut) *adjacencyOut = adjacency;
  if (materialsOut) *materialsOut = materials;
  if (numMaterials) *numMaterials = static_cast<DWORD>(a.materials.size());
  return D3D_OK;
}
