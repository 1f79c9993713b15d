#include "model/model_editing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_records.h"
#include "core/kept_vector.h"
#include "core/log.h"
#include "model/exact_match_table.h"
#include "model/model3.h"
#include "model/model_editing_arrays.h"
#include "model/quaternion_math.h"

namespace {

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool MirroredMaterial(const Model3& m, int32_t material) {
  return material >= 0 && material < m.materialCount && static_cast<size_t>(material) < m.materials.size() &&
         m.materials[static_cast<size_t>(material)].mirror != 0;
}

// A weld's table starts from the keys it can be offered: no more than the list holds, and no more
// than the faces have corners (a list sized for editing may be far longer than what faces name).
size_t OfferedKeys(int32_t count, int32_t faces) {
  return std::min(static_cast<size_t>(NonNegative(count)), static_cast<size_t>(NonNegative(faces)) * kModelMaxCorners);
}

// Render type 8 draws the normals of the normal list: one entry per distinct per-position normal,
// each corner pointing at the entry equal to its position's normal.
void RebuildNormalList(Model3* m, int32_t faces) {
  ExactMatchIndex table(OfferedKeys(m->positionCount, faces));
  m->normalCount = 0;
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    if (face.cornerCount <= 2) continue;
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const D3DVECTOR n = ValueAt(m->skinnedNormals, m->positionCount, face.corners[c].position, D3DVECTOR{0, 0, 0});
      const float key[3] = {n.x, n.y, n.z};
      int32_t index = table.FindOrAdd(key, m->normalCount, [&](int32_t j) {
        const D3DVECTOR& o = m->normals[static_cast<size_t>(j)];
        return o.x == n.x && o.y == n.y && o.z == n.z;
      });
      if (index < 0) {
        index = m->normalCount++;
        Store(&m->normals, index, n);
      }
      face.corners[c].normal = index;
    }
  }
}

// One list of a weld: each index a corner names is replaced by the index of its value among the
// list's distinct values, numbered in the order the corners first name them. The old values are
// only read while the corners are renumbered, so the list needs no copy; Gather then moves the
// kept values to the front.
template <int N, typename T, typename KeyOf>
class WeldList {
 public:
  WeldList(const ZeroedArray<T>& values, int32_t count, int32_t faces, KeyOf keyOf)
      : values_(values), count_(count), keyOf_(keyOf), table_(OfferedKeys(count, faces)) {}

  // An index outside the list is left as it is and adds nothing.
  int32_t Weld(int32_t index) {
    if (!ValidIndex(index, count_, values_.size())) return index;
    float key[N];
    keyOf_(values_[static_cast<size_t>(index)], key);
    const int32_t next = static_cast<int32_t>(first_.size());
    const int32_t found = table_.FindOrAdd(key, next, [&](int32_t j) {
      float kept[N];
      keyOf_(values_[static_cast<size_t>(first_[static_cast<size_t>(j)])], kept);
      return EqualFloats(key, kept);
    });
    if (found >= 0) return found;
    first_.push_back(index);
    return next;
  }
  // The old index of each kept value.
  const KeptVector<int32_t>& first() const { return first_; }

 private:
  const ZeroedArray<T>& values_;
  int32_t count_;
  KeyOf keyOf_;
  ExactMatchIndex table_;
  KeptVector<int32_t> first_;
};

template <int N, typename T, typename KeyOf>
WeldList<N, T, KeyOf> MakeWeldList(const ZeroedArray<T>& values, int32_t count, int32_t faces, KeyOf keyOf) {
  return WeldList<N, T, KeyOf>(values, count, faces, keyOf);
}

// Entry j of the list becomes the old entry first[j]; the list's storage is kept.
template <typename Array, typename T = typename Array::value_type>
void Gather(Array* values, const KeptVector<int32_t>& first, T fallback) {
  KeptVector<T> kept;
  kept.resize(first.size());
  for (size_t j = 0; j < first.size(); ++j) {
    const size_t from = static_cast<size_t>(first[j]);
    kept[j] = from < values->size() ? (*values)[from] : fallback;
  }
  if (values->size() < kept.size()) values->resize(kept.size());
  std::copy(kept.begin(), kept.end(), values->begin());
}

}  // namespace

