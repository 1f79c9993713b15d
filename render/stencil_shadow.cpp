/*
 * Darkens shadowed pixels by counting extruded triangle edges in the stencil buffer and blending
 * one screen-sized quad over the result. Each frame DrawStencilShadows makes sure the quad exists,
 * rebuilds the volumes, draws them twice to count, then draws the quad where the count is not
 * zero. The build gathers the casters' triangles into one corner list with an owner per corner,
 * and sorts the extruded edges back into one vertex array per object. Corners, light and volumes
 * are in each object's model space, so drawing applies the object's world matrix. The volumes and
 * the quad live in one global state that ReleaseStencilShadows empties.
 */
#include "render/stencil_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "model/chara_object.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "render/scene_light.h"

namespace {

// XYZRHW positions are already in screen pixels, so the quad ignores the world, view and
// projection matrices.
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr int32_t kVerticesPerTriangle = 18;  // three edges of six vertices each

// The field order is fixed by kQuadFvf: position with rhw first, then the diffuse colour. Four
// floats and one DWORD make the 20 bytes that the stream stride relies on.
struct QuadVertex {
  float x, y, z, rhw;
  DWORD diffuse;
};
static_assert(sizeof(QuadVertex) == 20);

// Owns its vertex array, which ReleaseVolume frees. count stays within capacity and grows by six,
// so it is a whole number of triangles.
struct ShadowVolume {
  D3DVECTOR* vertices = nullptr;  // malloc'ed: a caster whose array cannot be had is skipped
  int32_t capacity = 0;
  int32_t count = 0;
  // Set for each caster at the start of a build and cleared again when its array cannot be
  // allocated, which keeps the edge loop away from it.
  bool casts = false;
  D3DVECTOR light{0, 0, 0};  // the light position in the object's model space
};

struct StencilState {
  IDirect3DVertexBuffer9* quad = nullptr;
  ShadowVolume volumes[kStencilShadowObjects];
};
StencilState g_stencil;

IDirect3DDevice9* Device() { return g_framework.device; }

// The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127. The negated test also catches
// NaN, whose conversion to an integer would be undefined.
DWORD ShadowByte(float value) {
  if (!(value > 0.0f)) return 0;  // NaN and negatives
  if (value >= 1.0f) return 255;
  return static_cast<DWORD>(value * 255.0f);
}

// Used both to bring the light into model space and to draw the volume. The two must agree, or the
// shadow would point the wrong way.
D3DMATRIX ObjectWorld(const CHARA_OBJECT& object) {
  D3DMATRIX world;
  SetIdentityMatrix(&world);
  if (const CharaTransform* transform = Chara_GetTransform(object.transformIndex)) world = transform->world;
  return world;
}

// The model an object casts with, or null when it casts nothing.
const Model3* Caster(int32_t index) {
  const CHARA_OBJECT* object = Chara_Get(index);
  if (!object || !object->visible) return nullptr;
  const Model3* model = GetModel(object->modelSlot);
  // Only a finished load is read: the loader thread may still be writing any other.
  if (!model || !IsModelActive(model) || !GetModelRuntime(object->modelSlot) || model->shadowType != 4) return nullptr;
  return model;
}

// Reads one element, or a zero value when the index is negative, not below the count or beyond the
// array. A bad index in a model thus gives a corner at the origin and not a stray read.
template <typename Array, typename T = typename Array::value_type>
T Bounded(const Array& values, int32_t count, int32_t index) {
  return index >= 0 && index < count && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : T{};
}

// The triangles of the casting objects, three corners each, never shared.
class CornerCollector {
 public:
  explicit CornerCollector(size_t room) {
    corners_.reserve(room);
    owners_.reserve(room);
  }
  // A face is taken only while its corners stay below the 16-bit limit; once one is refused,
  // every later face of every object is too.
  bool Take() {
    // Six corners are what a four-cornered face adds. With 64992 stored the sum is 64998 and the
    // face is taken; with 64995 it is 65001, and the flag stays set from then on.
    if (full_ || static_cast<int32_t>(corners_.size()) + 6 >= kStencilCornerLimit) full_ = true;
    return !full_;
  }
  // Splits a polygon into triangles around corner 0: four corners give (0, 1, 2) and (0, 2, 3).
  // Fewer than three give nothing. The owner fits in a byte because only objects 0 to 255 cast.
  template <typename Position>
  void Fan(int32_t corners, int32_t owner, Position position) {
    for (int32_t k = 0; k + 2 < corners; ++k)
      for (int32_t i = 0; i < 3; ++i) {
        corners_.push_back(position(i == 0 ? 0 : k + i));
        owners_.push_back(static_cast<uint8_t>(owner));
      }
  }
  const std::vector<D3DVECTOR>& corners() const { return corners_; }
  const std::vector<uint8_t>& owners() const { return owners_; }

