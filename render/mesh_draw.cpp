/*
 * Draws one material of a model according to its render type, from triangles built in memory or
 * from tables and buffers kept per slot. DrawSubset may first pose the model again, then checks
 * it, sets the common states through ApplyModelStates, branches on the type and finally resets
 * fill, blend and texture. The fixed types go through DrawMaterialFixedBody, which filters by
 * pass, binds the texture, calls DrawFromTables and then adds points and lines. Device states and
 * the face counter in g_renderer are shared by these steps, so their order matters.
 */
#include "render/mesh_draw.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/bone_pose.h"
#include "model/chara_object.h"
#include "model/cpu_skinning.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/motion.h"
#include "platform/d3d/d3d9.h"
#include "render/bump_mapping.h"
#include "render/fixed_passes.h"
#include "render/gpu_skinning.h"
#include "render/immediate_draw.h"
#include "render/mesh_scratch.h"
#include "render/picture_store.h"
#include "render/pn_triangles.h"
#include "render/scene_light.h"
#include "render/shader_path.h"

namespace {

constexpr int32_t kOutlineObject = 1020;  // the object drawn pushed out along its normals

IDirect3DDevice9* Device() { return g_framework.device; }

// Checks the index against both the declared count and the entries really held, since the two may
// differ; null when it fails either.
template <typename Array, typename T = typename Array::value_type>
const T* At(const Array& values, int32_t count, int32_t index) {
  if (index < 0 || index >= count || static_cast<size_t>(index) >= values.size()) return nullptr;
  return &values[static_cast<size_t>(index)];
}
// A missing entry reads as the zero vector, so a corner with a bad position index lands on the
// model's origin instead of stopping the draw.
D3DVECTOR Vec(const D3DVECTOR* v) { return v ? *v : D3DVECTOR{0, 0, 0}; }

// The smaller of the declared and the held number of faces, and never negative: 10 declared with 8
// held gives 8, and -1 gives 0.
int32_t FaceCount(const Model3& m) {
  const int32_t n = m.faceCount < static_cast<int32_t>(m.faces.size()) ? m.faceCount : static_cast<int32_t>(m.faces.size());
  return n > 0 ? n : 0;
}
bool HasMaterial(const Model3& m, int32_t material) {
  return material >= 0 && material < m.materialCount && static_cast<size_t>(material) < m.materials.size();
}

// Reads the mesh of the drawn model: skinned arrays only when animated (never for a linked copy).
struct MeshSource {
  const Model3& m;
  bool animated;
  D3DVECTOR Position(const ModelCorner& c) const {
    return Vec(animated ? At(m.skinnedPositions, m.positionCount, c.position) : At(m.positions, m.positionCount, c.position));
  }
  ModelUv Uv(const ModelCorner& c) const {
    const ModelUv* uv = At(m.uvs, m.uvCount, c.uv);
    return uv ? *uv : ModelUv{0, 0};
  }
};

// Keeps the low 8 bits of each component, so 256 wraps to 0; alpha is full.
uint32_t Specular(const ModelMaterial& material) {
  return 0xFF000000u | (static_cast<uint32_t>(material.specularColour[0]) & 0xFF) << 16 |
         (static_cast<uint32_t>(material.specularColour[1]) & 0xFF) << 8 |
         (static_cast<uint32_t>(material.specularColour[2]) & 0xFF);
}

// An array of the model and how many of its entries may be named: a missing entry reads as none.
template <typename T>
struct Table {
  // Borrowed from the model's array, so that array must not be resized or freed while the table is
  // in use.
  const T* values;
  int32_t count;
  template <typename Array>
  Table(const Array& v, int32_t n)
      : values(v.data()), count(n < static_cast<int32_t>(v.size()) ? (n > 0 ? n : 0) : static_cast<int32_t>(v.size())) {}
  const T* At(int32_t index) const { return index >= 0 && index < count ? values + index : nullptr; }
};

// Front, mirror and back triangles of every face of the material, into the batch (render types 0 and 8).
void BuildMaterialTriangles(const MeshSource& src, int32_t material, bool outline, ScratchBatch* batch) {
  const Model3& m = src.m;
  const ModelMaterial& mat = m.materials[static_cast<size_t>(material)];
  // Flat fill takes the face's own normal for every front corner, so a front triangle gets one
  // even shade.
  const bool faceNormals = mat.fillMode == kFillFlat;
  const uint32_t specular = Specular(mat);
  // The scroll offset moves only the front and mirror triangles; the back side below uses the
  // plain coordinates.
  const float scrollU = mat.uvScroll == 1 ? static_cast<float>(mat.uvScrollOffset[0]) : 0.0f;
  const float scrollV = mat.uvScroll == 1 ? static_cast<float>(mat.uvScrollOffset[1]) : 0.0f;
  // Without vertex colours every corner of the material has the material's colour.
  const bool perCorner = m.vertexColourFlag == 1;
  // Packed once for all faces; the 0 is a filler that is not read when colours come from the
  // corners.
  const uint32_t materialDiffuse = perCorner ? 0u : PackMeshColour(MeshMaterialColour(m, material));
  const bool boneColours = m.displayMode == kDisplayBoneWeights;
  // In the bone display the front shows one colour for the whole model: red with fewer than two
  // bones, else grey. The back side is coloured by each corner's weight instead.
  const uint32_t boneDiffuse = m.boneCount < 2 ? 0xFFC40000u : 0xFFC4C4C4u;
  // Where positions and normals come from: skinned arrays for an animated model (indexed by position).
  const Table<D3DVECTOR> positions(src.animated ? m.skinnedPositions : m.positions, m.positionCount);
  // Skinned normals are held one per position and looked up by the position index; the rest
  // normals have their own count and index.
  const Table<D3DVECTOR> skinnedNormals(m.skinnedNormals, m.positionCount), normals(m.normals, m.normalCount);
  const Table<ModelUv> uvs(m.uvs, m.uvCount);
  const bool frontFaceNormal = src.animated ? faceNormals : (faceNormals || m.normalCount == 0);
  // Unlike the front, flat fill alone does not bring in the face normal here; only an unskinned
  // model without normals does.
  const bool backFaceNormal = !src.animated && m.normalCount == 0;
  // Room for two triangles, so a face may have at most four corners.
  ScratchVertex front[6];
  for (int32_t f = 0; f < FaceCount(m); ++f) {
    const ModelFace& face = m.faces[f];
    if (face.material != material) continue;
    const int32_t c = FaceCornerCount(face);
    if (c < 3) continue;
    int32_t n = 0;
    // A face of c corners gives c - 2 triangles: a quad gives two, which makes n = 6.
    for (int32_t k = 0; k < c - 2; ++k)
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t corner = FanCorner(k, i);
        const ModelCorner& mc = face.corners[corner];
        ScratchVertex& v = front[n++];
        const D3DVECTOR p = Vec(positions.At(mc.position));
        const D3DVECTOR nn = frontFaceNormal ? face.normal
                             : src.animated  ? Vec(skinnedNormals.At(mc.position))
                                             : Vec(normals.At(mc.normal));
        const uint32_t diffuse = boneColours ? boneDiffuse
                                 : perCorner ? PackMeshColour(MeshCornerColour(m, face, corner))
                                             : materialDiffuse;
        const ModelUv* uv = uvs.At(mc.uv);
        v = {p.x, p.y, p.z, nn.x, nn.y, nn.z, diffuse, specular, (uv ? uv->u : 0.0f) + scrollU,
             (uv ? uv->v : 0.0f) + scrollV};
        // The outline copy is pushed 0.1 units along the normal used for the corner, and its
        // colour replaces whatever was chosen above. Mirror copies inherit both, as they are made
        // from front[]; the back side does not.
        if (outline) {
          v.x += 0.1f * nn.x;
          v.y += 0.1f * nn.y;
          v.z += 0.1f * nn.z;
          v.diffuse = 0x00FF00FFu;
        }
      }
    for (int32_t i = 0; i < n; ++i) batch->Add(front[i]);
    // Negating x turns the winding round, so each triangle's corners are added in the order 2, 1,
    // 0 to restore it. Otherwise culling would drop the mirrored half.
    if (mat.mirror == 1)
      for (int32_t t = 0; t < n; t += 3)
        for (int32_t i = 2; i >= 0; --i) {
          ScratchVertex v = front[t + i];
          v.x = -v.x;
          v.nx = -v.nx;
          batch->Add(v);
        }
    if (mat.doubleSided == 1)
      for (int32_t k = 0; k < c - 2; ++k) {
        // A fan from the last corner, walked backwards, which gives the opposite winding to the
        // front. For a quad the triangles are 3, 2, 1 and 3, 1, 0.
        const int32_t corners[3] = {c - 1, c - 2 - k, c - 3 - k};
        for (int32_t corner : corners) {
          const ModelCorner& mc = face.corners[corner];
          const D3DVECTOR p = Vec(positions.At(mc.position));
          const D3DVECTOR nn = src.animated     ? Vec(skinnedNormals.At(mc.position))
                               : backFaceNormal ? face.normal
                                                : Vec(normals.At(mc.normal));
          uint32_t diffuse;
          if (boneColours) {
            // Red marks a corner whose first bone is 0 or that has no weight entry; others are
            // white.
            const SkinWeight* s = At(m.skin, m.positionCount, mc.position);
            diffuse = (!s || s->bone0 == 0) ? 0xFFFF0000u : 0xFFFFFFFFu;
          } else {
            diffuse = perCorner ? PackMeshColour(MeshCornerColour(m, face, corner)) : materialDiffuse;
          }
          const ModelUv* uv = uvs.At(mc.uv);
          // Normals are negated to face the other way, and specular is 0, so the back side carries
          // no specular colour.
          batch->Add({p.x, p.y, p.z, -nn.x, -nn.y, -nn.z, diffuse, 0u, uv ? uv->u : 0.0f, uv ? uv->v : 0.0f});
        }
      }
  }
}

