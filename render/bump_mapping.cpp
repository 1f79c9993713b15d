// Render type 6: a model drawn with its normal map through BumpMap.fx, one material a call.
#include "render/bump_mapping.h"

#include <cmath>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/chara_object.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_effect.h"
#include "render/effect_slots.h"
#include "render/gpu_skinning.h"
#include "render/immediate_draw.h"
#include "render/mesh_draw.h"
#include "render/scene_light.h"

namespace {

// The BumpMap object: the vertex declaration and the effect's handles. The declaration is made once
// (again only for another device) and released at exit.
struct BumpMapObject {
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DDevice9* declarationDevice = nullptr;  // identity only: the device it was made on
  D3DXHANDLE technique = nullptr;
  D3DXHANDLE wvp = nullptr, lightDir = nullptr, eyePos = nullptr, decaleTex = nullptr, normalMap = nullptr;
  bool usable = false;  // the effect in slot 3 has the technique and the declaration exists
  ~BumpMapObject() {
    if (declaration) declaration->Release();
  }
};
BumpMapObject g_bumpMap;

// One material's vertices, sent in batches of at most kBumpBatchVertices (whole triangles).
BumpMapVertex g_bumpVertices[kBumpBatchVertices];

const D3DVERTEXELEMENT9 kBumpMapElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

bool MakeDeclaration(IDirect3DDevice9* device) {
  if (g_bumpMap.declaration && g_bumpMap.declarationDevice == device) return true;
  if (g_bumpMap.declaration) g_bumpMap.declaration->Release();
  g_bumpMap.declaration = nullptr;
  g_bumpMap.declarationDevice = nullptr;
  if (FAILED(device->CreateVertexDeclaration(kBumpMapElements, &g_bumpMap.declaration)) || !g_bumpMap.declaration) {
    g_bumpMap.declaration = nullptr;
    return false;
  }
  g_bumpMap.declarationDevice = device;
  return true;
}

// An array of the model and how many of its entries may be named: a missing entry reads as zero.
template <typename T>
struct Table {
  const ZeroedArray<T>& values;
  int32_t count;
  T At(int32_t index) const {
    return index >= 0 && index < count && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)]
                                                                                       : T{};
  }
};

// Stage 0 as for ordinary materials: none with the texture byte clear, else the keyed texture.
IDirect3DTexture9* ColourTexture(const Model3& model, const TextureList& textures, int32_t material) {
  if (model.materials[static_cast<size_t>(material)].textureOn == 0) return nullptr;
  return KeyedMaterialTexture(model, textures, material);
}

// The light direction in the model's space: the light position taken as a direction (w = 0), by the
// inverse world matrix, normalised; w 0.8.
D3DXVECTOR4 LightInModelSpace(const D3DXMATRIX& world) {
  D3DXMATRIX inverse;
  InvertMatrix(&inverse, &world);
  const D3DXVECTOR4 light(g_sceneLight.x, g_sceneLight.y, g_sceneLight.z, 0);
  D3DXVECTOR4 moved;
  D3DXVec4Transform(&moved, &light, &inverse);
  D3DXVECTOR3 direction(moved.x, moved.y, moved.z);
  D3DXVec3Normalize(&direction, &direction);  // a light at the origin gives the zero vector
  return D3DXVECTOR4(direction.x, direction.y, direction.z, 0.8f);
}

// The material's triangles as bump-map vertices, drawn batch by batch. Returns the vertex count.
int32_t DrawMaterialTriangles(IDirect3DDevice9* device, const Model3& m, int32_t material) {
  const ModelMaterial& mat = m.materials[static_cast<size_t>(material)];
  const bool animated = m.animated != 0;
  const bool faceNormals = mat.fillMode == kFillFlat || (!animated && m.normalCount == 0);
  const Table<D3DVECTOR> positions{animated ? m.skinnedPositions : m.positions, m.positionCount};
  const Table<D3DVECTOR> skinnedNormals{m.skinnedNormals, m.positionCount}, normals{m.normals, m.normalCount};
  const Table<ModelUv> uvs{m.uvs, m.uvCount};
  D3DMATRIX turn;
  MakeRotationYMatrix(&turn, -90);
  int32_t count = 0, total = 0;
  bool started = false;
  auto flush = [&] {
    if (count == 0) return;
    if (!started) {
      SetFillMode(mat.fillMode);
      started = true;
    }
    if (mat.fillMode != kFillSolidSmooth)
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), g_bumpVertices, sizeof(BumpMapVertex));
    total += count;
    count = 0;
  };
  const int32_t faces = m.faceCount < static_cast<int32_t>(m.faces.size()) ? m.faceCount : static_cast<int32_t>(m.faces.size());
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m.faces[static_cast<size_t>(f)];
    if (face.material != material) continue;
    const int32_t c = FaceCornerCount(face);
    if (c < 3) continue;
    D3DVECTOR tangent;
    TransformPoint(&tangent, face.normal, &turn);
    for (int32_t k = 0; k < c - 2; ++k) {
      if (count + 3 > kBumpBatchVertices) flush();
      for (int32_t i = 0; i < 3; ++i) {
        const ModelCorner& mc = face.corners[FanCorner(k, i)];
        const D3DVECTOR p = positions.At(mc.position);
        const D3DVECTOR n = faceNormals ? face.normal : animated ? skinnedNormals.At(mc.position) : normals.At(mc.normal);
        const ModelUv uv = uvs.At(mc.uv);
        g_bumpVertices[count++] = {p.x, p.y, p.z, n.x, n.y, n.z, tangent.x, tangent.y, tangent.z, uv.u, uv.v};
      }
    }
  }
  flush();
  return total;
}