 private:
  std::vector<D3DVECTOR> corners_;
  std::vector<uint8_t> owners_;
  bool full_ = false;
};

// Takes the simplified shadow mesh in place of the visible faces. An animated model reads the
// transformed positions, so its shadow follows the current pose.
void CollectShadowMesh(const Model3& model, int32_t owner, CornerCollector* out) {
  const ShadowMesh& mesh = model.shadowMesh;
  const bool animated = model.animated != 0;
  const int32_t faces = std::min(mesh.faceCount, static_cast<int32_t>(mesh.faces.size()));
  for (int32_t f = 0; f < faces && out->Take(); ++f) {
    const ShadowFace& face = mesh.faces[static_cast<size_t>(f)];
    out->Fan(std::min<int32_t>(face.cornerCount, kModelMaxCorners), owner, [&](int32_t c) {
      const int32_t p = face.corners[c].position;
      if (animated) return Bounded(mesh.transformed, mesh.vertexCount, p);
      return Bounded(mesh.vertices, mesh.vertexCount, p).position;
    });
  }
}

void CollectModelFaces(const Model3& model, int32_t owner, CornerCollector* out) {
  const bool animated = model.animated != 0;
  const int32_t faces = std::min(model.faceCount, static_cast<int32_t>(model.faces.size()));
  for (int32_t f = 0; f < faces && out->Take(); ++f) {
    const ModelFace& face = model.faces[static_cast<size_t>(f)];
    out->Fan(FaceCornerCount(face), owner, [&](int32_t c) {
      const int32_t p = face.corners[c].position;
      if (!animated) return Bounded(model.positions, model.positionCount, p);
      // Skinned corners are pulled slightly inwards, off the lit surface.
      const D3DVECTOR s = Bounded(model.skinnedPositions, model.positionCount, p);
      const D3DVECTOR n = Bounded(model.skinnedNormals, model.positionCount, p);
      // With a skinned point (0, 1, 0) and normal (0, 1, 0) the corner becomes (0, 0.99, 0).
      return D3DVECTOR{s.x - 0.01f * n.x, s.y - 0.01f * n.y, s.z - 0.01f * n.z};
    });
  }
}

// Here positions belong to a material, so a face's vertex numbers are looked up in, and bounded
// by, its own material's arrays.
void CollectType3Faces(const Model3& model, int32_t slot, int32_t owner, CornerCollector* out) {
  const Type3Table* table = GetType3Table(slot);
  if (!table) return;
  const bool animated = model.animated != 0;
  for (const Type3Material& material : table->materials) {
    const std::vector<D3DVECTOR>& positions = animated ? material.skinnedPositions : material.positions;
    const int32_t faces = std::min(material.faceCount, static_cast<int32_t>(material.faces.size()));
    for (int32_t f = 0; f < faces && out->Take(); ++f) {
      const FaceRecord& record = material.faces[static_cast<size_t>(f)];
      out->Fan(std::min(record.cornerCount & 0xFF, kModelMaxCorners), owner,
               [&](int32_t c) { return Bounded(positions, material.vertexCount, record.vertex[c]); });
    }
  }
}

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Freeing null does nothing, so a volume that never had an array may be passed. The casts flag and
// the light are left for the caller.
void ReleaseVolume(ShadowVolume* volume) {
  std::free(volume->vertices);
  volume->vertices = nullptr;
  volume->capacity = volume->count = 0;
}

// The two triangles (q1, q2, q3) and (q2, q4, q3) of one extruded edge.
void AppendQuad(ShadowVolume* volume, const D3DVECTOR& q1, const D3DVECTOR& q2, const D3DVECTOR& q3, const D3DVECTOR& q4) {
  // An edge that does not fit is dropped whole. This also covers a volume without an array, whose
  // capacity is 0.
  if (volume->count + 6 > volume->capacity) return;
  D3DVECTOR* out = volume->vertices + volume->count;
  out[0] = q1, out[1] = q2, out[2] = q3, out[3] = q2, out[4] = q4, out[5] = q3;
  volume->count += 6;
}

// The quad made on the engine's current device; one left from an earlier device is let go.
bool EnsureQuad(IDirect3DDevice9* device) {
  if (g_stencil.quad) {
    IDirect3DDevice9* owner = nullptr;
    // GetDevice adds a reference to the device it returns, so the pointer is compared first and
    // then released, match or not.
    const bool current = SUCCEEDED(g_stencil.quad->GetDevice(&owner)) && owner == device;
    if (owner) owner->Release();
    if (current) return true;
    g_stencil.quad->Release();
    g_stencil.quad = nullptr;
  }
  // A managed buffer survives a device reset, so it needs remaking only when the device itself is
  // another one.
  if (FAILED(device->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, kQuadFvf, D3DPOOL_MANAGED,
                                        &g_stencil.quad, nullptr))) {
    g_stencil.quad = nullptr;
    return false;
  }
  FillShadowQuad();
  return true;
}

}  // namespace

