// Drawing one material of one scene object's model (one draw-list entry) by the model's render type.
#pragma once
#include <cstdint>

#include "render/renderer.h"

struct Model3;

void DrawSubset(DrawEntry entry);
// The fixed-function body of DrawSubset (pass filter, material states, the per-type draw and the
// point-and-line tail), drawing the model's buffers as the given render type.
void DrawSubsetFixedBody(const DrawEntry& entry, Model3& model, int32_t renderType);

// Every material of one model in one call, for compound-object parts and the cube reflection; with
// a compound index of -1 the second argument is the model slot itself. The caller sets the world
// transform. It draws nothing until compound objects can be loaded.
void DrawObjectPart(int32_t compound, int32_t partOrSlot, Model3* model);

// The texture of stage 0 for a material: none when its texture byte is 0; otherwise the texture of
// the current UV key of the material, or of the material's texture index; none outside the model's
// textures (and for index 0 of the material's own index).
struct IDirect3DTexture9;
IDirect3DTexture9* MaterialTexture(const Model3& model, int32_t slot, int32_t material);

// A material's stage 1 while the toon flag is set: the toon ramp modulating the stage-0 colour.
void ApplyToonStage();

// The render-pass filter of the fixed-function body.
bool MaterialInPass(const Model3& model, int32_t material, int32_t pass);

// MeshScratch vertices: six per unit of the vertex capacity.
int32_t MeshScratchCapacity();
