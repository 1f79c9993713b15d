#include "model/model_editing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_records.h"
#include "core/log.h"
#include "model/exact_match_table.h"
#include "model/model3.h"
#include "model/model_editing_arrays.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"

namespace {

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3DVECTOR FaceNormal(const Model3& m, const ModelFace& face) {
  const D3DVECTOR c0 = PositionAt(m, face.corners[0].position);
  const D3DVECTOR c1 = PositionAt(m, face.corners[1].position);
  const D3DVECTOR c2 = PositionAt(m, face.corners[2].position);
  const D3DVECTOR n = Cross({c1.x - c0.x, c1.y - c0.y, c1.z - c0.z}, {c2.x - c1.x, c2.y - c1.y, c2.z - c1.z});
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0.0f)) return {0, 0, 1};
  return {n.x / length, n.y / length, n.z / length};
}

bool MirroredMaterial(const Model3& m, int32_t material) {
  return material >= 0 && material < m.materialCount && static_cast<size_t>(material) < m.materials.size() &&
         m.materials[static_cast<size_t>(material)].mirror != 0;
}

// Render type 8 draws the normals of the normal list: one entry per distinct per-position normal,
// each corner pointing at the entry equal to its position's normal.
void RebuildNormalList(Model3* m, int32_t faces) {
  ExactMatchTable<3> table(static_cast<size_t>(NonNegative(m->positionCount)));
  m->normalCount = 0;
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    if (face.cornerCount <= 2) continue;
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const D3DVECTOR n = ValueAt(m->skinnedNormals, m->positionCount, face.corners[c].position, D3DVECTOR{0, 0, 0});
      const float key[3] = {n.x, n.y, n.z};
      int32_t index = table.FindOrAdd(key, m->normalCount);
      if (index < 0) {
        index = m->normalCount++;
        Store(&m->normals, index, n);
      }
      face.corners[c].normal = index;
    }
  }
}

// A working copy of the model in a temporary slot sized for editing; -1 when no slot is free.
int32_t MakeTemporaryCopy(const Model3* model, Model3** copy) {
  const int32_t slot = AllocModelSlot(ModelPreallocRequest::kPreallocate);
  *copy = GetModel(slot);
  if (!*copy) {
    Log("*** ERROR *** 作業用のモデルを確保できませんでした。");
    return -1;
  }
  CopyModel(model, *copy, 0);
  return slot;
}

// Appends a value unless an equal one was kept before; the index of the value in the list.
template <int N, typename T, typename Key>
int32_t WeldInto(ExactMatchTable<N>* table, std::vector<T>* values, int32_t* count, const T& value, Key key) {
  float k[N];
  key(value, k);
  int32_t index = table->FindOrAdd(k, *count);
  if (index < 0) {
    index = (*count)++;
    Store(values, index, value);
  }
  return index;
}

}  // namespace

bool RecomputeNormals(Model3* m) {
  if (!m) return false;
  const int32_t faces = FaceLimit(*m);
  const int32_t positions = NonNegative(m->positionCount);
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    if (face.cornerCount > 2) face.normal = FaceNormal(*m, face);
  }
  if (m->skinnedNormals.size() < static_cast<size_t>(positions)) m->skinnedNormals.resize(static_cast<size_t>(positions));
  std::fill(m->skinnedNormals.begin(), m->skinnedNormals.begin() + positions, D3DVECTOR{0, 0, 0});
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    if (face.cornerCount <= 2) continue;
    const bool mirrored = MirroredMaterial(*m, face.material);
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const int32_t p = face.corners[c].position;
      if (!ValidIndex(p, positions, m->positions.size())) continue;
      D3DVECTOR& n = m->skinnedNormals[static_cast<size_t>(p)];
      // On the mirror plane the mirrored half adds the opposite x: the sum has none.
      if (!(mirrored && m->positions[static_cast<size_t>(p)].x == 0.0f)) n.x += face.normal.x;
      n.y += face.normal.y;
      n.z += face.normal.z;
    }
  }
  for (int32_t p = 0; p < positions; ++p) Vec3Normalize(m->skinnedNormals[static_cast<size_t>(p)]);
  if (m->renderType == 8) RebuildNormalList(m, faces);
  return true;
}