// Unpacks the colours into floats of 0..255 in the order red, green, blue, alpha: 0x80FF4020
// becomes 255, 64, 32, 128. The alpha of the specular colour is dropped.
PnCorner ToPn(const ScratchVertex& v) {
  PnCorner c{};
  c.position[0] = v.x, c.position[1] = v.y, c.position[2] = v.z;
  c.normal[0] = v.nx, c.normal[1] = v.ny, c.normal[2] = v.nz;
  c.diffuse[0] = static_cast<float>(v.diffuse >> 16 & 0xFF);
  c.diffuse[1] = static_cast<float>(v.diffuse >> 8 & 0xFF);
  c.diffuse[2] = static_cast<float>(v.diffuse & 0xFF);
  c.diffuse[3] = static_cast<float>(v.diffuse >> 24 & 0xFF);
  c.specular[0] = static_cast<float>(v.specular >> 16 & 0xFF);
  c.specular[1] = static_cast<float>(v.specular >> 8 & 0xFF);
  c.specular[2] = static_cast<float>(v.specular & 0xFF);
  c.u = v.u;
  c.v = v.v;
  return c;
}

// Render types 0 and 8: the scratch triangles of the material, drawn batch by batch.
void DrawScratchMaterial(const MeshSource& src, int32_t material, bool outline) {
  IDirect3DDevice9* device = Device();
  const ModelMaterial& mat = src.m.materials[static_cast<size_t>(material)];
  const int32_t fillMode = mat.fillMode;
  const int32_t level = src.m.subdivisionLevel;
  // States are set when the first batch arrives, so a material that yields no triangles leaves the
  // device untouched.
  bool started = false;
  ScratchBatch batch([&](const ScratchVertex* v, int32_t count) {
    if (!started) {
      SetFillMode(fillMode);
      if (fillMode != kFillSolidSmooth) device->SetFVF(kScratchVertexFvf);
      started = true;
    }
    if (fillMode == kFillSolidSmooth) {
      // Smooth fill sends each triangle through the subdivision at the model's level instead of
      // drawing the batch directly, which is why no vertex format is set above for it.
      for (int32_t i = 0; i + 2 < count; i += 3) TessellatePnTriangle(ToPn(v[i]), ToPn(v[i + 1]), ToPn(v[i + 2]), level);
    } else {
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), v, sizeof(ScratchVertex));
    }
  });
  BuildMaterialTriangles(src, material, outline, &batch);
  // Must follow the last Add and come before the count is read. That count is the batch's own, so
  // triangles made by subdivision are not added here.
  batch.Finish();
  g_renderer.facesDrawn += batch.Triangles();
}

