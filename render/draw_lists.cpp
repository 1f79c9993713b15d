/*
 * Turns the scene's objects into two lists of draw entries, opaque and transparent, held in
 * g_renderer. BuildDrawLists walks the objects and passes each drawable one to
 * AddObjectDrawEntries, which adds one entry per visible material and records its distance from
 * the camera. Transparent entries are then sorted farthest first, so that nearer surfaces blend
 * over those behind them. The vectors keep old entries past the end, so the counts, not the vector
 * sizes, tell how much is valid.
 */
#include "render/draw_lists.h"

#include <cmath>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "render/renderer.h"

// Counts, capacities and vectors must be reset together, because Append takes the capacity for the
// vector's size.
void ResetDrawLists() {
  g_renderer.opaqueCount = g_renderer.opaqueCapacity = 0;
  g_renderer.transparentCount = g_renderer.transparentCapacity = 0;
  g_renderer.opaque.clear();
  g_renderer.transparent.clear();
}

namespace {

// Grows by 10 entries when full; the storage is never shrunk.
DrawEntry& Append(std::vector<DrawEntry>& list, int32_t& count, int32_t& capacity) {
  // The 1st entry makes room for 10, the 11th for 20. Growing may move the storage, so a returned
  // reference holds only until the next append. A reused entry still has its old values, so the
  // caller must fill in each field.
  if (count >= capacity) {
    capacity += 10;
    list.resize(static_cast<size_t>(capacity));
  }
  return list[static_cast<size_t>(count++)];
}

}  // namespace

bool IsObjectDrawable(const QZ_Lib::CHARA_OBJECT* object) {
  return object && object->inUse && object->visible && object->modelSlot >= 0 && !object->culled;
}

bool IsMaterialTransparent(const Model3& model, int32_t slot, int32_t material) {
  const ModelMaterial& m = model.materials[static_cast<size_t>(material)];
  // Alpha runs to 255 here. An opaque colour is not enough: a texture in a format with alpha also
  // makes the material transparent.
  if (m.colour[3] < 255.0f || m.alphaTest) return true;
  const ModelRuntime* runtime = GetModelRuntime(slot);
  return runtime && m.textureIndex >= 0 && static_cast<size_t>(m.textureIndex) < runtime->imageInfos.size() &&
         runtime->imageInfos[static_cast<size_t>(m.textureIndex)].Format == D3DFMT_A8R8G8B8;
}

void AddObjectDrawEntries(int32_t index, int32_t slot) {
  const QZ_Lib::CHARA_OBJECT* object = Chara_Get(index);
  if (!object || slot < 0 || !GetModelRuntime(slot)) return;
  Model3* model = GetModel(slot);
  if (!IsModelActive(model)) return;
  ++g_renderer.modelsDrawn;
  D3DMATRIX view{};
  // Without a device the view stays the identity, and depth is measured from the world origin.
  view._11 = view._22 = view._33 = view._44 = 1.0f;
  if (g_framework.device) g_framework.device->GetTransform(D3DTS_VIEW, &view);
  const int32_t count = model->materialCount < static_cast<int32_t>(model->materials.size())
                            ? model->materialCount
                            : static_cast<int32_t>(model->materials.size());
  for (int32_t j = 0; j < count; ++j) {
    const ModelMaterial& m = model->materials[static_cast<size_t>(j)];
    if (!m.visible) continue;
    if (g_capacity.shaderMode && m.reflection) continue;  // the shader path draws it in its reflection pass
    DrawEntry& e = IsMaterialTransparent(*model, slot, j)
                       ? Append(g_renderer.transparent, g_renderer.transparentCount, g_renderer.transparentCapacity)
                       : Append(g_renderer.opaque, g_renderer.opaqueCount, g_renderer.opaqueCapacity);
    e.object = index;
    e.modelSlot = slot;
    e.material = j;
    e.x = m.centre.x;
    e.y = m.centre.y;
    e.z = m.centre.z;
    // Only the object's position is added to the centre; its rotation and scale do not enter the
    // depth.
    const float px = object->position.x + m.centre.x, py = object->position.y + m.centre.y,
                pz = object->position.z + m.centre.z;
    float x = px * view._11 + py * view._21 + pz * view._31 + view._41;
    float y = px * view._12 + py * view._22 + pz * view._32 + view._42;
    float z = px * view._13 + py * view._23 + pz * view._33 + view._43;
    const float w = px * view._14 + py * view._24 + pz * view._34 + view._44;
    if (w != 0.0f) x /= w, y /= w, z /= w;
    // Straight distance, not view z: a centre at (3, 0, 4) in view space has depth 5.
    e.depth = std::sqrt(x * x + y * y + z * z);
    g_renderer.facesDrawn += m.subFaceCount;  // the material's own face count
  }
}

void SortTransparentList(DrawEntry* entries, int32_t count) {
  if (count < 2) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t k = 0; k + 1 < count; ++k)
      if (entries[k + 1].depth > entries[k].depth) {
        DrawEntry t = entries[k];
        entries[k] = entries[k + 1];
        entries[k + 1] = t;
        swapped = true;
      }
  }
}

void BuildDrawLists() {
  g_renderer.opaqueCount = 0;
  g_renderer.transparentCount = 0;
  if (GetModelCount() == 0) return;
  for (int32_t i = 0; i < Chara_Count(); ++i) {
    const QZ_Lib::CHARA_OBJECT* object = Chara_Get(i);
    if (IsObjectDrawable(object)) AddObjectDrawEntries(i, object->modelSlot);
  }
  SortTransparentList(g_renderer.transparent.data(), g_renderer.transparentCount);
}
