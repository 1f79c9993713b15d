// Loading a model file into a slot by its extension, and the post-processing every model gets.
#pragma once
#include <cstdint>

struct Model3;

// Loads path (relative to the current folder) into the slot, or into a new slot when slot is -1.
// Returns the slot, or -1 when nothing was loaded: the slot is then marked for release unless it
// already held a loaded model, which stays as it was.
int32_t LoadModelFile(int32_t slot, const char* path);
bool BindToNearestBone(Model3* model);
// The steps after a reader: runtime sizing, bone links, boxes, render type, fix-ups, bind pose,
// nearest-bone binding. The loaded byte is not set here.
void PostProcessLoadedModel(Model3* model, int32_t slot);
// Reads any loadable model file as the model's shadow mesh, bound to the model's nearest positions.
// False for an empty path, a file that cannot be opened or read, a null model or a model without
// positions; the shadow mesh is then left as it was.
bool Model3_ShadowLoad(Model3* model, const char* path);
// The source's mesh as the model's shadow mesh: each source position becomes a shadow vertex bound
// to the nearest model position (Manhattan distance, ties to the lower index); a face naming a
// position outside the source's is dropped with a log line. Replaces an earlier shadow mesh.
void AttachShadowMesh(const Model3& source, Model3* model);
