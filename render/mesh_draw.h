// Drawing one material of one scene object's model (one draw-list entry) by the model's render type,
// and the per-material body that the whole-model draw shares.
#pragma once
#include <cstdint>

#include "render/renderer.h"

struct Model3;

void DrawSubset(DrawEntry entry);

struct IDirect3DTexture9;

// The textures a material's texture rule picks from: a model slot's runtime list, or the table the
// textures of a compound part were loaded into. An index outside the list names no texture.
struct TextureList {
  IDirect3DTexture9* const* textures = nullptr;
  int32_t count = 0;
  IDirect3DTexture9* At(int32_t index) const { return index >= 0 && index < count ? textures[index] : nullptr; }
};
// The runtime textures of the slot, within the model's texture count.
TextureList SlotTextures(const Model3& model, int32_t slot);

// One material through the fixed-function body (pass filter, material states, the per-type draw and
// the point-and-line tail), drawing the slot's buffers as the given render type.
struct MaterialDraw {
  int32_t slot;           // the model slot: its runtime buffers and mesh tables
  int32_t material;
  int32_t outlineType0;   // the index that the 1020 rule tests for render type 0
  int32_t outlineType8;   // and for render type 8
  TextureList textures;
  // A whole-model draw (which runs in the scene and bloom passes only): the texture is not handed
  // to the shader path's effect, and the buffer and memory draws are not counted as faces drawn.
  bool wholeModel;
};
void DrawMaterialFixedBody(const MaterialDraw& draw, Model3& model, int32_t renderType);
// The body for a draw-list entry: the entry's object and slot, the slot's textures.
void DrawSubsetFixedBody(const DrawEntry& entry, Model3& model, int32_t renderType);

// Every material of one model in one call, for compound-object parts and the cube reflection; with
// a compound index of -1 the second argument is the model slot itself, otherwise a part of that
// compound object. The caller sets the world transform.
void DrawObjectPart(int32_t compound, int32_t partOrSlot, Model3* model);

// The texture of stage 0 for a material: none when its texture byte is 0; otherwise the texture of
// the current UV key of the material, or of the material's texture index; none outside the list
// (and for index 0 of the material's own index).
IDirect3DTexture9* MaterialTexture(const Model3& model, const TextureList& textures, int32_t material);
// The texture index of the current key of the material's UV track in the model's current motion;
// false when that track has no keys.
bool CurrentUvKeyTexture(const Model3& model, int32_t material, int32_t* index);

// The states of a model's draw before its materials: the fill state of the display mode, the blend
// mode and Z-write of the material given (none for a whole-model draw), lighting and, for render
// types 1 to 3, the mesh FVF.
struct ModelMaterial;
void ApplyModelStates(const Model3& model, const ModelMaterial* blendOf);
// Render type 7: the bump ground's effect and mesh on demand, else the ground drawn.
void DrawBumpGroundStep();

// A material's stage 1 while the toon flag is set: the toon ramp modulating the stage-0 colour.
void ApplyToonStage();

// The render-pass filter of the fixed-function body.
bool MaterialInPass(const Model3& model, int32_t material, int32_t pass);

// MeshScratch vertices: six per unit of the vertex capacity.
int32_t MeshScratchCapacity();