void DrawBumpMaterial(Model3& model, int32_t slot, int32_t material, int32_t object) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || material < 0 || material >= model.materialCount || static_cast<size_t>(material) >= model.materials.size())
    return;
  if (BumpMapEffectReloadRequested()) {
    InitBumpMapEffect();
    return;
  }
  ID3DXEffect* effect = EffectInSlot(kEffectBumpMap);
  if (!effect || !g_bumpMap.usable) {
    // Without BumpMap.fx the model keeps its colour textures on the fixed path.
    DrawSubsetFixedBody(DrawEntry{object, slot, material, 0, 0, 0, 0}, model, 0);
    return;
  }
  const ModelMaterial& mat = model.materials[static_cast<size_t>(material)];
  if (mat.fillMode == 0) return;
  D3DXMATRIX world, wvp;
  DeviceWorldViewProjection(device, &world, &wvp);
  effect->SetTechnique(g_bumpMap.technique);
  if (FAILED(effect->Begin(nullptr, 0))) return;
  effect->Pass(0);
  // Values set inside the pass reach the draw below: the effect commits them by itself.
  if (g_bumpMap.wvp) effect->SetMatrix(g_bumpMap.wvp, &wvp);
  const D3DXVECTOR4 lightDir = LightInModelSpace(world);
  if (g_bumpMap.lightDir) effect->SetVector(g_bumpMap.lightDir, &lightDir);
  const D3DVECTOR& eye = g_engineScene.cameraEye;
  const D3DXVECTOR4 eyePos(eye.x, eye.y, eye.z, 0);
  if (g_bumpMap.eyePos) effect->SetVector(g_bumpMap.eyePos, &eyePos);
  device->SetVertexDeclaration(g_bumpMap.declaration);
  // The colour texture reaches the effect through device stage 0 ("DecaleTex" is left to its sampler).
  const TextureList textures = SlotTextures(model, slot);
  device->SetTexture(0, ColourTexture(model, textures, material));
  // The normal map by its index: 0 and indices outside the model's textures give none.
  if (g_bumpMap.normalMap)
    effect->SetTexture(g_bumpMap.normalMap, mat.normalMapTexture >= 1 ? textures.At(mat.normalMapTexture) : nullptr);
  DrawMaterialTriangles(device, model, material);
  effect->End();
}

}  // namespace

bool BumpMapEffectReloadRequested() { return g_effectSlots[kEffectBumpMap].reload != 0; }

void InitBumpMapEffect() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || !BumpMapEffectReloadRequested()) return;
  g_bumpMap.usable = false;
  g_bumpMap.technique = g_bumpMap.wvp = g_bumpMap.lightDir = g_bumpMap.eyePos = nullptr;
  g_bumpMap.decaleTex = g_bumpMap.normalMap = nullptr;
  const EffectLoadLog log{"*** ERROR *** BumpMap.fx", "*** ERROR *** BumpMap.fxo", true};
  ID3DXEffect* effect = LoadEffectSlot(kEffectBumpMap, log);  // clears the reload byte
  if (!effect) {
    Log("BumpMap.fx: no effect; bump-mapped models are drawn without their normal maps");
    return;
  }
  if (!MakeDeclaration(device)) {
    Log("BumpMap.fx: the bump-map vertex declaration could not be made; bump-mapped models are drawn without their normal maps");
    return;
  }
  g_bumpMap.technique = effect->GetTechniqueByName("BumpMapDraw");
  if (!g_bumpMap.technique) {
    Log("BumpMap.fx: no technique BumpMapDraw; bump-mapped models are drawn without their normal maps");
    return;
  }
  g_bumpMap.wvp = effect->GetParameterByName(nullptr, "mWVP");
  g_bumpMap.lightDir = effect->GetParameterByName(nullptr, "vLightDir");
  g_bumpMap.eyePos = effect->GetParameterByName(nullptr, "vEyePos");
  g_bumpMap.decaleTex = effect->GetParameterByName(nullptr, "DecaleTex");
  g_bumpMap.normalMap = effect->GetParameterByName(nullptr, "NormalMap");
  g_bumpMap.usable = true;
}

void DrawBumpMapModel(int32_t object, int32_t material) {
  const CHARA_OBJECT* o = Chara_Get(object);
  Model3* model = o ? GetModel(o->modelSlot) : nullptr;
  if (model) DrawBumpMaterial(*model, o->modelSlot, material, object);
}

void DrawBumpMapMaterial(Model3& model, int32_t slot, int32_t material) { DrawBumpMaterial(model, slot, material, -1); }
