// Render types 6 and 7: bump-mapped models through BumpMap.fx (effect slot 3) and the bump ground
// through BumpGround.fx (effect slot 4). Main thread only, inside the frame's scene.
#pragma once
#include <cstdint>

struct Model3;

// A bump-map vertex: the 44 bytes of the BumpMap vertex declaration.
struct BumpMapVertex {
  float x, y, z;     // position, at 0
  float nx, ny, nz;  // normal, at 12
  float tx, ty, tz;  // tangent, at 24
  float u, v;        // texture coordinate 0, at 36
};
static_assert(sizeof(BumpMapVertex) == 44);

constexpr int32_t kBumpBatchVertices = 9999;  // the most vertices one bump-map draw sends

bool BumpMapEffectReloadRequested();  // effect slot 3 asks for a (re)load
// Loads slot 3 (the reload byte cleared at this first attempt), makes the vertex declaration once
// and looks up the technique and parameters. Without a usable effect bump models are drawn as
// render type 0 until the next device lifetime.
void InitBumpMapEffect();
// The entry's material of the scene object's model.
void DrawBumpMapModel(int32_t object, int32_t material);
// One material of a bump-mapped model: the body of DrawBumpMapModel, also used for compound parts.
// The caller has set the world transform; slot is the model's slot (its UV tracks and textures).
// While slot 3 asks for a load it only loads; without the effect it draws the fixed render type 0.
void DrawBumpMapMaterial(Model3& model, int32_t slot, int32_t material);

bool BumpGroundEffectReloadRequested();  // effect slot 4 asks for a (re)load
// Clears the request; rewrites the data folder as "<executable folder>\Data" and loads
// "%s/System/HLSL/BumpGround.fx" (no compiled fallback).
void LoadBumpGroundEffect();
bool IsBumpGroundLoaded();
// The ground's textures and meshes from the data folder's "BumpGround" folder; tried once per device
// lifetime, a failed attempt releasing what it made.
void LoadBumpGround();
void DrawBumpGround();
// The end of a device lifetime: the ground released, the next type-7 entry loads it again.
void ReleaseBumpGround();
// What the loaded ground holds: its colour texture, and the texture of a material of ground mesh
// 0, 1 or 2 (null where the material names none, its file was not found, or outside them).
struct IDirect3DTexture9;
IDirect3DTexture9* BumpGroundColourTexture();
IDirect3DTexture9* BumpGroundMaterialTexture(int32_t mesh, int32_t material);