// Does not check for room: the caller sizes the array. ShadowVolumeBuild gives it one entry per
// corner, which is three per triangle and the most it can append.
void AppendEdge(ShadowEdge* edges, int32_t* count, uint16_t a, uint16_t b) { edges[(*count)++] = {a, b}; }

// The colour is kept even while there is no quad; EnsureQuad fills a new buffer from the same
// record.
void SetShadowColor(float r, float g, float b, float a) {
  g_engineScene.shadowColor = {r, g, b, a};
  FillShadowQuad();
}

// The window size is written into the vertices, so this must run again when that size changes.
// Without a quad, or when the lock fails, nothing is changed.
void FillShadowQuad() {
  if (!g_stencil.quad) return;
  void* data = nullptr;
  if (FAILED(g_stencil.quad->Lock(0, 0, &data, 0)) || !data) return;
  const D3DCOLORVALUE& c = g_engineScene.shadowColor;
  // Packed as alpha, red, green, blue from the top byte down: black at alpha 0.5 gives 0x7F000000.
  const DWORD colour = ShadowByte(c.a) << 24 | ShadowByte(c.r) << 16 | ShadowByte(c.g) << 8 | ShadowByte(c.b);
  const float w = static_cast<float>(GetWindowWidth()), h = static_cast<float>(GetWindowHeight());
  // Strip order is bottom left, top left, bottom right, top right. The first triangle runs
  // clockwise on screen, so it passes the counter-clockwise culling that StencilShadowPasses
  // leaves set.
  const QuadVertex quad[4] = {{0, h, 0, 1, colour}, {0, 0, 0, 1, colour}, {w, h, 0, 1, colour}, {w, 0, 0, 1, colour}};
  std::copy(quad, quad + 4, static_cast<QuadVertex*>(data));
  g_stencil.quad->Unlock();
}

// The order matters: the passes draw the volumes just built, and the quad reads the counts those
// passes leave in the stencil buffer.
void DrawStencilShadows() {
  IDirect3DDevice9* device = Device();
  if (!device || g_engineMain.caps.skinningLevel <= 0 || !g_capacity.stencilWish) return;
  if (!EnsureQuad(device)) return;  // tried again next frame
  ShadowVolumeBuild();
  StencilShadowPasses();
  DrawShadowQuad();
}

