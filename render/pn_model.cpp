// The tessellated-model builder: the model of slot 0 with every fan triangle of its faces replaced by
// the sub-triangles of its PN patch, built in a pre-allocated model of a slot of its own.
#include "core/engine_records.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_store.h"
#include "render/pn_patch.h"
#include "render/pn_triangles.h"

namespace {

struct PnBuilder {
  int32_t slot = -1;
  Model3* model = nullptr;  // the slot's model when it was taken
};
PnBuilder g_builder;

// The builder's model while its slot still holds it (the store may have been emptied since).
Model3* BuilderModel() {
  return g_builder.model && GetModel(g_builder.slot) == g_builder.model ? g_builder.model : nullptr;
}

template <typename Array, typename T = typename Array::value_type>
const T* Element(const Array& values, int32_t count, int32_t index) {
  if (index < 0 || index >= count || static_cast<size_t>(index) >= values.size()) return nullptr;
  return &values[static_cast<size_t>(index)];
}

// Corner c of a source face as the tessellation takes it: the model's own (unskinned) arrays.
PnCorner SourceCorner(const Model3& m, const ModelFace& face, int32_t c) {
  const ModelCorner& mc = face.corners[c];
  PnCorner out{};
  const D3DVECTOR* p = Element(m.positions, m.positionCount, mc.position);
  const D3DVECTOR* n = m.normalCount > 0 ? Element(m.normals, m.normalCount, mc.normal) : &face.normal;
  const ModelColour* colour = Element(m.colours, m.colourCount, mc.colour);
  const ModelUv* uv = Element(m.uvs, m.uvCount, mc.uv);
  const D3DVECTOR pv = p ? *p : D3DVECTOR{0, 0, 0}, nv = n ? *n : face.normal;
  out.position[0] = pv.x, out.position[1] = pv.y, out.position[2] = pv.z;
  out.normal[0] = nv.x, out.normal[1] = nv.y, out.normal[2] = nv.z;
  const ModelColour cv = colour ? *colour : ModelColour{255, 255, 255, 255};
  out.diffuse[0] = cv.r, out.diffuse[1] = cv.g, out.diffuse[2] = cv.b, out.diffuse[3] = cv.a;
  out.u = uv ? uv->u : 0.0f;
  out.v = uv ? uv->v : 0.0f;
  return out;
}

// Room for points and faces: the working capacities, and never past the arrays themselves.
struct Room {
  int32_t points, faces;
};
Room BuilderRoom(const Model3& m) {
  size_t points = static_cast<size_t>(g_indexCapacity > 0 ? g_indexCapacity : 0);
  for (size_t size : {m.positions.size(), m.normals.size(), m.colours.size(), m.uvs.size(), m.skin.size(),
                      m.skinnedPositions.size(), m.skinnedNormals.size()})
    if (size < points) points = size;
  size_t faces = static_cast<size_t>(g_vertexCapacity > 0 ? g_vertexCapacity : 0);
  if (m.faces.size() < faces) faces = m.faces.size();
  return {static_cast<int32_t>(points), static_cast<int32_t>(faces)};
}

// Appends the patch's points and sub-triangles; the skin record of each point is that of the
// corner it lies nearest to.
void AppendPatch(Model3* out, const PnPoint* points, int32_t count, const PnTable& table, const SkinWeight skins[3],
                 int32_t material) {
  const int32_t first = out->positionCount;
  for (int32_t i = 0; i < count; ++i) {
    const PnPoint& p = points[i];
    const size_t k = static_cast<size_t>(first + i);
    out->positions[k] = {p.position[0], p.position[1], p.position[2]};
    out->normals[k] = {p.normal[0], p.normal[1], p.normal[2]};
    out->colours[k] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
    out->uvs[k] = {p.u, p.v};
    const float w = 1.0f - p.weightU - p.weightV;
    out->skin[k] = w >= p.weightU && w >= p.weightV ? skins[0] : (p.weightU >= p.weightV ? skins[1] : skins[2]);
    out->skinnedPositions[k] = out->positions[k];
    out->skinnedNormals[k] = out->normals[k];
  }
  out->positionCount = out->normalCount = out->colourCount = out->uvCount = first + count;
  for (int32_t t = 0; t + 2 < table.indexCount; t += 3) {
    ModelFace& face = out->faces[static_cast<size_t>(out->faceCount++)];
    face = ModelFace{};
    face.cornerCount = 3;
    face.material = material;
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t p = first + table.indices[t + c];
      face.corners[c] = {p, p, p, p, 0};
    }
    face.normal = FaceNormal(*out, face);
  }
}

}  // namespace

