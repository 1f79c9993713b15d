/*
 * Draws the scene through Direct3D's fixed-function pipeline. SetDefaultRenderStates lays down the
 * states that the passes build on; each pass then sets world transforms and draws, and returns
 * early when there is no device. The list pass sends its entries through DrawSubset, compound
 * objects go part by part through DrawObjectPart, and the two shadow passes pick objects by their
 * model's shadowType. Device states carry over from one pass to the next, so what a pass leaves
 * behind matters to whatever is drawn after it.
 */
#include "render/fixed_passes.h"

#include <cmath>
#include <cstdio>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/compound_object.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_math.h"
#include "render/draw_lists.h"
#include "render/immediate_draw.h"
#include "render/mesh_draw.h"
#include "render/mesh_scratch.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/texture_loader.h"

void SetDefaultRenderStates() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // The comparison is set here, while ApplyMaterialAlphaTest changes just the enable switch and
  // the reference, so its test relies on this function: a pixel passes when its alpha is at least
  // the reference.
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  device->SetRenderState(D3DRS_ALPHAREF, 1);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

namespace {

IDirect3DTexture9* g_blobTexture = nullptr;

bool ValidMaterial(const Model3* model, int32_t material) {
  return model && material >= 0 && material < model->materialCount &&
         static_cast<size_t>(material) < model->materials.size();
}

// The billboard's world matrix: it faces from the camera target towards the eye and stands at the
// object's place; the object's own rotation and scale are not used.
D3DMATRIX BillboardMatrix(const D3DMATRIX& objectWorld) {
  const D3DVECTOR& e = g_engineScene.cameraEye;
  const D3DVECTOR& t = g_engineScene.cameraTarget;
  const D3DVECTOR& u = g_engineScene.cameraUp;
  D3DXVECTOR3 from(t.x, t.y, t.z), to(e.x, e.y, e.z), up(u.x, u.y, u.z);
  D3DXMATRIX look;
  // Looking from the target to the eye makes the view's +Z axis point at the eye. With the eye at
  // (0, 0, -10) and the target at the origin, the inverse turns local +Z into world (0, 0, -1).
  D3DXMatrixLookAtLH(&look, &from, &to, &up);
  D3DMATRIX inverse;
  InvertMatrix(&inverse, &look);
  // The inverse carries the camera target as its translation, so these three are replaced by the
  // object's own.
  inverse._41 = objectWorld._41;
  inverse._42 = objectWorld._42;
  inverse._43 = objectWorld._43;
  return inverse;
}

void DrawList(const std::vector<DrawEntry>& list, int32_t count) {
  IDirect3DDevice9* device = g_framework.device;
  for (int32_t i = 0; i < count; ++i) {
    const DrawEntry entry = list[static_cast<size_t>(i)];
    const Model3* model = GetModel(entry.modelSlot);
    // An entry with a negative object index sets no transform and is drawn under the one the
    // device already holds. An object without a transform gets the identity matrix.
    if (entry.object >= 0) {
      const CharaTransform* transform = Chara_GetTransform(entry.object);
      D3DMATRIX world;
      SetIdentityMatrix(&world);
      if (transform) world = transform->world;
      if (model && model->billboard) world = BillboardMatrix(world);
      device->SetTransform(D3DTS_WORLD, &world);
    }
    DrawSubset(entry);
  }
}

}  // namespace

void ApplyMaterialAlphaTest(const Model3* model, int32_t material) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || !ValidMaterial(model, material)) return;
  const ModelMaterial& m = model->materials[static_cast<size_t>(material)];
  if (m.alphaTest) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Narrowing to 16 bits first keeps a negative reference from filling the whole DWORD: -1 gives
    // 65535 and not 0xFFFFFFFF.
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(static_cast<uint16_t>(m.alphaReference)));
  } else {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

// Undoes ApplyMaterialAlphaTest after the draw. The enable switch is put back but the reference is
// not; the next material with an alpha test sets its own.
void ResetMaterialAlphaTest(const Model3* model, int32_t material) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || !ValidMaterial(model, material)) return;
  if (model->materials[static_cast<size_t>(material)].alphaTest) device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

IDirect3DTexture9* GetBlobShadowTexture() { return g_blobTexture; }

void SetBlobShadowTexture(IDirect3DTexture9* texture) {
  // AddRef comes before Release so that handing in the texture already held cannot drop its last
  // reference in between.
  if (texture) texture->AddRef();
  if (g_blobTexture) g_blobTexture->Release();
  g_blobTexture = texture;
}

