// Pixel tables: a loaded texture's pixels copied into memory at the size of its image in the file,
// so that single pixels can be looked up. The shared set of 256 tables lives in the scene record,
// indexed by texture entry number and filled by the model and 2D bone model builders; the 2D
// objects have one table of their own. Main thread only; nothing in the player's paths calls them.
#pragma once
#include <cstdint>

struct IDirect3DTexture9;

constexpr int32_t kPixelTableCount = 256;

// A table: its size, then width x height int32 values, rows from the top, each packed as
// (A << 24) | (B << 16) | (G << 8) | R. One block from calloc, released with std::free.
struct PixelTable {
  int32_t width;
  int32_t height;
  int32_t* values() { return reinterpret_cast<int32_t*>(this + 1); }
  const int32_t* values() const { return reinterpret_cast<const int32_t*>(this + 1); }
};

// A table of w x h values from the texture's top level, by a nearest-neighbour map of every texel
// onto the image (later texels overwrite earlier ones at the same index). Null for a missing
// texture, a level that is not 32-bit, or a size of 0 or less or beyond what the loader takes.
PixelTable* BuildPixelTable(IDirect3DTexture9* texture, int32_t width, int32_t height);

// Each of the 256 tables: freed, then built from texture i when the entry is used (1) and the texture
// exists, sized by the entry. Nothing for a slot without a model.
void BuildBone2DPixelTables(int32_t slot);
void BuildModelPixelTables(int32_t modelSlot);
// Value number `index` of table i; 0 for a table that was not built, i outside 0..255 or an index
// outside the table. The two read the same set.
int32_t GetPixelTableValue(int32_t i, int32_t index);
int32_t GetBone2DPixelTableValue(int32_t i, int32_t index);
const PixelTable* GetPixelTable(int32_t i);  // null when not built

// The 2D object table from texture t (0..31) of object id, sized by texture entry t. Nothing for
// another t or a missing texture; otherwise the previous table is freed first.
void BuildObj2PixelTable(int32_t id, int32_t t);
int32_t GetObj2PixelTableValue(int32_t index);
const PixelTable* GetObj2PixelTable();

void FreePixelTables();  // the 256 tables and the 2D object table (shutdown)
