/*
 * Deforms an animated model's vertices by its bones on the processor and writes the result where
 * the model's render type reads it. SkinModel drives a pass: it gathers the bones for a slot,
 * skins the points, derives normals from them where the model asks for it, then hands the result
 * to the writer for that render type, and last skins the shadow mesh. Points go through a vector
 * loop over bone rows laid out beforehand, which corrects bad skin records in place as it meets
 * them. SkinPoint is the scalar form of the same sum and leaves the record alone. Positions must
 * be skinned before normals, because recomputed normals are built from the skinned positions.
 */
#include "model/cpu_skinning.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/engine_math.h"
#include "core/log.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"
#include "platform/d3d/d3d9.h"

namespace {
// Brings a declared count into 0..stored, so loops may index the array with it directly. With 10
// entries stored, a count of 12 gives 10, 7 stays 7 and -1 gives 0.
int32_t Bounded(int32_t count, size_t stored) {
  if (count < 0) return 0;
  return static_cast<size_t>(count) < stored ? count : static_cast<int32_t>(stored);
}

int32_t MaterialLimit(const Model3* model) { return Bounded(model->materialCount, model->materials.size()); }
int32_t FaceLimit(const Model3* model) { return Bounded(model->faceCount, model->faces.size()); }
int32_t SkinnedLimit(const Model3* model) { return static_cast<int32_t>(model->skinnedPositions.size()); }

bool ValidIndex(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The skinned arrays hold one entry per position; they only grow.
void SizeSkinnedArrays(Model3* model) {
  // A negative position count is taken as 0 before the cast, which would otherwise turn it into a
  // huge size.
  const size_t n = static_cast<size_t>(model->positionCount > 0 ? model->positionCount : 0);
  if (model->skinnedPositions.size() < n) model->skinnedPositions.resize(n, D3DVECTOR{0, 0, 0});
  if (model->skinnedNormals.size() < n) {
    // Only entries added now are seeded from the model's own normals; seeding from 0 would
    // overwrite normals skinned in an earlier pass. Added entries with no source normal stay zero.
    const size_t old = model->skinnedNormals.size();
    model->skinnedNormals.resize(n, D3DVECTOR{0, 0, 0});
    for (size_t i = old; i < n && i < model->normals.size(); ++i) model->skinnedNormals[i] = model->normals[i];
  }
}

// The vertex buffer locked whole for the span of one write; no pointer when the buffer is missing,
// holds no whole vertex, or refuses the lock.
class LockedVertices {
 public:
  // Offset 0 and size 0 lock the entire buffer, and flags 0 keep its contents. That matters
  // because the writers fill in only some fields of a vertex and rely on the rest, such as
  // diffuse, still being there.
  explicit LockedVertices(IDirect3DVertexBuffer9* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    if (!buffer || FAILED(buffer->GetDesc(&desc)) || desc.Size < sizeof(SkinVertex36)) return;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return;
    // Set only once the lock has succeeded, so the destructor unlocks exactly when there is a lock
    // to release.
    buffer_ = buffer;
    vertices_ = static_cast<SkinVertex36*>(data);
    // The division drops a partial vertex at the end: 100 bytes give 2 vertices of 36 bytes.
    capacity_ = static_cast<int32_t>(desc.Size / sizeof(SkinVertex36));
  }
  ~LockedVertices() {
    if (buffer_) buffer_->Unlock();
  }
  // A copy would unlock the same buffer a second time, so copying is ruled out.
  LockedVertices(const LockedVertices&) = delete;
  LockedVertices& operator=(const LockedVertices&) = delete;
  SkinVertex36* vertices() const { return vertices_; }
  int32_t capacity() const { return capacity_; }

 private:
  IDirect3DVertexBuffer9* buffer_ = nullptr;
  SkinVertex36* vertices_ = nullptr;
  int32_t capacity_ = 0;
};

// Four floats in one register of the processor's vector unit: x, y, z and a spare lane whose value
// is never used.
typedef float Lanes __attribute__((vector_size(16)));
// Comparing two Lanes gives this type, with all bits set in a lane where the comparison holds and
// none where it fails, so it works directly as a bit mask.
typedef int32_t LaneBits __attribute__((vector_size(16)));

// One bone as the vertex loop reads it, laid out once per pass: its rest position and the rows of its
// animated matrix, each padded to four lanes.
struct alignas(16) BoneRows {
  Lanes rest;
  Lanes row[4];
};

// Bone rows for bones.count bones (at least one), from `SkinBones`; with translation false the
// translation row is 0, for turning normals.
void LayOutBones(const SkinBones& bones, bool translation, BoneRows* rows) {
  // Row 0 is laid out even for a count of 0, because bone 0 stands in for any index past the
  // count.
  const int32_t count = bones.count > 0 ? bones.count : 1;
  for (int32_t b = 0; b < count; ++b) {
    const D3DMATRIX& m = bones.animated[b];
    BoneRows& r = rows[b];
    // For normals the rest position is zero as well as the translation row, so MoveByBone neither
    // shifts the input before the turn nor moves it afterwards.
    r.rest = translation ? Lanes{bones.rest[b].x, bones.rest[b].y, bones.rest[b].z, 0} : Lanes{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) r.row[k] = Lanes{m.m[k][0], m.m[k][1], m.m[k][2], 0};
    if (!translation) r.row[3] = Lanes{0, 0, 0, 0};
  }
}

// A point into lanes and back. The wide forms move 16 bytes: the load takes the next point's x into the
// spare lane and the store writes the spare lane over the next point's x, which the next store
// rewrites; they serve every point of an array but the last.
Lanes LoadPoint(const D3DVECTOR& v) { return Lanes{v.x, v.y, v.z, 0}; }
void StorePoint(Lanes p, D3DVECTOR* out) { *out = D3DVECTOR{p[0], p[1], p[2]}; }
Lanes LoadPointWide(const D3DVECTOR* v) {
  Lanes p;
  std::memcpy(&p, v, sizeof p);
  return p;
}
void StorePointWide(Lanes p, D3DVECTOR* out) { std::memcpy(out, &p, sizeof p); }

// TransformPoint(v - rest, animated) on whole rows: each lane takes the same operations in the same
// order as TransformPoint's scalar sums, ((x m0 + y m1) + z m2) + m3, so the results are the same bits.
inline Lanes MoveByBone(Lanes v, const BoneRows& bone) {
  // The spare lane of d may hold the next point's x after a wide load. Only lanes 0 to 2 are
  // spread into x, y and z below, so it cannot reach the result.
  const Lanes d = v - bone.rest;
  const Lanes x = {d[0], d[0], d[0], d[0]}, y = {d[1], d[1], d[1], d[1]}, z = {d[2], d[2], d[2], d[2]};
  return x * bone.row[0] + y * bone.row[1] + z * bone.row[2] + bone.row[3];
}

// The corrections of one skin record; blended tells whether its weight was inside (0, 1).
void CorrectSkinRecord(SkinWeight& w, bool blended, int32_t count, SkinFix fix) {
  // The corrected index is stored back in the record, so later passes find it inside the count and
  // stay on the fast path.
  if (w.bone0 >= count) {
    if (fix == SkinFix::kLogBoth) Log("*b0 %d  BoneNum %d", w.bone0, count);
    w.bone0 = 0;
  }
  // Under kFirstBoneOutside an unblended record keeps its outside second index, so it comes
  // through here again on each pass and the caller has to substitute a row for it.
  if (w.bone1 >= count && (fix != SkinFix::kFirstBoneOutside || blended)) {
    if (fix == SkinFix::kLogBoth) Log("*b1 %d  BoneNum %d", w.bone1, count);
    w.bone1 = 0;
  }
  // A NaN fails both comparisons and would pass through unclamped, hence its own test. Weights of
  // -0.5 and NaN become 0 and 1.7 becomes 1; all of these still select the first bone alone, so
  // the skinned point does not change.
  if (fix == SkinFix::kBothBones && !blended) w.weight = w.weight < 0 || std::isnan(w.weight) ? 0.0f : (w.weight > 1 ? 1.0f : w.weight);
}

// SkinPoint for one vertex, without a branch on the weight: both bones' points are made and the
// blend or the first bone's point is kept by a lane mask. A record that needs no correction (every
// record after the first pass over it) takes no other branch.
template <bool kWide>
inline void SkinOnePoint(const BoneRows* rows, int32_t count, const D3DVECTOR* in, SkinWeight& w, D3DVECTOR* out,
                         SkinFix fix) {
  const float weight = w.weight;
  const Lanes weights = {weight, weight, weight, weight};
  // Both ends are excluded, so weights of exactly 0 or 1, and NaN, use the first bone alone. The
  // mask is taken before any correction and stays right after it, since clamping turns an outside
  // weight into 0 or 1, neither of which blends.
  const LaneBits blended = (weights > 0) & (weights < 1);
  // Clamping leaves a weight in 0..1 (or -0) as it is, so only one outside it needs the slow path.
  const bool outOfRange = !(weight >= 0 && weight <= 1);
  int32_t b0 = w.bone0, b1 = w.bone1;
  // The conditions are joined with a bitwise or, so a record in good order costs a single branch
  // instead of one for each test.
  if ((b0 >= count) | (b1 >= count) | (fix == SkinFix::kBothBones && outOfRange)) {
    CorrectSkinRecord(w, blended[0] != 0, count, fix);
    b0 = w.bone0;  // now inside the count
    // The second bone's point is computed even when it is then discarded, so this index must name
    // a laid-out row whatever the weight is.
    b1 = w.bone1 < count ? w.bone1 : 0;  // kept outside it only where the weight leaves it unused
  }
  const Lanes v = kWide ? LoadPointWide(in) : LoadPoint(*in);
  const Lanes p0 = MoveByBone(v, rows[b0]);
  const Lanes p1 = MoveByBone(v, rows[b1]);
  const float rest = 1 - w.weight;
  // The weight belongs to the first bone. With weight 0.75, p0.x = 10 and p1.x = 14, rest is 0.25
  // and the result is 10 + 4 * 0.25 = 11, the same as 0.75 * 10 + 0.25 * 14.
  const Lanes blend = p0 + (p1 - p0) * rest;
  // The choice is made on raw bits, so an unblended point is p0 exactly, even if the discarded
  // blend came out as infinity or NaN.
  const Lanes chosen = std::bit_cast<Lanes>((std::bit_cast<LaneBits>(blend) & blended) | (std::bit_cast<LaneBits>(p0) & ~blended));
  if (kWide) StorePointWide(chosen, out);
  else StorePoint(chosen, out);
}

// in and out do not overlap: the wide store runs one point ahead of the loads.
void SkinPointsByRows(const BoneRows* rows, int32_t count, const D3DVECTOR* in, SkinWeight* skin, D3DVECTOR* out,
                      int32_t n, SkinFix fix) {
  // The narrow call below indexes n - 1, so an empty array must leave here.
  if (n <= 0) return;
  for (int32_t i = 0; i + 1 < n; ++i) SkinOnePoint<true>(rows, count, in + i, skin[i], out + i, fix);
  // The last point uses the 12-byte forms, since 16 bytes would reach past the end of both arrays.
  // With n = 1 the loop above does nothing and this call does all the work.
  SkinOnePoint<false>(rows, count, in + n - 1, skin[n - 1], out + n - 1, fix);
}

// Shadow vertices have no skin records of their own: each borrows the record of the model position
// it names as nearest. The output array only grows, so it may hold more entries than were written
// in this pass.
void SkinShadowMesh(Model3* model, const SkinBones& bones) {
  ShadowMesh& shadow = model->shadowMesh;
  if (shadow.present != 1) return;
  const int32_t n = Bounded(shadow.vertexCount, shadow.vertices.size());
  if (shadow.transformed.size() < static_cast<size_t>(n)) shadow.transformed.resize(static_cast<size_t>(n));
  // A weight of 0 lies outside (0, 1), so a shadow vertex with no usable nearest position follows
  // bone 0 alone.
  const SkinWeight rigid{0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const ShadowVertex& v = shadow.vertices[static_cast<size_t>(i)];
    const bool bound = v.nearestPosition >= 0 && v.nearestPosition < model->positionCount && ValidIndex(v.nearestPosition, model->skin.size());
    shadow.transformed[static_cast<size_t>(i)] = SkinPoint(bones, v.position, bound ? model->skin[static_cast<size_t>(v.nearestPosition)] : rigid);
  }
}
}  // namespace

// Copies the bones into a fixed block for one pass, taking the smallest of the model's bone count,
// kModelMaxBones and the number of bone states the slot holds. The count left in the block is
// therefore always in 1..kModelMaxBones, which the stack arrays of the skinning loops depend on.
void PrepareSkinBones(const Model3* model, int32_t slot, SkinBones* bones) {
  const ModelRuntime* runtime = GetModelRuntime(slot);
  int32_t count = model && model->boneCount > 0 ? model->boneCount : 0;
  if (count > kModelMaxBones) count = kModelMaxBones;
  // A slot without a runtime counts as 0 states, which brings the count to 0 and keeps the loop
  // below from touching the null pointer.
  const int32_t states = runtime ? static_cast<int32_t>(runtime->boneStates.size()) : 0;
  if (count > states) count = states;
  for (int32_t b = 0; b < count; ++b) {
    const BoneState& s = runtime->boneStates[static_cast<size_t>(b)];
    // Row 3 is the translation row of the bind matrix, so this is where the bone sits at rest.
    bones->rest[b] = D3DVECTOR{s.bind.m[3][0], s.bind.m[3][1], s.bind.m[3][2]};
    bones->animated[b] = s.animated;
  }
  // Rest at the origin with an identity matrix returns each point unchanged, and it gives bone 0,
  // the fallback for outside indices, something valid to refer to.
  if (count == 0) {
    bones->rest[0] = {0, 0, 0};
    SetIdentityMatrix(&bones->animated[0]);
    count = 1;
  }
  bones->count = count;
}

D3DVECTOR SkinPoint(const SkinBones& bones, D3DVECTOR v, const SkinWeight& weight) {
  const int32_t b0 = weight.bone0 < bones.count ? weight.bone0 : 0;
  D3DVECTOR p0;
  TransformPoint(&p0, D3DVECTOR{v.x - bones.rest[b0].x, v.y - bones.rest[b0].y, v.z - bones.rest[b0].z}, &bones.animated[b0]);
  const float w = weight.weight;
  // Written as a negated test so that a NaN weight also ends here, with the first bone's point.
  if (!(w > 0 && w < 1)) return p0;
  const int32_t b1 = weight.bone1 < bones.count ? weight.bone1 : 0;
  D3DVECTOR p1;
  TransformPoint(&p1, D3DVECTOR{v.x - bones.rest[b1].x, v.y - bones.rest[b1].y, v.z - bones.rest[b1].z}, &bones.animated[b1]);
  const float rest = 1 - w;
  return D3DVECTOR{p0.x + (p1.x - p0.x) * rest, p0.y + (p1.y - p0.y) * rest, p0.z + (p1.z - p0.z) * rest};
}

// Lays the bones out once and then runs the vector loop over the points. The skin array is not
// const because records are corrected in place as fix directs; in and out must be separate arrays,
// and bones.count may not exceed kModelMaxBones, the size of the rows array.
void SkinPoints(const SkinBones& bones, const D3DVECTOR* in, SkinWeight* skin, D3DVECTOR* out, int32_t count, SkinFix fix) {
  BoneRows rows[kModelMaxBones];
  LayOutBones(bones, true, rows);
  SkinPointsByRows(rows, bones.count, in, skin, out, count, fix);
}

// Reads the skinned positions when the parameter is 0, so it must run after SkinPoints has filled
// them. For any parameter other than 0 or 1 the skinned normals stay as they are.
void SkinNormals(Model3* model, const SkinBones& bones) {
  const int32_t points = Bounded(model->positionCount, model->skinnedNormals.size());
  if (model->normalParameter == 0) {
    const int32_t faces = FaceLimit(model);
    const size_t skinned = model->skinnedPositions.size();
    for (int32_t f = 0; f < faces; ++f) {
      ModelFace& face = model->faces[static_cast<size_t>(f)];
      if (face.cornerCount <= 2) continue;
      const int32_t i0 = face.corners[0].position, i1 = face.corners[1].position, i2 = face.corners[2].position;
      // A face skipped here keeps the normal it already had, and the summing loop below still adds
      // that normal to its corners.
      if (!ValidIndex(i0, skinned) || !ValidIndex(i1, skinned) || !ValidIndex(i2, skinned)) continue;
      const D3DVECTOR c0 = model->skinnedPositions[static_cast<size_t>(i0)];
      const D3DVECTOR c1 = model->skinnedPositions[static_cast<size_t>(i1)];
      const D3DVECTOR c2 = model->skinnedPositions[static_cast<size_t>(i2)];
      D3DVECTOR n;
      // The plane comes from the first three corners alone, through the edges c0 to c1 and c1 to
      // c2; further corners of the face do not affect it.
      CrossProduct(&n, D3DVECTOR{c1.x - c0.x, c1.y - c0.y, c1.z - c0.z}, D3DVECTOR{c2.x - c1.x, c2.y - c1.y, c2.z - c1.z});
      // Corners that coincide or lie on one line can give a zero vector, which has no direction to
      // normalize, so a fixed unit vector takes its place.
      if (n.x == 0 && n.y == 0 && n.z == 0) n = {0, 0, 1};
      else Vec3Normalize(n);
      face.normal = n;
    }
    // The sums below add onto what is stored, so the previous pass must be cleared first.
    for (int32_t i = 0; i < points; ++i) model->skinnedNormals[static_cast<size_t>(i)] = {0, 0, 0};
    for (int32_t f = 0; f < faces; ++f) {
      const ModelFace& face = model->faces[static_cast<size_t>(f)];
      if (face.cornerCount <= 2) continue;
      const int32_t corners = face.cornerCount < kModelMaxCorners ? face.cornerCount : kModelMaxCorners;
      for (int32_t k = 0; k < corners; ++k) {
        const int32_t p = face.corners[k].position;
        if (p < 0 || p >= points) continue;
        D3DVECTOR& n = model->skinnedNormals[static_cast<size_t>(p)];
        // Face normals are added at unit length, so a large face and a small one count equally.
        // Only the direction of the sum matters, which is why it is normalized afterwards and not
        // divided by the number of faces.
        n = {n.x + face.normal.x, n.y + face.normal.y, n.z + face.normal.z};
      }
    }
    for (int32_t i = 0; i < points; ++i) Vec3Normalize(model->skinnedNormals[static_cast<size_t>(i)]);
  } else if (model->normalParameter == 1) {
    BoneRows turns[kModelMaxBones];  // the animated matrices with the translation row set to 0
    LayOutBones(bones, false, turns);
    // Each step reads a normal and a skin record and writes a skinned normal, so the shortest of
    // the three arrays sets the limit.
    const int32_t n = Bounded(points, model->normals.size() < model->skin.size() ? model->normals.size() : model->skin.size());
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t b = model->skin[static_cast<size_t>(i)].bone0;
      // Only the first bone turns a normal; the weight and second bone are ignored. The result is
      // not normalized again, so any scale in the bone's matrix also scales the normal.
      StorePoint(MoveByBone(LoadPoint(model->normals[static_cast<size_t>(i)]), turns[b < bones.count ? b : 0]),
                 &model->skinnedNormals[static_cast<size_t>(i)]);
    }
  }
}