// Works in two rounds over the objects. The first marks the casters and estimates the corners; the
// second collects triangles, after which each array can be sized from its owner's real triangle
// count and filled edge by edge.
void ShadowVolumeBuild() {
  const D3DVECTOR light{g_sceneLight.x, g_sceneLight.y, g_sceneLight.z};
  const int32_t objects = std::min(Chara_Count(), kStencilShadowObjects);
  int64_t total = 0;
  // All volumes are reset, not just those of present objects, so an object that has gone or
  // stopped casting leaves no shadow behind.
  for (ShadowVolume& volume : g_stencil.volumes) {
    volume.casts = false;
    volume.count = 0;
  }
  for (int32_t i = 0; i < objects; ++i) {
    const Model3* model = Caster(i);
    if (!model) continue;
    g_stencil.volumes[i].casts = true;
    // Six corners per face allow for two triangles. This only sizes the reservation, and the
    // 64-bit sum keeps large models from overflowing it.
    total += 6 * static_cast<int64_t>(model->shadowMesh.present == 1 ? model->shadowMesh.faceCount : model->faceCount);
  }
  // Old arrays stay allocated here, but their counts are 0, so nothing is drawn from them.
  if (total <= 0) return;
  // No more corners than the 16-bit limit lets through are ever collected.
  CornerCollector collector(static_cast<size_t>(std::min<int64_t>(total, kStencilCornerLimit)));
  for (int32_t i = 0; i < objects; ++i) {
    if (!g_stencil.volumes[i].casts) continue;
    const CHARA_OBJECT* object = Chara_Get(i);
    const Model3& model = *GetModel(object->modelSlot);
    // A shadow mesh, when present, replaces the model's own faces. A model without one and with a
    // render type other than 0, 2 or 3 adds no triangles.
    if (model.shadowMesh.present == 1) CollectShadowMesh(model, i, &collector);
    else if (model.renderType == 0 || model.renderType == 2) CollectModelFaces(model, i, &collector);
    else if (model.renderType == 3) CollectType3Faces(model, object->modelSlot, i, &collector);
  }
  const std::vector<D3DVECTOR>& corners = collector.corners();
  const std::vector<uint8_t>& owners = collector.owners();
  const int32_t triangles = static_cast<int32_t>(corners.size() / 3);
  int32_t ownTriangles[kStencilShadowObjects] = {};
  // The three corners of a triangle share one owner, so looking at the first is enough.
  for (int32_t t = 0; t < triangles; ++t) ++ownTriangles[owners[static_cast<size_t>(3 * t)]];
  for (int32_t i = 0; i < objects; ++i) {
    ShadowVolume& volume = g_stencil.volumes[i];
    if (!volume.casts) continue;
    ReleaseVolume(&volume);
    // Each volume holds its own triangles' edges only: 18 vertices per triangle at most.
    const size_t room = static_cast<size_t>(ownTriangles[i]) * kVerticesPerTriangle;
    if (room > 0) {
      // Two triangles need room for 36 vertices, or 432 bytes at 12 bytes each.
      volume.vertices = static_cast<D3DVECTOR*>(std::malloc(room * sizeof(D3DVECTOR)));
      if (!volume.vertices) {
        volume.casts = false;
        continue;
      }
      volume.capacity = static_cast<int32_t>(room);
    }
    D3DMATRIX inverse;
    const D3DMATRIX world = ObjectWorld(*Chara_Get(i));
    InvertMatrix(&inverse, &world);
    // The corners are in model space, so the light is moved there by the inverse world matrix;
    // comparing the two in different spaces would pick the wrong triangles.
    TransformPoint(&volume.light, light, &inverse);
  }
  // The edges of every triangle facing away from the light by this winding; the edges shared by
  // two such triangles run both ways and cancel in the stencil count.
  std::vector<ShadowEdge> edges(corners.size());
  int32_t edgeCount = 0;
  for (int32_t t = 0; t < triangles; ++t) {
    const ShadowVolume& volume = g_stencil.volumes[owners[static_cast<size_t>(3 * t)]];
    if (!volume.casts) continue;
    const D3DVECTOR& p0 = corners[static_cast<size_t>(3 * t)];
    const D3DVECTOR& p1 = corners[static_cast<size_t>(3 * t + 1)];
    const D3DVECTOR& p2 = corners[static_cast<size_t>(3 * t + 2)];
    const D3DVECTOR a = Sub(p2, p1), b = Sub(p1, p0);
    const D3DVECTOR n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    // The light position serves as a direction from the model's origin. For corners (0,0,0),
    // (1,0,0), (0,1,0) the normal is (0,0,-1): a light at (0,0,5) gives -5 and the triangle is
    // skipped, one at (0,0,-5) gives 5 and it is kept.
    if (n.x * volume.light.x + n.y * volume.light.y + n.z * volume.light.z < 0.0f) continue;
    const auto i0 = static_cast<uint16_t>(3 * t), i1 = static_cast<uint16_t>(3 * t + 1), i2 = static_cast<uint16_t>(3 * t + 2);
    AppendEdge(edges.data(), &edgeCount, i0, i1);
    AppendEdge(edges.data(), &edgeCount, i1, i2);
    AppendEdge(edges.data(), &edgeCount, i2, i0);
  }
  for (int32_t e = 0; e < edgeCount; ++e) {
    const ShadowEdge& edge = edges[static_cast<size_t>(e)];
    // Corners are not shared between triangles, so the owner of either end names the volume of the
    // whole edge.
    ShadowVolume& volume = g_stencil.volumes[owners[edge.a]];
    const D3DVECTOR& l = volume.light;
    const D3DVECTOR q1 = corners[edge.a], q2 = corners[edge.b];
    // Pushes the edge away from the light by ten times the light vector: with the light at (0, 5,
    // 0), corner (1, 0, 0) goes to (1, -50, 0). The volume's length therefore grows with the
    // light's distance.
    const D3DVECTOR q3{q1.x - 10 * l.x, q1.y - 10 * l.y, q1.z - 10 * l.z};
    const D3DVECTOR q4{q2.x - 10 * l.x, q2.y - 10 * l.y, q2.z - 10 * l.z};
    AppendQuad(&volume, q1, q2, q3, q4);
  }
}