void DrawCompoundObjects() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  if (g_engineMain.displayLayoutIndex >= 15 && g_engineMain.displayLayoutIndex <= 19) return;
  for (int32_t s = 0; s < kCompoundSlots; ++s) {
    const CompoundObject* object = GetCompoundObject(s);
    const CompoundObjectMatrices* matrices = GetCompoundMatrices(s);
    if (!IsCompoundObjectInUse(s) || !matrices) continue;
    D3DMATRIX root;
    ComposeWorldMatrix(&root, object->position, object->rotation, object->scale);
    const int32_t parts = object->partCount < kCompoundMaxParts ? object->partCount : kCompoundMaxParts;
    // Part 0 is the object itself and has no model to draw.
    for (int32_t k = 1; k < parts; ++k) {
      if (g_compound.partFlags[s][k] != 1) continue;
      Model3* model = GetModel(g_compound.partModelSlots[s][k]);
      if (!IsModelActive(model)) continue;
      D3DMATRIX world = matrices->animated[k];
      // With displayLayout zero the part's matrix is combined with the object's position, rotation
      // and scale; otherwise the animated matrix alone is the world matrix and root has no effect.
      if (!g_engineMain.displayLayout) MultiplyMatrix(&world, world, root);
      device->SetTransform(D3DTS_WORLD, &world);
      device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
      SetLighting(1);
      DrawObjectPart(s, k, model);
    }
  }
}

void DrawListsFixed() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || GetModelCount() == 0) return;
  DrawList(g_renderer.opaque, g_renderer.opaqueCount);
  // Transparent entries blend with what is already in the target, so the opaque ones have to be
  // drawn first.
  DrawList(g_renderer.transparent, g_renderer.transparentCount);
  // Whatever the subset draws did to depth writing, the next pass starts with it on.
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void DrawBlobShadows() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || GetModelCount() == 0) return;
  if (!g_blobTexture) {
    // The image loader keys opaque black to transparent, as the blob texture wants; a failed load
    // is tried again next frame.
    char path[600];
    std::snprintf(path, sizeof path, "%s\\System\\shadow2d.png", g_engineMain.dataFolder);
    ImageInfo info{};
    LoadTexture(&g_blobTexture, path, &info);
  }
  for (int32_t i = 0; i < Chara_Count(); ++i) {
    const QZ_Lib::CHARA_OBJECT* object = Chara_Get(i);
    if (!object) continue;
    const Model3* model = GetModel(object->modelSlot);
    if (!model || (model->shadowType != 1 && model->shadowType != 11)) continue;
    // Half the quad's side: a shadowSize of 2 gives h = 10, a quad 20 units wide before the
    // object's own scale.
    const float h = 5.0f * model->shadowSize;
    // The small lift per object index keeps overlapping shadows of equal height from fighting over
    // depth: object 3 at shadowHeight 0.5 is drawn at 0.503.
    const float y = static_cast<float>(i) * 0.001f + model->shadowHeight;
    device->SetTexture(0, g_blobTexture);
    const CharaTransform* transform = Chara_GetTransform(object->transformIndex);
    D3DMATRIX world;
    SetIdentityMatrix(&world);
    if (transform) world = transform->world;
    device->SetTransform(D3DTS_WORLD, &world);
    // The quad lies flat in the object's own space, so it moves and turns with the object. White
    // opaque vertices are neutral in the MODULATE stage that SetDefaultRenderStates sets.
    DrawQuad3D({-h, y, h, 0, 1, 0, 255, 255, 255, 255, 0, 0}, {h, y, h, 0, 1, 0, 255, 255, 255, 255, 1, 0},
               {h, y, -h, 0, 1, 0, 255, 255, 255, 255, 1, 1}, {-h, y, -h, 0, 1, 0, 255, 255, 255, 255, 0, 1});
  }
}