// Each vertex carries the face and corner it was made from, so its sources are looked up directly
// and the order of the vertices does not matter. A vertex whose face or corner is out of range is
// left untouched, as is the diffuse colour of all of them.
void RefreshType1Vertices(const Model3* model, int32_t material, SkinVertexType1* vertices, int32_t count) {
  if (!ValidIndex(material, static_cast<size_t>(MaterialLimit(model)))) return;
  const ModelMaterial& mat = model->materials[static_cast<size_t>(material)];
  const int32_t faces = FaceLimit(model);
  for (int32_t i = 0; i < count; ++i) {
    SkinVertexType1& v = vertices[i];
    if (v.face < 0 || v.face >= faces || v.corner >= kModelMaxCorners) continue;
    const ModelCorner& corner = model->faces[static_cast<size_t>(v.face)].corners[v.corner];
    if (ValidIndex(corner.position, model->skinnedPositions.size())) v.vertex.position = model->skinnedPositions[static_cast<size_t>(corner.position)];
    // Copied whatever the normal mode is. When SkinNormals has not run, these are the values
    // SizeSkinnedArrays seeded from the model's own normals.
    if (ValidIndex(corner.position, model->skinnedNormals.size())) v.vertex.normal = model->skinnedNormals[static_cast<size_t>(corner.position)];
    if (mat.uvScroll == 1 && ValidIndex(corner.uv, model->uvs.size())) {
      // The offset is added to the model's stored UV, not to the one already in the vertex, so
      // scrolling does not pile up from frame to frame.
      v.vertex.u = static_cast<float>(mat.uvScrollOffset[0] + model->uvs[static_cast<size_t>(corner.uv)].u);
      v.vertex.v = static_cast<float>(mat.uvScrollOffset[1] + model->uvs[static_cast<size_t>(corner.uv)].v);
    }
  }
}

