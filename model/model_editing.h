// Model editing tools: operations that change a model's mesh, materials or textures in place. The
// loaders and importers recompute normals and weld after reading, the displaced render type
// subdivides and welds its copy, and the .QZP writer builds the sub-meshes first.
// Every operation taking a model does nothing (or returns false) for a null model.
#pragma once
#include <cstdint>

#include "model/model_copy.h"
#include "platform/d3d/d3d_math_types.h"

struct Model3;
struct ModelFace;

bool RecomputeNormals(Model3* model);   // face normals and per-position normals; type 8: the normal list
// Normalised (c1 - c0) x (c2 - c1) of the face's first three corners; (0, 0, 1) when degenerate.
D3DVECTOR FaceNormal(const Model3& model, const ModelFace& face);
bool WeldModel(Model3* model);          // merges equal positions, colours and UVs
bool SplitUvsPerCorner(Model3* model);  // every face corner its own UV
bool DeleteFace(Model3* model, int32_t face);  // false for an index outside the faces
// One pass over the quads: each becomes four. False, with a log line, when the pass would not fit
// the working capacities (then the model is left as it was).
bool SubdivideModel(Model3* model, uint8_t recomputeNormals);
void BuildSubMeshes(Model3* model);     // per-material triangle sub-meshes, mirrored for mirror materials
void BakeDisplacement(int32_t slot);    // the displaced copy of render type 8 becomes the model's mesh

// Copies one material's settings (not its sub-mesh); the target's material list grows to hold it.
bool CopyMaterial(int32_t sourceSlot, int32_t sourceMaterial, int32_t targetSlot, int32_t targetMaterial);
bool SetModelColor(Model3* model, int32_t r, int32_t g, int32_t b, int32_t a);  // each clamped to 0..255
bool SetNormalMode(Model3* model, uint8_t mode);          // read by skinning
bool SetNormalParameter(Model3* model, int32_t parameter);
bool SetModelTexture(Model3* model, int32_t texture);     // 1 .. count - 1 binds it to stage 0, else none
// Paints a size x size square of opaque (r, g, b) centred on (u, v) into level 0 of a 32-bit texture.
void PaintModelTexture(Model3* model, int32_t texture, int32_t size, float u, float v, int32_t r, int32_t g, int32_t b);

// Brings a texture coordinate into [0, 1] as repeated steps of 1 would: 1.0 stays 1.0, -0.25
// gives 0.75, 2.0 gives 1.0; NaN and infinities give 0.
float WrapDisplacementCoordinate(float value);
// Brings a texture coordinate into [0, 1): value - floor(value); NaN and infinities give 0.
float WrapPaintCoordinate(float value);