// Counts on top of whatever the stencil buffer holds on entry. A volume pixel changes the count
// only where it passes the depth test, since a depth failure keeps the old value.
void StencilShadowPasses(void (*drawVolumes)()) {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILREF, 1);
  device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Zero times the source plus one times the destination leaves the picture as it is, so the
  // volumes touch only the stencil. Depth writes are off so that they do not hide one another.
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // This draw uses the cull mode in force on entry, which has to be counter-clockwise for it to
  // count the front faces.
  drawVolumes();
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
  drawVolumes();
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void DrawShadowVolumes() {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  device->SetFVF(D3DFVF_XYZ);
  for (int32_t i = 0; i < kStencilShadowObjects; ++i) {
    const ShadowVolume& volume = g_stencil.volumes[i];
    const CHARA_OBJECT* object = Chara_Get(i);
    if (volume.count <= 0 || !object) continue;
    const D3DMATRIX world = ObjectWorld(*object);
    device->SetTransform(D3DTS_WORLD, &world);
    // The vertices are read straight from the volume's array. The call leaves stream 0 unset,
    // which is why DrawShadowQuad binds its own stream.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(volume.count / 3), volume.vertices, sizeof(D3DVECTOR));
  }
}

void DrawShadowQuad() {
  IDirect3DDevice9* device = Device();
  if (!device || !g_stencil.quad) return;
  // The quad is modulated by stage 0: a texture left there by an earlier pass would tint it.
  device->SetTexture(0, nullptr);
  // The stencil alone decides which pixels are darkened; with the depth test on, the scene's depth
  // values would have a say as well.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetRenderState(D3DRS_STENCILREF, 1);
  // Direct3D compares the reference with the stored value, so 1 <= count passes: 0 is left alone,
  // while 1 and 3 are darkened once each.
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  device->SetFVF(kQuadFvf);
  device->SetStreamSource(0, g_stencil.quad, 0, sizeof(QuadVertex));
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// The pointer belongs to the volume and is good only until the next build or release, which may
// free the array.
const D3DVECTOR* GetShadowVolume(int32_t object, int32_t* count) {
  const bool inside = object >= 0 && object < kStencilShadowObjects;
  *count = inside ? g_stencil.volumes[object].count : 0;
  return inside && *count > 0 ? g_stencil.volumes[object].vertices : nullptr;
}

// Adds up capacities, not counts, so arrays kept from an earlier build are included even when
// nothing is drawn from them.
size_t GetShadowVolumeStorage() {
  size_t bytes = 0;
  for (const ShadowVolume& volume : g_stencil.volumes) bytes += static_cast<size_t>(volume.capacity) * sizeof(D3DVECTOR);
  return bytes;
}

IDirect3DVertexBuffer9* GetShadowQuad() { return g_stencil.quad; }

// Leaves the state empty but usable: a later DrawStencilShadows makes the quad and the arrays
// again.
void ReleaseStencilShadows() {
  for (ShadowVolume& volume : g_stencil.volumes) {
    ReleaseVolume(&volume);
    volume.casts = false;
  }
  if (g_stencil.quad) g_stencil.quad->Release();
  g_stencil.quad = nullptr;
}