// The mirror factor is 1 or -1 and multiplies x. The normal can stay zero because points and lines
// are drawn unlit.
Corner3D TailCorner(const Model3& m, const ModelFace& face, int32_t corner, float mirror) {
  const ModelCorner& mc = face.corners[corner];
  const D3DVECTOR p = Vec(m.animated ? At(m.skinnedPositions, m.positionCount, mc.position)
                                     : At(m.positions, m.positionCount, mc.position));
  const ModelColour c = MeshCornerColour(m, face, corner);
  const ModelUv* uv = At(m.uvs, m.uvCount, mc.uv);
  return {mirror * p.x, p.y, p.z, 0, 0, 0, ColourByte(c.r), ColourByte(c.g), ColourByte(c.b), ColourByte(c.a),
          uv ? uv->u : 0.0f, uv ? uv->v : 0.0f};
}

// Faces of one and two corners of the material: points and lines, with their mirror copies.
void DrawPointsAndLines(const Model3& m, int32_t material) {
  const bool mirror = m.materials[static_cast<size_t>(material)].mirror == 1;
  for (int32_t f = 0; f < FaceCount(m); ++f) {
    const ModelFace& face = m.faces[f];
    if (face.material != material) continue;
    const int32_t c = FaceCornerCount(face);
    // With mirroring on, each point or line is drawn and counted twice, the second time with x
    // negated.
    for (int32_t copy = 0; copy < (mirror ? 2 : 1); ++copy) {
      const float sign = copy == 0 ? 1.0f : -1.0f;
      if (c == 1) {
        DrawPoint3D(TailCorner(m, face, 0, sign));
        ++g_renderer.facesDrawn;
      } else if (c == 2) {
        DrawLine3D(TailCorner(m, face, 0, sign), TailCorner(m, face, 1, sign));
        ++g_renderer.facesDrawn;
      }
    }
  }
}

