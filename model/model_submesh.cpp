// The per-material sub-meshes that the .QZP writer stores and render types 4 and 5 draw, and the
// baking of a displaced copy back into its model.
#include <algorithm>

#include "model/exact_match_table.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_editing_arrays.h"
#include "model/model_runtime.h"
#include "model/model_store.h"

namespace {

constexpr int32_t kSubMeshFaceLimit = 65000;  // mirrored faces are added only below this count

// Two corners share a sub-mesh vertex only when all twelve floats held here agree. Skin weights
// are left out, so they never split a vertex.
struct SubVertex {
  D3DVECTOR position, normal;
  ModelColour colour;
  ModelUv uv;
};

// The build steps below append to these lists and number vertices from subVertexCount, so a
// rebuild must start with the lists and both counts empty.
void ClearSubMesh(ModelMaterial* material) {
  material->subVertexCount = 0;
  material->subFaceCount = 0;
  material->subPositions.clear();
  material->subNormals.clear();
  material->subColours.clear();
  material->subUvs.clear();
  material->subSkin.clear();
  material->subFaces.clear();
  material->subSkinnedPositions.clear();
  material->subSkinnedNormals.clear();
}

// Flattens the same twelve floats that SameSubVertex compares. An attribute added to SubVertex has
// to go into both, or differing corners would be merged.
void KeyOf(const SubVertex& v, float (&key)[12]) {
  const float values[12] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                            v.colour.r,   v.colour.g,   v.colour.b,   v.colour.a, v.uv.u,     v.uv.v};
  std::copy(values, values + 12, key);
}

// The comparison is exact, without a tolerance. A NaN in either vertex makes it false, so such a
// corner gets a vertex of its own.
bool SameSubVertex(const ModelMaterial& material, int32_t i, const SubVertex& v) {
  const size_t at = static_cast<size_t>(i);
  const D3DVECTOR& p = material.subPositions[at];
  const D3DVECTOR& n = material.subNormals[at];
  const ModelColour& c = material.subColours[at];
  const ModelUv& uv = material.subUvs[at];
  return p.x == v.position.x && p.y == v.position.y && p.z == v.position.z && n.x == v.normal.x && n.y == v.normal.y &&
         n.z == v.normal.z && c.r == v.colour.r && c.g == v.colour.g && c.b == v.colour.b && c.a == v.colour.a &&
         uv.u == v.uv.u && uv.v == v.uv.v;
}

// Returns a copy, so the caller can change it and append it to the same lists even when that moves
// their storage.
SubVertex SubVertexAt(const ModelMaterial& material, int32_t i) {
  const size_t at = static_cast<size_t>(i);
  return {material.subPositions[at], material.subNormals[at], material.subColours[at], material.subUvs[at]};
}

// The five lists grow together with the count, so one index names the same vertex in each of them.
void AppendSubVertex(ModelMaterial* material, const SubVertex& v, const SkinWeight& skin) {
  material->subPositions.push_back(v.position);
  material->subNormals.push_back(v.normal);
  material->subColours.push_back(v.colour);
  material->subUvs.push_back(v.uv);
  material->subSkin.push_back(skin);
  ++material->subVertexCount;
}

ModelFace SubFace(int32_t material, const D3DVECTOR& normal, const int32_t (&vertices)[3]) {
  ModelFace face{};
  face.cornerCount = 3;
  face.material = material;
  face.normal = normal;
  // A sub-mesh vertex carries all four attributes, so every index of a corner names it.
  for (int32_t i = 0; i < 3; ++i) {
    ModelCorner& c = face.corners[i];
    c.position = c.normal = c.colour = c.uv = vertices[i];
  }
  return face;
}

// Cuts each face of the material into a fan around its corner 0: a quad gives the triangles 0,1,2
// and 0,2,3. Faces with fewer than three corners are passed over. Expects the lists to be empty.
void BuildMaterialSubMesh(const Model3& m, int32_t index, ModelMaterial* material) {
  const int32_t faces = FaceLimit(m);
  int32_t triangles = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m.faces[static_cast<size_t>(f)];
    if (face.material == index && face.cornerCount >= 3) triangles += CornersOf(face) - 2;
  }
  // Worst case, with no vertex shared and both halves of a mirrored material counted: 10 triangles
  // with mirroring reserve 60 vertices and 20 faces.
  const size_t room = static_cast<size_t>(triangles) * 3 * (material->mirror != 0 ? 2 : 1);
  material->subPositions.reserve(room);
  material->subNormals.reserve(room);
  material->subColours.reserve(room);
  material->subUvs.reserve(room);
  material->subSkin.reserve(room);
  material->subFaces.reserve(static_cast<size_t>(triangles) * (material->mirror != 0 ? 2 : 1));
  // Local to this call, so vertices are shared within one material and not between materials.
  ExactMatchIndex made(static_cast<size_t>(triangles) * 3);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m.faces[static_cast<size_t>(f)];
    if (face.material != index || face.cornerCount < 3) continue;
    for (int32_t k = 0; k + 2 < CornersOf(face); ++k) {
      int32_t vertices[3];
      for (int32_t i = 0; i < 3; ++i) {
        const ModelCorner& c = face.corners[i == 0 ? 0 : k + i];
        const SubVertex v{PositionAt(m, c.position), ValueAt(m.normals, m.normalCount, c.normal, D3DVECTOR{0, 0, 0}),
                          ValueAt(m.colours, m.colourCount, c.colour, ModelColour{255, 255, 255, 255}),
                          ValueAt(m.uvs, m.uvCount, c.uv, ModelUv{0, 0})};
        float key[12];
        KeyOf(v, key);
        // The number offered for a new entry is the index the vertex will get. On a negative
        // result it must therefore be appended at once, before another corner is looked up.
        vertices[i] = made.FindOrAdd(key, material->subVertexCount, [&](int32_t j) { return SameSubVertex(*material, j, v); });
        if (vertices[i] < 0) {
          vertices[i] = material->subVertexCount;
          // Weights are looked up by the corner's position index. Later corners that match this
          // vertex keep the weights of the first one.
          AppendSubVertex(material, v, ValueAt(m.skin, m.positionCount, c.position, SkinWeight{0, 0, 0.0f, 0}));
        }
      }
      material->subFaces.push_back(SubFace(index, face.normal, vertices));
      ++material->subFaceCount;
    }
  }
}

