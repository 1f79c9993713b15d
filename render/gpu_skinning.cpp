/*
 * Draws skinned models through Bone.fx, either one draw-list entry at a time or a whole model at
 * once. Both routes get the effect from BoneFxFor, which also makes the slot's buffers match the
 * way of skinning, then upload a bone palette, draw, and end by resetting the device states. When
 * the effect cannot be used, the entry route draws through the fixed pipeline itself, while the
 * whole-model route reports false to its caller. The palette and the matrices have to be in place
 * before the first draw.
 */
#include "render/gpu_skinning.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/bone_pose.h"
#include "model/cpu_skinning.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_effect.h"
#include "render/effect_slots.h"
#include "render/fixed_passes.h"
#include "render/mesh_draw.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "render/scene_light.h"

namespace {

float g_boneTime = 0;  // +0.01 per type-5 material drawn through Bone.fx by DrawSubset
float g_partBoneTime = 0;  // +0.01 per whole-model draw that reaches its type-5 branch

// Buffers built for the other way of skinning are built again now, so the model is drawn this frame.
void RebuildType5(Model3* model, int32_t slot) {
  model->rebuildRequest = 1;
  BuildRenderResources(model, slot);
  // Looked up after the build, so that type5OnProcessor is read as the build left it; on the
  // processor path the model must be skinned before this frame's draw.
  const ModelRuntime* runtime = GetModelRuntime(slot);
  if (runtime && runtime->type5OnProcessor && model->animated) SkinModel(model, slot);
}

// Bone.fx for the model, or null when it cannot skin it (more bones than the palette holds, or the
// effect failed); the slot's buffers are rebuilt when they were built for the other way.
ID3DXEffect* BoneFxFor(Model3* model, int32_t slot, ModelRuntime& runtime, const EffectLoadLog& log) {
  ID3DXEffect* effect = nullptr;
  if (model->boneCount <= kBonePaletteSize) effect = LoadEffectSlot(kEffectBone, log);
  // The buffers are right when exactly one of the two holds: an effect, or type5OnProcessor set.
  // Equal sides mean a mismatch, for instance an effect with the flag at 1, or no effect with it
  // at 0.
  if ((effect != nullptr) == (runtime.type5OnProcessor != 0)) RebuildType5(model, slot);
  return effect;
}

void SetPaletteAndBlending(IDirect3DDevice9* device, ID3DXEffect* effect, const Model3& model, int32_t slot) {
  D3DXMATRIX palette[kBonePaletteSize];
  // BuildBonePalette returns at least 1 and at most kBonePaletteSize, so the array on the stack is
  // large enough and the upload is not empty.
  const int32_t bones = BuildBonePalette(model, slot, palette);
  effect->SetMatrixArray("matWorld", palette, static_cast<UINT>(bones));
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  device->SetFVF(kBlendedVertexFvf);
}

void SetViewProjection(IDirect3DDevice9* device, ID3DXEffect* effect) {
  D3DXMATRIX world, viewProj;
  // mViewProj receives world x view x projection, so the device's world transform must be set
  // before this call; the palette matrices work in model space ahead of it.
  DeviceWorldViewProjection(device, &world, &viewProj);
  effect->SetMatrix("mViewProj", &viewProj);
}

// Counterpart of SetPaletteAndBlending and of the switch to software processing; left out, later
// draws would still run with indexed blending on.
void EndBoneFx(IDirect3DDevice9* device) {
  device->SetVertexShader(nullptr);
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  device->SetSoftwareVertexProcessing(FALSE);
}

const MaterialBuffer* BufferOf(const ModelRuntime& runtime, int32_t material) {
  return static_cast<size_t>(material) < runtime.materialBuffers.size() ? &runtime.materialBuffers[static_cast<size_t>(material)]
                                                                        : nullptr;
}

// One material through Bone.fx. A whole-model draw sets its own stream, leaves the UV offsets and
// does not count the faces.
void DrawMaterialThroughBoneFx(IDirect3DDevice9* device, ID3DXEffect* effect, Model3& model, const ModelRuntime& runtime,
                               int32_t material, const TextureList& textures, bool wholeModel) {
  const ModelMaterial& mat = model.materials[static_cast<size_t>(material)];
  const MaterialBuffer* buffer = BufferOf(runtime, material);
  if (!buffer || mat.fillMode == 0 || buffer->count <= 0) return;
  ApplyMaterialAlphaTest(&model, material);
  device->SetTexture(0, KeyedMaterialTexture(model, textures, material));
  ApplyToonStage();
  device->SetRenderState(D3DRS_SPECULARENABLE, mat.specular ? TRUE : FALSE);
  if (wholeModel) {
    device->SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(BlendedVertex));
  } else {
    effect->SetFloat("uv_offset_u", static_cast<float>(mat.uvScrollOffset[0]));
    effect->SetFloat("uv_offset_v", static_cast<float>(mat.uvScrollOffset[1]));
  }
  device->SetIndices(buffer->indexBuffer);
  const UINT vertices = static_cast<UINT>(mat.subVertexCount > 0 ? mat.subVertexCount : 0);
  const UINT triangles = static_cast<UINT>(buffer->count / 3);
  const int32_t counted = wholeModel ? 0 : buffer->count / 3;
  // Inside a pass of the shader path the draw takes that pass's shaders: Bone.fx is not begun.
  if (g_capacity.shaderMode) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
    g_renderer.facesDrawn += counted;
  } else {
    UINT passes = 0;
    if (SUCCEEDED(effect->Begin(&passes, 0))) {
      for (UINT p = 0; p < passes; ++p) {
        effect->Pass(p);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
        // Faces are counted once per pass: 12 triangles in two passes add 24.
        g_renderer.facesDrawn += counted;
      }
      effect->End();
    }
  }
  ResetMaterialAlphaTest(&model, material);
}

}  // namespace