// The render type is passed in apart from the model's own field, so that a caller can draw from
// the buffers of another type. Missing tables or buffers and empty materials draw nothing.
void DrawFromTables(const MaterialDraw& draw, Model3& model, int32_t renderType) {
  IDirect3DDevice9* device = Device();
  const int32_t slot = draw.slot, material = draw.material;
  // A whole-model draw counts only the triangles it builds itself.
  const int32_t counted = draw.wholeModel ? 0 : 1;
  ModelRuntime* runtime = GetModelRuntime(slot);
  const MaterialBuffer* buffer = runtime && static_cast<size_t>(material) < runtime->materialBuffers.size()
                                     ? &runtime->materialBuffers[static_cast<size_t>(material)]
                                     : nullptr;
  // The per-slot tables have a fixed number of materials, which can be less than the model's;
  // materials beyond it are not drawn from them.
  const bool inTables = material < kMeshTableMaterials;
  switch (renderType) {
    case 0:
      DrawScratchMaterial({model, model.animated != 0}, material, draw.outlineType0 == kOutlineObject);
      break;
    case 1: {
      const Type1Table* table = GetType1Table(slot);
      if (!table || !inTables) break;
      const Type1Material& t = table->materials[material];
      if (t.vertexCount <= 0) break;
      // Types 1 to 3 set no vertex format here: they rely on ApplyModelStates having set it for
      // the model's type.
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(t.vertexCount / 3), t.vertices.data(),
                              sizeof(Type1Vertex));
      g_renderer.facesDrawn += counted * (t.vertexCount / 3);
      break;
    }
    case 2:
      if (!buffer || buffer->count <= 0) break;
      // The stream is bound for every draw, since a draw from memory clears stream 0 on the
      // device.
      device->SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(MeshVertex));
      device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(buffer->count / 3));
      g_renderer.facesDrawn += counted * (buffer->count / 3);
      break;
    case 3: {
      const Type3Table* table = GetType3Table(slot);
      // The buffers come from the runtime, but the vertex and triangle counts come from the type-3
      // table, so both must be present.
      if (!buffer || buffer->count <= 0 || !table || !inTables) break;
      const Type3Material& t = table->materials[material];
      device->SetIndices(buffer->indexBuffer);
      device->SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(MeshVertex));
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(t.vertexCount), 0,
                                   static_cast<UINT>(t.triangleCount));
      g_renderer.facesDrawn += counted * t.triangleCount;
      break;
    }
    case 4: {
      if (!buffer || buffer->count <= 0) break;
      const ModelMaterial& mat = model.materials[static_cast<size_t>(material)];
      // Set here because ApplyModelStates sets the format only for types 1 to 3, and a model drawn
      // from these buffers may have another type.
      device->SetFVF(kMeshVertexFvf);
      device->SetIndices(buffer->indexBuffer);
      device->SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(MeshVertex));
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mat.subVertexCount), 0,
                                   static_cast<UINT>(buffer->count / 3));
      break;
    }
    case 8: {
      const Type8Entry* link = GetType8Entry(slot);
      Model3* linked = link ? GetModel(link->linkedSlot) : nullptr;
      // The copy is indexed by material only within its own material count.
      if (!linked || !HasMaterial(*linked, material)) break;
      // Geometry and fill mode come from the linked model in its unskinned form, while texture,
      // alpha test and specular state were set from the drawing model's material.
      DrawScratchMaterial({*linked, false}, material, draw.outlineType8 == kOutlineObject);
      break;
    }
    case 9: {
      const Type9Table* table = GetType9Table(slot);
      if (!table || !inTables) break;
      const Type9Material& t = table->materials[material];
      if (t.faceCount <= 0) break;
      device->SetFVF(kMeshVertexFvf);
      // The vertex range handed over is the table's capacity, not a count of the vertices in use;
      // the indices decide which are drawn.
      device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(t.vertexCapacity),
                                     static_cast<UINT>(t.indexCount / 3), t.indices.data(), D3DFMT_INDEX32,
                                     t.vertices.data(), sizeof(MeshVertex));
      g_renderer.facesDrawn += counted * (t.indexCount / 3);
      break;
    }
    default: break;
  }
}

}  // namespace