namespace {

// One object's planar shadow: every face's fan triangles flattened by the shadow matrix onto the
// model's shadow height, opaque black, drawn from MeshScratch in as many batches as it needs.
void DrawPlanarShadow(Model3& model, const D3DMATRIX& shadow) {
  IDirect3DDevice9* device = g_framework.device;
  bool started = false;
  ScratchBatch batch([&](const ScratchVertex* v, int32_t count) {
    if (!started) device->SetFVF(kScratchVertexFvf);
    started = true;
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), v, sizeof(ScratchVertex));
  });
  auto add = [&](D3DVECTOR position, float u, float v) {
    D3DVECTOR p;
    TransformPoint(&p, position, &shadow);
    // Only x and z come from the projected point; y is forced to shadowHeight, which is a height
    // in the model's own space because the device applies the world matrix afterwards.
    batch.Add({p.x, model.shadowHeight, p.z, 0, -1, 0, 0xFF000000u, 0u, u, v});
  };
  const bool animated = model.animated != 0;
  // A shadow mesh, when present, stands in for the model's own faces. Both branches take the posed
  // positions when the model is animated.
  if (model.shadowMesh.present == 1) {
    const ShadowMesh& mesh = model.shadowMesh;
    const int32_t faces = mesh.faceCount < static_cast<int32_t>(mesh.faces.size()) ? mesh.faceCount
                                                                                    : static_cast<int32_t>(mesh.faces.size());
    for (int32_t f = 0; f < faces; ++f) {
      const ShadowFace& face = mesh.faces[static_cast<size_t>(f)];
      const int32_t c = face.cornerCount > kModelMaxCorners ? kModelMaxCorners : face.cornerCount;
      // A face of c corners makes c - 2 triangles: four corners give k = 0 and 1, so six vertices.
      // Fewer than three give none.
      for (int32_t k = 0; k + 2 < c; ++k)
        for (int32_t i = 0; i < 3; ++i) {
          const int32_t p = face.corners[FanCorner(k, i)].position;
          // An index out of range leaves the corner at the origin and it is still added, so the
          // vertices stay in groups of three for the triangle list.
          D3DVECTOR position{0, 0, 0};
          if (p >= 0 && p < mesh.vertexCount) {
            if (animated && static_cast<size_t>(p) < mesh.transformed.size()) position = mesh.transformed[static_cast<size_t>(p)];
            else if (static_cast<size_t>(p) < mesh.vertices.size()) position = mesh.vertices[static_cast<size_t>(p)].position;
          }
          add(position, 0, 0);
        }
    }
  } else {
    const int32_t faces = model.faceCount < static_cast<int32_t>(model.faces.size()) ? model.faceCount
                                                                                     : static_cast<int32_t>(model.faces.size());
    const ZeroedArray<D3DVECTOR>& positions = animated ? model.skinnedPositions : model.positions;
    for (int32_t f = 0; f < faces; ++f) {
      const ModelFace& face = model.faces[static_cast<size_t>(f)];
      for (int32_t k = 0; k < FanTriangleCount(face); ++k)
        for (int32_t i = 0; i < 3; ++i) {
          const ModelCorner& corner = face.corners[FanCorner(k, i)];
          D3DVECTOR position{0, 0, 0};
          if (corner.position >= 0 && corner.position < model.positionCount &&
              static_cast<size_t>(corner.position) < positions.size())
            position = positions[static_cast<size_t>(corner.position)];
          ModelUv uv{0, 0};
          if (corner.uv >= 0 && corner.uv < model.uvCount && static_cast<size_t>(corner.uv) < model.uvs.size())
            uv = model.uvs[static_cast<size_t>(corner.uv)];
          add(position, uv.u, uv.v);
        }
    }
  }
  batch.Finish();
  g_renderer.facesDrawn += batch.Triangles();
}

}  // namespace

void DrawPlanarShadows() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || GetModelCount() == 0) return;
  for (int32_t i = 0; i < Chara_Count(); ++i) {
    const QZ_Lib::CHARA_OBJECT* object = Chara_Get(i);
    if (!object) continue;
    Model3* model = GetModel(object->modelSlot);
    if (!model || (model->shadowType != 3 && model->shadowType != 21)) continue;
    // Set afresh for each object: the turn below is written back into the same field, so without
    // this start value a type 21 model would tilt further with every call.
    model->shadowDirection = {0, 1, 0};
    // Type 21 tilts the upright direction by the object's x rotation alone. After a quarter turn
    // its y is close to zero and the test below skips the shadow.
    if (model->shadowType == 21) {
      D3DMATRIX turn;
      ComposeWorldMatrix(&turn, {0, 0, 0}, {object->rotation.x, 0, 0}, {1, 1, 1});
      TransformPoint(&model->shadowDirection, model->shadowDirection, &turn);
    }
    // The shadow matrix divides by the direction's height: a direction in the ground plane has no shadow.
    if (!(std::fabs(model->shadowDirection.y) > 1e-6f)) continue;
    D3DMATRIX shadow;
    MakeShadowMatrix(&shadow, model->shadowDirection.x, model->shadowDirection.y, model->shadowDirection.z);
    const CharaTransform* transform = Chara_GetTransform(object->transformIndex);
    D3DMATRIX world;
    SetIdentityMatrix(&world);
    if (transform) world = transform->world;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetLighting(0);
    device->SetTexture(0, nullptr);
    DrawPlanarShadow(*model, shadow);
  }
  // After a shadow has been drawn, lighting stays off and the world transform stays that of the
  // last one, so a later pass has to set its own.
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}