IDirect3DTexture9* KeyedMaterialTexture(const Model3& model, const TextureList& textures, int32_t material) {
  int32_t index = model.materials[static_cast<size_t>(material)].textureIndex;
  CurrentUvKeyTexture(model, material, &index);
  return index >= 1 ? textures.At(index) : nullptr;
}

bool BoneFxSkinsModel(const Model3& model) {
  // EffectSlotFailed is false while the reload byte is set, so an effect not yet tried counts as
  // usable here. The answer can turn to false once the load fails, and BoneFxFor then rebuilds the
  // buffers.
  return model.boneCount <= kBonePaletteSize && !EffectSlotFailed(kEffectBone);
}

int32_t BuildBonePalette(const Model3& model, int32_t slot, D3DMATRIX* palette) {
  const ModelRuntime* runtime = GetModelRuntime(slot);
  int32_t count = model.boneCount < kBonePaletteSize ? model.boneCount : kBonePaletteSize;
  const int32_t states = runtime ? static_cast<int32_t>(runtime->boneStates.size()) : 0;
  if (count > states) count = states;
  // With no bones to pose, a single identity matrix leaves the vertices where they are.
  if (count <= 0) {
    D3DXMatrixIdentity(static_cast<D3DXMATRIX*>(palette));
    return 1;
  }
  for (int32_t j = 0; j < count; ++j) {
    const D3DVECTOR rest = GetBoneBindPosition(slot, j);
    D3DXMATRIX toRest;
    D3DXMatrixTranslation(&toRest, -rest.x, -rest.y, -rest.z);
    const D3DXMATRIX animated(runtime->boneStates[static_cast<size_t>(j)].animated);
    // The vertex is first taken relative to the bone's bind position, then moved by the animated
    // matrix. For a bone at (0, 10, 0), a vertex at (0, 12, 0) becomes (0, 2, 0); an animated
    // matrix that just translates by (0, 15, 0) puts it at (0, 17, 0).
    D3DXMatrixMultiply(static_cast<D3DXMATRIX*>(&palette[j]), &toRest, &animated);
  }
  return count;
}

void DrawSubsetBoneFx(const DrawEntry& entry) {
  IDirect3DDevice9* device = g_framework.device;
  Model3* model = GetModel(entry.modelSlot);
  ModelRuntime* runtime = GetModelRuntime(entry.modelSlot);
  if (!device || !model || !runtime) return;
  ID3DXEffect* effect = BoneFxFor(model, entry.modelSlot, *runtime, EffectLoadLog{});
  if (!effect) {
    DrawSubsetFixedBody(entry, *model, 4);
    return;
  }

  device->SetSoftwareVertexProcessing(TRUE);
  D3DXVECTOR3 toLight(-g_sceneLight.x, -g_sceneLight.y, -g_sceneLight.z);
  D3DXVec3Normalize(&toLight, &toLight);  // a light at the origin gives the zero vector
  // The scene light vector is negated and scaled to length 1, so (0, 3, 4) gives (0, -0.6, -0.8);
  // w carries the first ambient component.
  const D3DXVECTOR4 lightDir(toLight, g_engineMain.ambientColor[0]);
  effect->SetVector("vLightDir", &lightDir);
  SetPaletteAndBlending(device, effect, *model, entry.modelSlot);
  const int32_t material = entry.material;
  // The stream is set here because DrawMaterialThroughBoneFx sets it only for whole models; a
  // missing buffer makes that function return without drawing.
  if (const MaterialBuffer* buffer = BufferOf(*runtime, material))
    device->SetStreamSource(0, buffer->vertexBuffer, 0, sizeof(BlendedVertex));
  effect->SetTechnique("BoneTechnique");
  effect->SetBool("bLight", g_engineMain.lightingEnable);
  g_boneTime += 0.01f;
  effect->SetFloat("fTime", g_boneTime);
  SetViewProjection(device, effect);
  DrawMaterialThroughBoneFx(device, effect, *model, *runtime, material, SlotTextures(*model, entry.modelSlot), false);
  EndBoneFx(device);
}

// False means just that Bone.fx is unavailable for this model, so the caller can draw it another
// way; a missing device or runtime gives true with nothing drawn.
bool DrawPartBoneFx(Model3& model, int32_t slot, const TextureList& textures) {
  IDirect3DDevice9* device = g_framework.device;
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!device || !runtime) return true;
  g_partBoneTime += 0.01f;
  static constexpr EffectLoadLog kLog{"*** ERROR *** Bone.fx", "*** ERROR *** Bone.fxo", true};
  ID3DXEffect* effect = BoneFxFor(&model, slot, *runtime, kLog);
  if (!effect) return false;
  device->SetSoftwareVertexProcessing(TRUE);
  SetPaletteAndBlending(device, effect, model, slot);
  // The light direction, bLight and the UV offsets are not set on this route; the effect keeps the
  // values it had.
  effect->SetTechnique("BoneTechnique");
  effect->SetFloat("fTime", g_partBoneTime);
  SetViewProjection(device, effect);
  const int32_t materials = model.materialCount < static_cast<int32_t>(model.materials.size())
                                ? model.materialCount
                                : static_cast<int32_t>(model.materials.size());
  for (int32_t m = 0; m < materials; ++m) DrawMaterialThroughBoneFx(device, effect, model, *runtime, m, textures, true);
  EndBoneFx(device);
  return true;
}
