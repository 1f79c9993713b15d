// Model editing tools used by loading, writing and the displaced render type.
#pragma once
#include <cstdint>

struct Model3;

bool RecomputeNormals(Model3* model);  // face and vertex normals from the positions
bool BuildSubMeshes(Model3* model);    // per-material sub-meshes from the model mesh

// Whether CopyModel, SubdivideModel and WeldModel below do their work; until they do, the
// displaced render type refuses to build and its model is drawn from its own arrays.
constexpr bool kModelCopyAndEditingTools = false;
void CopyModel(const Model3* source, Model3* destination, uint8_t reallocate);
bool SubdivideModel(Model3* model);
bool WeldModel(Model3* model);
