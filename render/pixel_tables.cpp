/*
 * Copies texture pixels into plain integer tables at the image's own size, so that they can be
 * read by index without locking the texture again. BuildPixelTable does the copying; the builders
 * for Bone2D and for models put its results in the same scene tables, so the later build replaces
 * the earlier one. Obj2 has one separate table. The getters give 0 or null where there is no
 * table, and FreePixelTables drops them all.
 */
#include "render/pixel_tables.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "content/bone2d_model.h"
#include "content/obj2.h"
#include "core/engine_records.h"
#include "model/locked_texture.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "render/texture_loader.h"

namespace {

PixelTable* g_obj2PixelTable = nullptr;

const PixelTable* SceneTable(int32_t i) { return static_cast<const PixelTable*>(g_engineScene.pixelTables[i]); }

void FreeSceneTable(int32_t i) {
  // The tables come from calloc, so they must go back through free, not delete.
  std::free(g_engineScene.pixelTables[i]);
  g_engineScene.pixelTables[i] = nullptr;
}

int32_t TableValue(const PixelTable* table, int32_t index) {
  // The product is formed in 64 bits, so large sizes cannot overflow it. The index counts row by
  // row: row x width + column.
  if (!table || index < 0 || int64_t{index} >= int64_t{table->width} * table->height) return 0;
  return table->values()[index];
}

bool IsTableNumber(int32_t i) { return i >= 0 && i < kPixelTableCount; }

}  // namespace

// The caller owns the table returned. Null means a missing texture, an unacceptable size, a failed
// lock or no memory.
PixelTable* BuildPixelTable(IDirect3DTexture9* texture, int32_t width, int32_t height) {
  if (!texture || !AcceptableImageSize(width, height)) return nullptr;
  LockedTextureLevel level(texture);
  if (!level.locked()) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Header and values share one zeroed block, so a single free releases both, and image pixels
  // that no texel maps to stay 0.
  auto* table = static_cast<PixelTable*>(std::calloc(1, sizeof(PixelTable) + count * sizeof(int32_t)));
  if (!table) return nullptr;
  table->width = width;
  table->height = height;
  int32_t* values = table->values();
  // The ratios in single precision, the products truncated; the indices are clamped to the image,
  // since a ratio just below 1 can round up.
  const float ratioX = static_cast<float>(width) / static_cast<float>(level.width());
  const float ratioY = static_cast<float>(height) / static_cast<float>(level.height());
  // For an image 100 wide in a texture 128 wide the ratio is 0.78125: texels 0 and 1 both fall on
  // column 0, where the later one stays, and texel 127 falls on column 99.
  std::vector<int32_t> columns(static_cast<size_t>(level.width()));  // the same for every row
  for (int32_t x = 0; x < level.width(); ++x)
    columns[static_cast<size_t>(x)] = std::min(static_cast<int32_t>(ratioX * static_cast<float>(x)), width - 1);
  for (int32_t y = 0; y < level.height(); ++y) {
    const int32_t row = std::min(static_cast<int32_t>(ratioY * static_cast<float>(y)), height - 1);
    int32_t* target = values + static_cast<size_t>(row) * static_cast<size_t>(width);
    const uint8_t* t = level.Texel(0, y);  // B, G, R, A
    // Packed with alpha in the top byte, then blue, green and red: B 1, G 2, R 3, A 255 becomes
    // 0xFF010203.
    for (int32_t x = 0; x < level.width(); ++x, t += 4)
      target[columns[static_cast<size_t>(x)]] = static_cast<int32_t>(
          (static_cast<uint32_t>(t[3]) << 24) | (static_cast<uint32_t>(t[0]) << 16) | (static_cast<uint32_t>(t[1]) << 8) | t[2]);
  }
  return table;
}

void BuildBone2DPixelTables(int32_t slot) {
  const Bone2DModel* model = Bone2D_Get(slot);
  if (!model) return;
  for (int32_t i = 0; i < kPixelTableCount; ++i) {
    // Freed before the entry is checked, so an unused entry ends with no table instead of an old
    // one.
    FreeSceneTable(i);
    const Bone2DTexture& entry = model->textures[i];
    if (entry.used == 1 && g_bone2D.textures[slot][i])
      g_engineScene.pixelTables[i] = BuildPixelTable(g_bone2D.textures[slot][i], entry.width, entry.height);
  }
}

void BuildModelPixelTables(int32_t modelSlot) {
  const Model3* model = GetModel(modelSlot);
  if (!model) return;
  const ModelRuntime* runtime = GetModelRuntime(modelSlot);
  const int32_t entries = std::min<int32_t>(model->textureCount, static_cast<int32_t>(model->textures.size()));
  const int32_t loaded = runtime ? static_cast<int32_t>(runtime->textures.size()) : 0;
  for (int32_t i = 0; i < kPixelTableCount; ++i) {
    FreeSceneTable(i);
    // Without a runtime, loaded is 0 and every entry stops here, so the null runtime is not read
    // below.
    if (i >= entries || i >= loaded) continue;
    const TextureEntry& entry = model->textures[static_cast<size_t>(i)];
    IDirect3DTexture9* texture = runtime->textures[static_cast<size_t>(i)];
    if (entry.used == 1 && texture) g_engineScene.pixelTables[i] = BuildPixelTable(texture, entry.width, entry.height);
  }
}

int32_t GetPixelTableValue(int32_t i, int32_t index) { return IsTableNumber(i) ? TableValue(SceneTable(i), index) : 0; }

int32_t GetBone2DPixelTableValue(int32_t i, int32_t index) { return GetPixelTableValue(i, index); }

// The pointer is good only until the next build or FreePixelTables.
const PixelTable* GetPixelTable(int32_t i) { return IsTableNumber(i) ? SceneTable(i) : nullptr; }

void BuildObj2PixelTable(int32_t id, int32_t t) {
  if (t < 0 || t >= kObj2MaxTextures) return;
  const Obj2Resources* resources = Obj2_GetResources(id);
  if (!resources || !resources->textures[t]) return;
  // The old table is kept when the id or texture is missing, and dropped only once there is a
  // texture to replace it.
  std::free(g_obj2PixelTable);
  g_obj2PixelTable = nullptr;
  if (const Obj2TextureEntry* entry = resources->entries[t].get())
    g_obj2PixelTable = BuildPixelTable(resources->textures[t], entry->width, entry->height);
}

int32_t GetObj2PixelTableValue(int32_t index) { return TableValue(g_obj2PixelTable, index); }

const PixelTable* GetObj2PixelTable() { return g_obj2PixelTable; }

void FreePixelTables() {
  for (int32_t i = 0; i < kPixelTableCount; ++i) FreeSceneTable(i);
  std::free(g_obj2PixelTable);
  g_obj2PixelTable = nullptr;
}
