// The per-frame draw lists: one entry per listed material of every drawable scene object, opaque
// in making order and transparent sorted far to near.
#pragma once
#include <cstdint>

struct DrawEntry;
struct Model3;
namespace QZ_Lib {
class CHARA_OBJECT;
}

void ResetDrawLists();  // both lists empty, capacities 0 (their storage stays)
void BuildDrawLists();  // rebuilds both lists for this frame
void AddObjectDrawEntries(int32_t object, int32_t modelSlot);
bool IsObjectDrawable(const QZ_Lib::CHARA_OBJECT* object);
// Whether a listed material goes to the transparent list: alpha below 255, alpha test, or a texture
// whose source image has an alpha channel (A8R8G8B8).
bool IsMaterialTransparent(const Model3& model, int32_t slot, int32_t material);
// Bubble sort far to near; equal depths keep their order.
void SortTransparentList(DrawEntry* entries, int32_t count);
