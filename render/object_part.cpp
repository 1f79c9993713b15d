// The whole-model draw: every material of one model through DrawSubset's per-material body, for
// the parts of compound objects and the shader path's cube reflection, which have no draw-list
// entry per material.
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/compound_object.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "render/bump_mapping.h"
#include "render/gpu_skinning.h"
#include "render/mesh_draw.h"
#include "render/scene_light.h"

namespace {

// The slot whose runtime, mesh tables and visibility the draw uses, and the textures its materials
// pick from: with compound index -1 the slot given and its runtime textures; otherwise the slot of
// the part in the compound object's part table and the textures loaded for that part.
bool ResolvePart(int32_t compound, int32_t partOrSlot, const Model3& model, int32_t* slot, TextureList* textures) {
  if (compound < 0) {
    *slot = partOrSlot;
    *textures = SlotTextures(model, partOrSlot);
    return true;
  }
  CompoundObjectMatrices* matrices = GetCompoundMatrices(compound);
  if (!matrices || partOrSlot < 0 || partOrSlot >= kCompoundMaxParts) return false;
  *slot = g_compound.partModelSlots[compound][partOrSlot];
  *textures = {matrices->partTextures[partOrSlot], kCompoundPartTextures};
  return true;
}

int32_t MaterialCount(const Model3& model) {
  const int32_t held = static_cast<int32_t>(model.materials.size());
  return model.materialCount < held ? model.materialCount : held;
}

}  // namespace

void DrawObjectPart(int32_t compound, int32_t partOrSlot, Model3* model) {
  IDirect3DDevice9* device = g_framework.device;
  int32_t slot = -1;
  TextureList textures;
  if (!device || !model || !ResolvePart(compound, partOrSlot, *model, &slot, &textures)) return;
  const Model3* slotModel = GetModel(slot);
  if (!slotModel || !slotModel->visible || model->faceCount == 0) return;
  // Only the scene and bloom passes draw parts; the shadow map and any other pass leave them out.
  if (g_renderer.pass != kPassScene && g_renderer.pass != kPassBloom) return;
  ApplyModelStates(*model, nullptr);  // no blend mode or Z-write of its own: those are the caller's
  const int32_t type = model->renderType;
  const int32_t materials = MaterialCount(*model);
  auto fixedBody = [&](int32_t renderType) {
    for (int32_t m = 0; m < materials; ++m)
      DrawMaterialFixedBody({slot, m, compound, compound, textures, true}, *model, renderType);
  };
  switch (type) {
    case 0: case 1: case 2: case 3: case 8: case 9: fixedBody(type); break;
    case 4: break;  // parts of render type 4 are not drawn
    case 5:
      // A model Bone.fx cannot skin has type-4 buffers skinned on the processor: drawn from those.
      if (!DrawPartBoneFx(*model, slot, textures)) fixedBody(4);
      break;
    case 6:
      // The call that loads BumpMap.fx draws none of the materials.
      if (BumpMapEffectReloadRequested()) InitBumpMapEffect();
      else for (int32_t m = 0; m < materials; ++m) DrawBumpMapMaterial(*model, slot, m);
      break;
    case 7:
      for (int32_t m = 0; m < materials; ++m) DrawBumpGroundStep();
      break;
    default: break;
  }
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetTexture(0, nullptr);
}
