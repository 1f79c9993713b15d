// Copying model data between Model3 records: a deep copy of one record into another (the mesh tools,
// the displaced render type and tessellation work on such copies), and taking skin weights, motions
// and bones from another model file.
#pragma once
#include <cstdint>

struct Model3;
struct ModelMaterial;

// False when either index is outside 0..1023 or either slot holds no model; else CopyModel, true.
bool CopyModelSlot(int32_t sourceSlot, int32_t destinationSlot, uint8_t reallocate);
// A deep copy of the mesh, materials, textures, motions, bones, shadow mesh and run-time settings.
// With reallocate set every mesh array is made anew with count + 1 entries; with it clear the
// destination's arrays are reused and grow only where the source needs more room.
void CopyModel(const Model3* source, Model3* destination, uint8_t reallocate);
// Loads the file into a slot of its own, gives every position of the destination the skin record of
// the nearest source position, takes the source's motions and bones, then frees the source slot.
void CopySkinFromModelFile(int32_t destinationSlot, const char* file);

// Every material field except the sub-mesh (what CopyMaterial copies between slots).
void CopyMaterialFields(const ModelMaterial& source, ModelMaterial* target);