bool WeldModel(Model3* m) {
  if (!m) return false;
  Model3* copy = nullptr;
  const int32_t temporary = MakeTemporaryCopy(m, &copy);
  if (temporary < 0) return false;
  const int32_t faces = std::min(FaceLimit(*copy), static_cast<int32_t>(m->faces.size()));
  ExactMatchTable<3> positions(static_cast<size_t>(NonNegative(copy->positionCount)));
  ExactMatchTable<4> colours(static_cast<size_t>(NonNegative(copy->colourCount)));
  ExactMatchTable<2> uvs(static_cast<size_t>(NonNegative(copy->uvCount)));
  m->faceCount = m->positionCount = m->colourCount = m->uvCount = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& from = copy->faces[static_cast<size_t>(f)];
    ModelFace& to = m->faces[static_cast<size_t>(f)];
    to.cornerCount = from.cornerCount;
    to.material = from.material;
    for (int32_t c = 0; c < CornersOf(from); ++c) {
      const ModelCorner& corner = from.corners[c];
      // An index outside its list is left as it is and adds nothing.
      to.corners[c].position = corner.position;
      to.corners[c].colour = corner.colour;
      to.corners[c].uv = corner.uv;
      if (ValidIndex(corner.position, copy->positionCount, copy->positions.size())) {
        const int32_t before = m->positionCount;
        const int32_t index = WeldInto(&positions, &m->positions, &m->positionCount, copy->positions[static_cast<size_t>(corner.position)],
                                       [](const D3DVECTOR& v, float* k) { k[0] = v.x, k[1] = v.y, k[2] = v.z; });
        if (m->positionCount != before) Store(&m->skin, index, ValueAt(copy->skin, copy->positionCount, corner.position, SkinWeight{0, 0, 0.0f, 0}));
        to.corners[c].position = index;
      }
      if (ValidIndex(corner.colour, copy->colourCount, copy->colours.size()))
        to.corners[c].colour = WeldInto(&colours, &m->colours, &m->colourCount, copy->colours[static_cast<size_t>(corner.colour)],
                                        [](const ModelColour& v, float* k) { k[0] = v.r, k[1] = v.g, k[2] = v.b, k[3] = v.a; });
      if (ValidIndex(corner.uv, copy->uvCount, copy->uvs.size()))
        to.corners[c].uv = WeldInto(&uvs, &m->uvs, &m->uvCount, copy->uvs[static_cast<size_t>(corner.uv)],
                                    [](const ModelUv& v, float* k) { k[0] = v.u, k[1] = v.v; });
    }
  }
  m->faceCount = faces;
  RecomputeNormals(m);
  ReleaseModelSlot(temporary);
  return true;
}

bool SplitUvsPerCorner(Model3* m) {
  if (!m) return false;
  Model3* copy = nullptr;
  const int32_t temporary = MakeTemporaryCopy(m, &copy);
  if (temporary < 0) return false;
  const int32_t faces = std::min(FaceLimit(*copy), static_cast<int32_t>(m->faces.size()));
  const size_t size = std::max(static_cast<size_t>(NonNegative(IndexCapacity)), static_cast<size_t>(faces) * kModelMaxCorners);
  m->uvs.assign(size, ModelUv{0, 0});
  m->uvCount = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& from = copy->faces[static_cast<size_t>(f)];
    for (int32_t c = 0; c < CornersOf(from); ++c) {
      m->uvs[static_cast<size_t>(m->uvCount)] = ValueAt(copy->uvs, copy->uvCount, from.corners[c].uv, ModelUv{0, 0});
      m->faces[static_cast<size_t>(f)].corners[c].uv = m->uvCount++;
    }
  }
  RecomputeNormals(m);
  ReleaseModelSlot(temporary);
  return true;
}

bool DeleteFace(Model3* m, int32_t face) {
  if (!m || face < 0 || face >= FaceLimit(*m)) return false;
  const auto first = m->faces.begin() + face;
  std::move(first + 1, m->faces.begin() + FaceLimit(*m), first);
  --m->faceCount;
  return true;
}