// The material index must be valid for the model, as it is used unchecked here; DrawSubset tests
// it with HasMaterial first.
void DrawMaterialFixedBody(const MaterialDraw& draw, Model3& model, int32_t renderType) {
  IDirect3DDevice9* device = Device();
  const int32_t material = draw.material;
  // Leaves before the alpha test is applied, so each apply is matched by the reset at the end.
  if (!MaterialInPass(model, material, g_renderer.pass)) return;
  ApplyMaterialAlphaTest(&model, material);
  const ModelMaterial& mat = model.materials[static_cast<size_t>(material)];
  IDirect3DTexture9* texture = MaterialTexture(model, draw.textures, material);
  // Null is bound as well, so an untextured material does not show the texture of the previous
  // draw.
  device->SetTexture(0, texture);
  if (texture && g_capacity.shaderMode && !draw.wholeModel) SetHlsl3DTexture(texture);
  ApplyToonStage();
  device->SetRenderState(D3DRS_SPECULARENABLE, mat.specular ? TRUE : FALSE);
  DrawFromTables(draw, model, renderType);
  // Comes before the reset, so points and lines share the material's texture and alpha test.
  DrawPointsAndLines(model, material);
  ResetMaterialAlphaTest(&model, material);
}

void DrawSubsetFixedBody(const DrawEntry& entry, Model3& model, int32_t renderType) {
  const MaterialDraw draw{entry.modelSlot, entry.material, entry.object, entry.modelSlot,
                          SlotTextures(model, entry.modelSlot), false};
  DrawMaterialFixedBody(draw, model, renderType);
}

