// Model editing tools used by loading and writing.
#pragma once

struct Model3;

bool RecomputeNormals(Model3* model);  // face and vertex normals from the positions
bool BuildSubMeshes(Model3* model);    // per-material sub-meshes from the model mesh
