// Render type 5: sub-mesh vertices skinned on the graphics hardware through Bone.fx.
#pragma once

struct DrawEntry;

// The type-5 branch of DrawSubset, after its common state steps; the caller's end steps follow.
void DrawSubsetBoneFx(const DrawEntry& entry);
