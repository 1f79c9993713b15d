// DirectX x files: the importer LoadModelFile calls for the extension "x", and the exporter.
#pragma once
#include <cstdint>

// Reads the file through the D3DX mesh loader into the slot's model: 1 when read, a negative value
// when the mesh (or what the import needs of it) was not obtained. The model is written only once
// the whole mesh is there, so a file cut short leaves it as it was.
int32_t ImportXModel(int32_t slot, const char* path);
// Writes the slot's model as a binary X file of its triangles: 1, or -1 when the model has no
// triangles or more than 65535 triangle corners, or the mesh or file could not be made (no file).
int32_t ExportXModel(int32_t slot, const char* path);
