// Render type 5: sub-mesh vertices skinned on the graphics hardware through Bone.fx, by a palette
// of bone matrices. While Bone.fx cannot skin a model (more bones than the palette holds, or the
// effect failed in this device lifetime) the model is drawn from type-4 buffers skinned on the
// processor; its render type stays 5, so a new device lifetime tries Bone.fx again.
#pragma once
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

struct DrawEntry;
struct Model3;
struct TextureList;

constexpr int32_t kBonePaletteSize = 32;

struct ModelRuntime;
struct IDirect3DTexture9;

// The stage-0 texture of a type-5 or bump-mapped material: the current UV key's texture while the
// material's track has keys, else the material's texture index; 0 and any index outside the model's
// textures give none. The texture byte is not read.
IDirect3DTexture9* KeyedMaterialTexture(const Model3& model, const TextureList& textures, int32_t material);

// The type-5 branch of DrawSubset, after its common state steps; the caller's end steps follow.
void DrawSubsetBoneFx(const DrawEntry& entry);
// The type-5 branch of the whole-model draw: the palette, states and view projection once, then
// every material with its fill mode not 0 from the given textures; no faces counted. False when
// Bone.fx cannot skin the model: the caller draws it from the type-4 buffers built instead.
bool DrawPartBoneFx(Model3& model, int32_t slot, const TextureList& textures);
// Whether the model's type-5 buffers are to be built for Bone.fx.
bool BoneFxSkinsModel(const Model3& model);
// The palette of the slot's model: matrix j is the translation by minus the rest position of bone
// j times the bone's animated matrix. A model without bone states gets one identity. Returns the
// number of matrices (1..kBonePaletteSize).
int32_t BuildBonePalette(const Model3& model, int32_t slot, D3DMATRIX* palette);