// The mirror half: every vertex again with x negated, every face again reversed onto those.
void MirrorSubMesh(ModelMaterial* material) {
  // Taken before the loop because AppendSubVertex raises the count. The mirror of vertex i lands
  // at n + i.
  const int32_t n = material->subVertexCount;
  for (int32_t i = 0; i < n; ++i) {
    SubVertex v = SubVertexAt(*material, i);
    v.position.x = -v.position.x;
    v.normal.x = -v.normal.x;
    AppendSubVertex(material, v, SkinWeight{0, 0, 0.0f, 0});
  }
  const int32_t faces = material->subFaceCount;
  // The limit is tested before each copy: 40000 faces get 25000 mirrored ones and stop at 65000.
  // The vertices are mirrored in full whatever happens here.
  for (int32_t f = 0; f < faces && material->subFaceCount < kSubMeshFaceLimit; ++f) {
    const ModelFace& face = material->subFaces[static_cast<size_t>(f)];
    ModelFace copy = face;
    for (int32_t i = 0; i < 3; ++i) {
      // Negating x turns a triangle's winding round, and reading the corners backwards turns it
      // back. With n = 4, the corners 0,1,2 become 6,5,4.
      const ModelCorner& from = face.corners[2 - i];
      copy.corners[i] = {from.position + n, from.normal + n, from.colour + n, from.uv + n, from.spare};
    }
    material->subFaces.push_back(copy);
    ++material->subFaceCount;
  }
  material->subVertexCount = 2 * n;
}

}  // namespace

// Rebuilds each counted material from the model's faces, dropping its earlier sub-mesh. Mirroring
// comes after the build because it doubles the finished half.
void BuildSubMeshes(Model3* m) {
  if (!m) return;
  const int32_t materials = std::min(NonNegative(m->materialCount), static_cast<int32_t>(m->materials.size()));
  for (int32_t i = 0; i < materials; ++i) {
    ModelMaterial* material = &m->materials[static_cast<size_t>(i)];
    ClearSubMesh(material);
    BuildMaterialSubMesh(*m, i, material);
    if (material->mirror != 0) MirrorSubMesh(material);
    // The skinned lists start as copies of the unskinned ones, mirrored half included, so they
    // have the same length and indices.
    material->subSkinnedPositions = material->subPositions;
    material->subSkinnedNormals = material->subNormals;
  }
}

// Does nothing unless material 0 has a displacement and the slot's entry links to a model.
// Clearing the displacement at the end makes a second call return at once.
void BakeDisplacement(int32_t slot) {
  Model3* m = GetModel(slot);
  if (!m || m->materialCount < 1 || m->materials.empty() || m->materials[0].displacement == 0) return;
  const Type8Entry* entry = GetType8Entry(slot);
  const Model3* copy = entry ? GetModel(entry->linkedSlot) : nullptr;
  if (!copy) return;
  // Grows the target when needed but doesn't shrink it, so lists may stay longer than their
  // counts. It reads no more entries than the source holds.
  auto take = [](const auto& from, int32_t count, auto* to) {
    const size_t n = static_cast<size_t>(NonNegative(count));
    if (to->size() < n) to->resize(n);
    std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(n, from.size())), to->begin());
  };
  // The counts are set first because the calls below use them as lengths. Skin goes by
  // positionCount, having one entry per position.
  m->positionCount = NonNegative(copy->positionCount);
  m->normalCount = NonNegative(copy->normalCount);
  m->colourCount = NonNegative(copy->colourCount);
  m->uvCount = NonNegative(copy->uvCount);
  take(copy->positions, m->positionCount, &m->positions);
  take(copy->normals, m->normalCount, &m->normals);
  take(copy->colours, m->colourCount, &m->colours);
  take(copy->uvs, m->uvCount, &m->uvs);
  take(copy->skin, m->positionCount, &m->skin);
  m->faceCount = FaceLimit(*copy);
  take(copy->faces, m->faceCount, &m->faces);
  m->materials[0].displacement = 0;
  SetRenderType(m, 0);
}