bool SubdivideModel(Model3* m, uint8_t recompute) {
  if (!m) return false;
  const int32_t faces = FaceLimit(*m);
  int64_t quads = 0;
  for (int32_t f = 0; f < faces; ++f) quads += m->faces[static_cast<size_t>(f)].cornerCount == 4;
  const int64_t room = IndexCapacity;
  const int64_t entries = 16 * quads;
  if (NonNegative(m->positionCount) + entries > room || NonNegative(m->normalCount) + entries > room ||
      NonNegative(m->colourCount) + entries > room || NonNegative(m->uvCount) + entries > room ||
      faces + 3 * quads > static_cast<int64_t>(VertexCapacity)) {
    Log("SubdivideModel: %lld 個の四角形の分割が容量を超えるため中止しました。", static_cast<long long>(quads));
    return false;
  }
  if (quads == 0) return true;
  // Replacing each quad by four appended at the end and deleting it leaves the other faces in
  // their order followed by the new quads in the order of the quads they replace.
  std::vector<ModelFace> result;
  result.reserve(static_cast<size_t>(faces + 3 * quads));
  for (int32_t f = 0; f < faces; ++f)
    if (m->faces[static_cast<size_t>(f)].cornerCount != 4) result.push_back(m->faces[static_cast<size_t>(f)]);
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace quad = m->faces[static_cast<size_t>(f)];
    if (quad.cornerCount != 4) continue;
    D3DVECTOR p[4], n[4];
    ModelUv t[4];
    ModelColour q[4];
    for (int32_t k = 0; k < 4; ++k) {
      const ModelCorner& c = quad.corners[k];
      p[k] = PositionAt(*m, c.position);
      t[k] = ValueAt(m->uvs, m->uvCount, c.uv, ModelUv{0, 0});
      n[k] = ValueAt(m->normals, m->normalCount, c.normal, D3DVECTOR{0, 0, 0});
      q[k] = ValueAt(m->colours, m->colourCount, c.colour, ModelColour{255, 255, 255, 255});
    }
    // Edge k runs from corner k to corner k + 1; the sums keep one order so that shared points
    // come out bit-equal for the weld.
    D3DVECTOR edge[4];
    ModelUv edgeUv[4];
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t j = (k + 1) % 4;
      edge[k] = {(p[k].x + p[j].x) * 0.5f, (p[k].y + p[j].y) * 0.5f, (p[k].z + p[j].z) * 0.5f};
      edgeUv[k] = {(t[k].u + t[j].u) * 0.5f, (t[k].v + t[j].v) * 0.5f};
    }
    const D3DVECTOR centre{(p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f,
                           (p[0].z + p[1].z + p[2].z + p[3].z) * 0.25f};
    const ModelUv centreUv{(t[0].u + t[1].u + t[2].u + t[3].u) * 0.25f, (t[0].v + t[1].v + t[2].v + t[3].v) * 0.25f};
    for (int32_t k = 0; k < 4; ++k) {
      ModelFace sub = quad;
      const D3DVECTOR at[4] = {p[k], edge[k], centre, edge[(k + 3) % 4]};
      const ModelUv atUv[4] = {t[k], edgeUv[k], centreUv, edgeUv[(k + 3) % 4]};
      for (int32_t s = 0; s < 4; ++s) {
        const int32_t slot = (k + s) % 4;
        ModelCorner& c = sub.corners[slot];
        c.position = m->positionCount++;
        Store(&m->positions, c.position, at[s]);
        Store(&m->skin, c.position, SkinWeight{0, 0, 0.0f, 1});  // as a record sized for editing starts
        c.uv = m->uvCount++;
        Store(&m->uvs, c.uv, atUv[s]);
        c.normal = m->normalCount++;
        Store(&m->normals, c.normal, n[k]);
        c.colour = m->colourCount++;
        Store(&m->colours, c.colour, q[k]);
      }
      result.push_back(sub);
    }
  }
  GrowFaces(m, static_cast<int32_t>(result.size()));
  std::copy(result.begin(), result.end(), m->faces.begin());
  m->faceCount = static_cast<int32_t>(result.size());
  // The positions of earlier faces do not move, so one recomputation after the pass gives what
  // a recomputation after every replaced quad ends with.
  if (recompute) RecomputeNormals(m);
  return true;
}