bool ResetPnModel() {
  // The slot is released for the sweep to free, so the store never keeps a freed record.
  if (BuilderModel()) ReleaseModelSlot(g_builder.slot);
  g_builder = PnBuilder{};
  const int32_t slot = AllocModelSlot(ModelPreallocRequest::kPreallocate);
  Model3* model = GetModel(slot);
  if (!model) return false;
  g_builder.slot = slot;
  g_builder.model = model;
  return true;
}

bool BuildPnTessellatedModel() {
  const Model3* source = GetModel(0);
  if (!source) return false;
  const int32_t level = ClampPnDrawLevel(source->subdivisionLevel);
  if (!ResetPnModel()) return false;
  Model3* out = g_builder.model;
  // Everything but the mesh comes from the source, so that copying the result back keeps its
  // materials, textures, bones and motions.
  CopyModel(source, out, 0);
  out->slotIndex = g_builder.slot;
  out->positionCount = out->normalCount = out->colourCount = out->uvCount = 0;
  out->faceCount = 0;
  const PnTable table = GetPnTable(level);
  if (!table.weights) {
    Log("PN model: the tables are not built");
    return false;
  }
  const Room room = BuilderRoom(*out);
  const int32_t pointsPerPatch = table.weightRecords + 3, facesPerPatch = table.indexCount / 3;
  const int32_t faces = source->faceCount < static_cast<int32_t>(source->faces.size()) ? source->faceCount
                                                                                        : static_cast<int32_t>(source->faces.size());
  PnPoint points[kPnMaxDrawPoints];
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = source->faces[static_cast<size_t>(f)];
    const int32_t c = face.cornerCount <= kModelMaxCorners ? face.cornerCount : kModelMaxCorners;
    for (int32_t k = 0; k + 2 < c; ++k) {
      if (out->positionCount + pointsPerPatch > room.points || out->faceCount + facesPerPatch > room.faces) {
        Log("PN model: the capacities are full (%d points, %d faces); face %d and the faces after it are left out",
            room.points, room.faces, f);
        return false;
      }
      const int32_t fan[3] = {0, k + 1, k + 2};
      const PnCorner corners[3] = {SourceCorner(*source, face, fan[0]), SourceCorner(*source, face, fan[1]),
                                   SourceCorner(*source, face, fan[2])};
      SkinWeight skins[3];
      for (int32_t i = 0; i < 3; ++i) {
        const SkinWeight* s = Element(source->skin, source->positionCount, face.corners[fan[i]].position);
        skins[i] = s ? *s : SkinWeight{0, 0, 0.0f, 1};
      }
      const PnCorner* pointers[3] = {&corners[0], &corners[1], &corners[2]};
      const int32_t count = EvaluatePnPatch(pointers, level, points);
      AppendPatch(out, points, count, table, skins, face.material);
    }
  }
  return true;
}

bool CopyPnModel() {
  Model3* built = BuilderModel();
  Model3* target = GetModel(0);
  if (!built || !target) return false;
  CopyModel(built, target, 0);
  RecomputeNormals(target);
  target->rebuildRequest = 1;  // its render-type buffers still hold the old mesh
  return true;
}

bool IsPnModelReady() { return true; }

int32_t GetPnModelSlot() { return BuilderModel() ? g_builder.slot : -1; }