// Vertices are placed purely by counting through the material's faces in order, so the face filter
// and the fan order here decide which buffer slot each corner lands in. Changing either one shifts
// all the vertices after it.
int32_t WriteType2Vertices(const Model3* model, int32_t material, SkinVertex36* vertices, int32_t capacity) {
  if (!ValidIndex(material, static_cast<size_t>(MaterialLimit(model)))) return 0;
  const ModelMaterial& mat = model->materials[static_cast<size_t>(material)];
  const bool normals = model->normalMode == 1;
  const int32_t faces = FaceLimit(model);
  const size_t skinned = static_cast<size_t>(SkinnedLimit(model));
  int32_t written = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model->faces[static_cast<size_t>(f)];
    if (face.material != material || face.cornerCount <= 2) continue;
    const int32_t corners = face.cornerCount < kModelMaxCorners ? face.cornerCount : kModelMaxCorners;
    for (int32_t k = 0; k + 2 < corners; ++k) {
      // Each triangle starts at corner 0: a face with four corners gives 0, 1, 2 and then 0, 2, 3,
      // six vertices in all.
      const int32_t fan[3] = {0, k + 1, k + 2};
      for (int32_t c : fan) {
        if (written >= capacity) return written;  // a buffer built for fewer vertices is never overrun
        const ModelCorner& corner = face.corners[c];
        // The slot is used up even when the corner's position index turns out invalid, so the
        // vertices after it keep their places.
        SkinVertex36& v = vertices[written++];
        if (ValidIndex(corner.position, skinned)) {
          v.position = model->skinnedPositions[static_cast<size_t>(corner.position)];
          if (normals && ValidIndex(corner.position, model->skinnedNormals.size()))
            v.normal = model->skinnedNormals[static_cast<size_t>(corner.position)];
        }
        if (mat.uvScroll == 1 && ValidIndex(corner.uv, model->uvs.size())) {
          v.u = static_cast<float>(model->uvs[static_cast<size_t>(corner.uv)].u + mat.uvScrollOffset[0]);
          v.v = static_cast<float>(model->uvs[static_cast<size_t>(corner.uv)].v + mat.uvScrollOffset[1]);
        }
      }
    }
  }
  return written;
}