D3DVECTOR FaceNormal(const Model3& m, const ModelFace& face) {
  const D3DVECTOR c0 = PositionAt(m, face.corners[0].position);
  const D3DVECTOR c1 = PositionAt(m, face.corners[1].position);
  const D3DVECTOR c2 = PositionAt(m, face.corners[2].position);
  const D3DVECTOR n = Cross({c1.x - c0.x, c1.y - c0.y, c1.z - c0.z}, {c2.x - c1.x, c2.y - c1.y, c2.z - c1.z});
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0.0f)) return {0, 0, 1};
  return {n.x / length, n.y / length, n.z / length};
}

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
  const int32_t faces = FaceLimit(*m);
  auto positions = MakeWeldList<3>(m->positions, m->positionCount, faces, [](const D3DVECTOR& v, float* k) { k[0] = v.x, k[1] = v.y, k[2] = v.z; });
  auto colours = MakeWeldList<4>(m->colours, m->colourCount, faces, [](const ModelColour& v, float* k) { k[0] = v.r, k[1] = v.g, k[2] = v.b, k[3] = v.a; });
  auto uvs = MakeWeldList<2>(m->uvs, m->uvCount, faces, [](const ModelUv& v, float* k) { k[0] = v.u, k[1] = v.v; });
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      ModelCorner& corner = face.corners[c];
      corner.position = positions.Weld(corner.position);
      corner.colour = colours.Weld(corner.colour);
      corner.uv = uvs.Weld(corner.uv);
    }
  }
  // A kept position takes the skin record of the position that first named it.
  Gather(&m->skin, positions.first(), SkinWeight{0, 0, 0.0f, 0});
  Gather(&m->positions, positions.first(), D3DVECTOR{0, 0, 0});
  Gather(&m->colours, colours.first(), ModelColour{0, 0, 0, 0});
  Gather(&m->uvs, uvs.first(), ModelUv{0, 0});
  m->positionCount = static_cast<int32_t>(positions.first().size());
  m->colourCount = static_cast<int32_t>(colours.first().size());
  m->uvCount = static_cast<int32_t>(uvs.first().size());
  m->faceCount = faces;
  RecomputeNormals(m);
  return true;
}

bool SplitUvsPerCorner(Model3* m) {
  if (!m) return false;
  const int32_t faces = FaceLimit(*m);
  const size_t size = std::max(static_cast<size_t>(NonNegative(g_indexCapacity)), static_cast<size_t>(faces) * kModelMaxCorners);
  ZeroedArray<ModelUv> split(size);  // zero
  int32_t count = 0;
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      split[static_cast<size_t>(count)] = ValueAt(m->uvs, m->uvCount, face.corners[c].uv, ModelUv{0, 0});
      face.corners[c].uv = count++;
    }
  }
  m->uvs.swap(split);
  m->uvCount = count;
  RecomputeNormals(m);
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
  const int64_t room = g_indexCapacity;
  const int64_t entries = 16 * quads;
  if (NonNegative(m->positionCount) + entries > room || NonNegative(m->normalCount) + entries > room ||
      NonNegative(m->colourCount) + entries > room || NonNegative(m->uvCount) + entries > room ||
      faces + 3 * quads > static_cast<int64_t>(g_vertexCapacity)) {
    Log("SubdivideModel: %lld 個の四角形の分割が容量を超えるため中止しました。", static_cast<long long>(quads));
    return false;
  }
  if (quads == 0) return true;
  // Replacing each quad by four appended at the end and deleting it leaves the other faces in
  // their order followed by the new quads in the order of the quads they replace.
  KeptVector<ModelFace> result;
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