// Multiplies the result of stage 0 by the toon ramp in stage 1. Without the toon flag it returns
// with stage 1 untouched.
void ApplyToonStage() {
  if (!GetToonFlag()) return;
  IDirect3DDevice9* device = Device();
  device->SetTexture(1, g_toonRampPicture.texture);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// Bloom looks at the bloom field alone, whatever the fill mode; a shadow caster needs a fill mode,
// a lit model and its own flag at exactly 1. An unknown pass draws nothing.
bool MaterialInPass(const Model3& model, int32_t material, int32_t pass) {
  const ModelMaterial& m = model.materials[static_cast<size_t>(material)];
  switch (pass) {
    case kPassScene: return m.fillMode != 0;
    case kPassBloom: return m.bloom != 0;
    case kPassShadowMap: return m.fillMode != 0 && model.lightFlag == 1 && m.shadowMap == 1;
    default: return false;
  }
}

// The list points into the runtime's textures and does not own them. Its length is the smaller of
// the declared and held counts: 5 declared with 3 held gives 3, and a negative count gives 0.
TextureList SlotTextures(const Model3& model, int32_t slot) {
  const ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime) return {};
  const int32_t held = static_cast<int32_t>(runtime->textures.size());
  return {runtime->textures.data(), model.textureCount < held ? (model.textureCount > 0 ? model.textureCount : 0) : held};
}

// Returns false and leaves the index untouched when the current motion is out of range or the
// material's track has no keys.
bool CurrentUvKeyTexture(const Model3& model, int32_t material, int32_t* index) {
  const int32_t motion = model.currentMotion;
  if (motion < 0 || motion >= model.motionCount || static_cast<size_t>(motion) >= model.motions.size() || material < 0 ||
      material >= kModelMaxMaterials)
    return false;
  const MaterialUvTrack& track = model.motions[static_cast<size_t>(motion)].uvTracks[material];
  const int32_t keys = track.keyCount < kModelMaxUvKeys ? track.keyCount : kModelMaxUvKeys;
  if (keys <= 0) return false;
  // The key is clamped into the track: with 4 keys, -1 reads key 0 and 9 reads key 3.
  int32_t key = track.currentKey < 0 ? 0 : track.currentKey;
  if (key >= keys) key = keys - 1;
  *index = track.keys[key].texture;
  return true;
}

IDirect3DTexture9* MaterialTexture(const Model3& model, const TextureList& textures, int32_t material) {
  const ModelMaterial& m = model.materials[static_cast<size_t>(material)];
  if (m.textureOn == 0) return nullptr;
  // A key's texture outside the list means no texture; the material's own index 0 means none.
  int32_t index = 0;
  // A track with keys has the last word: if its texture is missing, there is no fall back to the
  // material's own index.
  if (CurrentUvKeyTexture(model, material, &index)) return textures.At(index);
  return m.textureIndex > 0 ? textures.At(m.textureIndex) : nullptr;
}