// Both skinned and, when given, uvs must hold at least count entries, as nothing is checked here.
// A null uvs leaves the UVs in the buffer alone, and normals and diffuse are never written.
void WriteSubMeshVertices(const ModelMaterial& material, const D3DVECTOR* skinned, const ModelUv* uvs, SkinVertex36* vertices,
                          int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    vertices[i].position = skinned[i];
    if (material.uvScroll == 1 && uvs) {
      vertices[i].u = static_cast<float>(uvs[i].u + material.uvScrollOffset[0]);
      vertices[i].v = static_cast<float>(uvs[i].v + material.uvScrollOffset[1]);
    }
  }
}

void WriteType9Vertices(const Model3* model, int32_t material, const SkinFaceRecord* records, int32_t recordCount,
                        SkinVertex36* vertices, int32_t vertexCapacity) {
  if (!ValidIndex(material, static_cast<size_t>(MaterialLimit(model)))) return;
  const bool normals = model->normalMode == 1;
  // The records pair in order with the material's faces of three or more corners.
  const int32_t faces = FaceLimit(model);
  // Pairing has to run forwards through the faces while writing runs backwards, so the face
  // indices are collected first: records[r] belongs to face order[r].
  std::vector<int32_t> order;
  // Stopping at recordCount keeps each r in the loop below within the record array.
  for (int32_t f = 0; f < faces && static_cast<int32_t>(order.size()) < recordCount; ++f) {
    const ModelFace& face = model->faces[static_cast<size_t>(f)];
    if (face.material == material && face.cornerCount > 2) order.push_back(f);
  }
  // Walked backwards, so the first corner welded into a vertex is the last to write it.
  for (int32_t r = static_cast<int32_t>(order.size()) - 1; r >= 0; --r) {
    const SkinFaceRecord& record = records[r];
    const ModelFace& face = model->faces[static_cast<size_t>(order[static_cast<size_t>(r)])];
    // Only the low byte holds the count: a first word of 0x0204 means 4 corners. The face's own
    // count and kModelMaxCorners then limit it further.
    int32_t corners = record.cornerCount & 0xFF;
    if (corners > face.cornerCount) corners = face.cornerCount;
    if (corners > kModelMaxCorners) corners = kModelMaxCorners;
    // Corners run backwards for the same reason as the records. If corners 0 and 3 both go to
    // vertex 7, corner 3 writes it first and corner 0 has the last word.
    for (int32_t k = corners - 1; k >= 0; --k) {
      const int32_t target = record.vertices[k];
      const int32_t p = face.corners[k].position;
      if (target < 0 || target >= vertexCapacity || !ValidIndex(p, model->skinnedPositions.size())) continue;
      vertices[target].position = model->skinnedPositions[static_cast<size_t>(p)];
      if (normals && ValidIndex(p, model->skinnedNormals.size())) vertices[target].normal = model->skinnedNormals[static_cast<size_t>(p)];
    }
  }
}

