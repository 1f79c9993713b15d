// The editing tools for a model's materials, colour, normal settings and textures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/device_state.h"
#include "core/log.h"
#include "core/model_records.h"
#include "model/locked_texture.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_runtime.h"
#include "model/model_store.h"

namespace {

// The cast folds both bounds into one test: slot -1 becomes 4294967295 and fails like a slot past
// the end. GetModel still has to check against the live count.
bool SlotInStore(int32_t slot) { return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kModelStoreSlots); }

// The runtime texture of the model's own slot; null outside its list.
IDirect3DTexture9* RuntimeTexture(const Model3* model, int32_t index) {
  // A record that is not the one stored at its slotIndex, such as a detached copy, gets null.
  // Without this test it would reach the textures of whichever model holds that slot.
  if (!model || GetModel(model->slotIndex) != model) return nullptr;
  const ModelRuntime* runtime = GetModelRuntime(model->slotIndex);
  if (!runtime || index < 0 || static_cast<size_t>(index) >= runtime->textures.size()) return nullptr;
  return runtime->textures[static_cast<size_t>(index)];
}

// Limits to 0..255 and stays on that scale: 300 gives 255.0, -5 gives 0.0.
float ClampColour(int32_t value) { return static_cast<float>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

}  // namespace

// Values already in 0..1 pass unchanged, and both ends are kept. Outside, whole turns are dropped:
// 1.25 gives 0.25 and -0.25 gives 0.75. A whole number above 1 lands on the far edge, so 2.0 gives
// 1.0, while -1.0 gives 0.0. NaN and infinities give 0.
float WrapDisplacementCoordinate(float value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value < 0.0f) return value - std::floor(value);
  if (value > 1.0f) {
    const float wrapped = value - std::floor(value);
    return wrapped == 0.0f ? 1.0f : wrapped;
  }
  return value;
}

// Unlike WrapDisplacementCoordinate the result stays below 1, so 1.0 gives 0.0. PaintModelTexture
// multiplies it by the level's size and needs a texel index inside the level.
float WrapPaintCoordinate(float value) {
  if (!std::isfinite(value)) return 0.0f;
  const float wrapped = value - std::floor(value);
  return wrapped >= 1.0f ? wrapped - 1.0f : wrapped;  // a tiny negative value rounds up to 1
}

bool CopyMaterial(int32_t sourceSlot, int32_t sourceMaterial, int32_t targetSlot, int32_t targetMaterial) {
  if (!SlotInStore(sourceSlot) || !SlotInStore(targetSlot)) return false;
  const Model3* source = GetModel(sourceSlot);
  Model3* target = GetModel(targetSlot);
  if (!source || !target) return false;
  if (sourceMaterial < 0 || sourceMaterial >= source->materialCount ||
      static_cast<size_t>(sourceMaterial) >= source->materials.size() || targetMaterial < 0 ||
      targetMaterial >= kModelMaxMaterials) {
    Log("*** ERROR *** CopyMaterial: マテリアル番号 %d → %d が範囲外です。", sourceMaterial, targetMaterial);
    return false;
  }
  // Copying a material onto itself succeeds without touching anything.
  if (source == target && sourceMaterial == targetMaterial) return true;
  SizeMaterials(target, targetMaterial + 1);
  // The count rises to take in the target index but is not lowered here: with 2 materials, target
  // index 4 makes it 5. The runtime's buffer list grows along with it, and the new entries hold
  // null buffers.
  if (targetMaterial >= target->materialCount) {
    target->materialCount = targetMaterial + 1;
    if (ModelRuntime* runtime = GetModelRuntime(targetSlot);
        runtime && runtime->materialBuffers.size() < static_cast<size_t>(target->materialCount))
      runtime->materialBuffers.resize(static_cast<size_t>(target->materialCount), MaterialBuffer{});
  }
  // The source element is looked up after SizeMaterials, because source and target may be the same
  // model and a reference taken earlier could dangle once the array grows.
  CopyMaterialFields(source->materials[static_cast<size_t>(sourceMaterial)], &target->materials[static_cast<size_t>(targetMaterial)]);
  return true;
}

bool SetModelColor(Model3* model, int32_t r, int32_t g, int32_t b, int32_t a) {
  if (!model) return false;
  model->modelColour[0] = ClampColour(r);
  model->modelColour[1] = ClampColour(g);
  model->modelColour[2] = ClampColour(b);
  model->modelColour[3] = ClampColour(a);
  return true;
}

bool SetNormalMode(Model3* model, uint8_t mode) {
  if (!model) return false;
  model->normalMode = mode;
  return true;
}

bool SetNormalParameter(Model3* model, int32_t parameter) {
  if (!model) return false;
  model->normalParameter = parameter;
  return true;
}

// Index 0, an index past textureCount or a texture that is not loaded binds null, which clears
// stage 0. With no device nothing is bound, and the call still returns true.
bool SetModelTexture(Model3* model, int32_t texture) {
  if (!model) return false;
  IDirect3DTexture9* bound = texture >= 1 && texture < model->textureCount ? RuntimeTexture(model, texture) : nullptr;
  if (IDirect3DDevice9* device = g_framework.device) device->SetTexture(0, bound);
  return true;
}

void PaintModelTexture(Model3* model, int32_t texture, int32_t size, float u, float v, int32_t r, int32_t g, int32_t b) {
  IDirect3DTexture9* target = RuntimeTexture(model, texture);
  if (!target || size <= 0) return;
  LockedTextureLevel level(target);
  if (!level.locked()) {
    Log("*** ERROR *** PaintModelTexture: テクスチャ %d は32ビットではありません。", texture);
    return;
  }
  // Opaque ARGB. Channels are masked here, not clamped as in SetModelColor, so 256 becomes 0; 255,
  // 128, 0 gives 0xFFFF8000.
  const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(r & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 |
                          static_cast<uint32_t>(b & 0xFF);
  // The square starts half a size before the centre: size 5 covers centre-2 to centre+2, size 4
  // covers centre-2 to centre+1. 64-bit arithmetic keeps left + size from overflowing for huge
  // sizes.
  const int64_t half = size / 2;
  const int64_t left = static_cast<int64_t>(level.width() * WrapPaintCoordinate(u)) - half;
  const int64_t top = static_cast<int64_t>(level.height() * WrapPaintCoordinate(v)) - half;
  // Only the part of the square inside the level is visited.
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + size, level.width());
  // A square over an edge is cut off and does not continue on the opposite side: at v = 0 with
  // size 4, top is -2 and rows 0 and 1 are painted.
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + size, level.height());
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      std::memcpy(level.Texel(static_cast<int32_t>(x), static_cast<int32_t>(y)), &colour, sizeof colour);
}
