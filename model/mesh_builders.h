// The mesh builders per render type: vertex data the renderer draws for a model, kept in the slot's
// ModelRuntime or in the renderer's per-slot tables, built on the main thread.
#pragma once
#include <cstdint>

struct Model3;

bool BuildMeshType1(Model3* model, int32_t slot);
bool BuildMeshType2(Model3* model, int32_t slot);
bool BuildMeshType3(Model3* model, int32_t slot);
bool BuildMeshType4(Model3* model, int32_t slot);
bool BuildMeshType5(Model3* model, int32_t slot);
bool BuildMeshType9(Model3* model, int32_t slot);
bool BuildDisplacedModel(Model3* model, int32_t slot);

void ReleaseMeshType1(int32_t slot);
void ReleaseMeshType3(int32_t slot);
void ReleaseMeshType4(int32_t slot);
void ReleaseMeshType5(int32_t slot);
void ReleaseMeshType9(int32_t slot);
void ReleaseDisplacedModel(int32_t slot);
// Every render-type resource the slot holds in the renderer's tables (sweep and shutdown).
void ReleaseSlotRenderResources(int32_t slot);

// Render type 1 after skinning: the skinned positions / normals (or the UVs) of each vertex's corner.
bool RefreshType1Positions(int32_t slot);
bool RefreshType1Normals(int32_t slot);
bool RefreshType1Uvs(int32_t slot);