bool SkinModel(Model3* model, int32_t slot) {
  if (!model) return false;
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime || model->animated == 0) return false;
  SkinBones bones;
  PrepareSkinBones(model, slot, &bones);
  // A type-5 model that Bone.fx cannot skin was built, and is skinned, as type 4.
  const int32_t type = model->renderType == 5 && runtime->type5OnProcessor ? 4 : model->renderType;
  const int32_t materials = MaterialLimit(model);

  // These types share the model-wide skinned arrays. Types 3 and 4 skin their own per-material
  // arrays in the switch below, so they skip this step.
  if (type == 0 || type == 1 || type == 2 || type == 6 || type == 9) {
    SizeSkinnedArrays(model);
    // Positions and skin records are read in step, so the shorter of the two arrays also limits
    // the count.
    const int32_t n = Bounded(Bounded(model->positionCount, model->positions.size()), model->skin.size());
    SkinPoints(bones, model->positions.data(), model->skin.data(), model->skinnedPositions.data(), n, SkinFix::kBothBones);
    if (model->normalMode == 1) SkinNormals(model, bones);
  }

  switch (type) {
    case 1:
      for (int32_t m = 0; m < materials; ++m) {
        Type1SkinTarget target{};
        if (GetType1SkinTarget(slot, m, &target) && target.vertices) RefreshType1Vertices(model, m, target.vertices, target.count);
      }
      break;
    case 2:
      for (int32_t m = 0; m < materials && static_cast<size_t>(m) < runtime->materialBuffers.size(); ++m) {
        const MaterialBuffer& buffer = runtime->materialBuffers[static_cast<size_t>(m)];
        if (buffer.count <= 0) continue;
        // Lives for one turn of the loop, so each buffer is unlocked before the next is locked,
        // also when the turn ends early.
        LockedVertices locked(buffer.vertexBuffer);
        if (!locked.vertices()) continue;
        // The recorded count and the real buffer size may differ, and the smaller wins: 300
        // recorded vertices in a buffer with room for 256 give 256.
        const int32_t capacity = buffer.count < locked.capacity() ? buffer.count : locked.capacity();
        WriteType2Vertices(model, m, locked.vertices(), capacity);
      }
      break;
    case 3:
      for (int32_t m = 0; m < materials; ++m) {
        Type3SkinTarget target{};
        if (!GetType3SkinTarget(slot, m, &target) || target.vertexCount <= 0) continue;
        // Runs before the buffer is looked at, so the table's skinned positions are brought up to
        // date even when there is no vertex buffer to write.
        SkinPoints(bones, target.positions, target.skin, target.skinned, target.vertexCount, SkinFix::kFirstBoneOutside);
        if (static_cast<size_t>(m) >= runtime->materialBuffers.size()) continue;
        LockedVertices locked(runtime->materialBuffers[static_cast<size_t>(m)].vertexBuffer);
        if (!locked.vertices()) continue;
        const int32_t n = target.vertexCount < locked.capacity() ? target.vertexCount : locked.capacity();
        WriteSubMeshVertices(model->materials[static_cast<size_t>(m)], target.skinned, target.uvs, locked.vertices(), n);
      }
      break;
    case 4:
      for (int32_t m = 0; m < materials; ++m) {
        ModelMaterial& mat = model->materials[static_cast<size_t>(m)];
        int32_t n = Bounded(Bounded(mat.subVertexCount, mat.subPositions.size()), mat.subSkin.size());
        if (n <= 0) continue;
        // Growing may move the array, so this comes before its data pointer is taken.
        if (mat.subSkinnedPositions.size() < static_cast<size_t>(n)) mat.subSkinnedPositions.resize(static_cast<size_t>(n));
        SkinPoints(bones, mat.subPositions.data(), mat.subSkin.data(), mat.subSkinnedPositions.data(), n, SkinFix::kLogBoth);
        if (static_cast<size_t>(m) >= runtime->materialBuffers.size()) continue;
        LockedVertices locked(runtime->materialBuffers[static_cast<size_t>(m)].vertexBuffer);
        if (!locked.vertices()) continue;
        if (n > locked.capacity()) n = locked.capacity();
        // Compared with n after it was cut to the buffer's capacity, so a UV array shorter than
        // the sub-mesh still serves if it covers the vertices actually written. Otherwise null
        // leaves the buffer's UVs as they are.
        const ModelUv* uvs = mat.subUvs.size() >= static_cast<size_t>(n) ? mat.subUvs.data() : nullptr;
        WriteSubMeshVertices(mat, mat.subSkinnedPositions.data(), uvs, locked.vertices(), n);
      }
      break;
    case 9:
      for (int32_t m = 0; m < materials; ++m) {
        Type9SkinTarget target{};
        if (GetType9SkinTarget(slot, m, &target) && target.faces && target.vertices)
          WriteType9Vertices(model, m, target.faces, target.faceCount, target.vertices, target.vertexCapacity);
      }
      break;
    // Types 0 and 6 end here with their results in the model's skinned arrays and nothing more to
    // write.
    default:
      break;
  }
  // Runs for every render type, including those that skinned nothing above, since it needs only
  // the bones and the model's skin records.
  SkinShadowMesh(model, bones);
  return true;
}