void DrawBumpGroundStep() {
  if (BumpGroundEffectReloadRequested()) LoadBumpGroundEffect();
  // A call that finds the ground not loaded is spent on loading; drawing starts with a later call.
  if (!IsBumpGroundLoaded()) LoadBumpGround();
  else DrawBumpGround();
}

// A null blendOf leaves blending and depth writes as they are. A display mode not listed leaves
// the fill state alone, and the scratch path of types 0 and 8 sets the material's fill mode after
// this.
void ApplyModelStates(const Model3& model, const ModelMaterial* blendOf) {
  IDirect3DDevice9* device = Device();
  switch (model.displayMode) {
    case kDisplayPoints: device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); break;
    case kDisplayWireframe: device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case kDisplaySolid:
    case kDisplayBoneWeights: device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
    default: break;
  }
  if (blendOf) {
    SetBlendMode(blendOf->blendMode);
    ApplyBlendMode();
    device->SetRenderState(D3DRS_ZWRITEENABLE, blendOf->zWrite ? TRUE : FALSE);
  }
  // Toon drawing turns the device lighting off; otherwise both the engine's switch and the model's
  // flag must be 1.
  const bool lit = !GetToonFlag() && g_engineMain.lightingEnable == 1 && model.lightFlag == 1;
  device->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE);
  const int32_t type = model.renderType;
  if (type == 1 || type == 2 || type == 3) device->SetFVF(kMeshVertexFvf);
}

void DrawSubset(DrawEntry entry) {
  IDirect3DDevice9* device = Device();
  if (!device) return;
  QZ_Lib::CHARA_OBJECT* object = Chara_Get(entry.object);
  Model3* model = GetModel(entry.modelSlot);
  if (object && model && object->ownFrameFlag == 1) {
    // Objects placed by effects pose their model at their own frame at every draw.
    model->currentFrame = object->ownFrame;
    // Advanced after the current frame was taken, so that frame is the one posed. With length 30,
    // frame 29 is posed and the counter goes to 30, then back to 0; without a valid motion the
    // length is 0 and it stays at 0.
    ++object->ownFrame;
    const int32_t length = model->currentMotion >= 0 && static_cast<size_t>(model->currentMotion) < model->motions.size()
                               ? model->motions[static_cast<size_t>(model->currentMotion)].length
                               : 0;
    if (object->ownFrame >= length) object->ownFrame = 0;
    // Each step builds on the one before: the bind pose, then the bones at the current frame, then
    // the vertices skinned by them.
    ComputeBindPose(model, entry.modelSlot);
    ComputeBonePose(model, entry.modelSlot);
    SkinModel(model, entry.modelSlot);
    // The fresh pose lies in the model's skinned arrays, which type 0 reads at every draw, while
    // prebuilt buffers would still show an older one.
    model->renderType = 0;
  }
  // Tested after the posing, so a hidden model's own frame still moves on. The material check also
  // covers the unchecked indexing in the calls below.
  if (!model || !model->visible || model->faceCount == 0 || !HasMaterial(*model, entry.material)) return;
  ApplyModelStates(*model, &model->materials[static_cast<size_t>(entry.material)]);
  // Read only now, so that the switch to type 0 above takes effect in this same draw.
  const int32_t type = model->renderType;
  switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 8: case 9: DrawSubsetFixedBody(entry, *model, type); break;
    case 5: DrawSubsetBoneFx(entry); break;
    case 6: DrawBumpMapModel(entry.object, entry.material); break;  // only loads while slot 3 asks for it
    case 7: DrawBumpGroundStep(); break;
    default: break;
  }
  // Puts back solid fill, blend mode 0 and an empty stage 0, so that a later draw which sets none
  // of these does not inherit this material's.
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  SetBlendMode(0);
  ApplyBlendMode();
  device->SetTexture(0, nullptr);
}
