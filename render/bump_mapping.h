// Render types 6 and 7: bump-mapped models through BumpMap.fx and the bump ground through
// BumpGround.fx.
#pragma once
#include <cstdint>

bool BumpMapEffectReloadRequested();  // effect slot 3 asks for a (re)load
void InitBumpMapEffect();
void DrawBumpMapModel(int32_t object);
// One material of a bump-mapped model: the body of DrawBumpMapModel, also used for compound parts.
// The caller has set the world transform; slot is the model's slot (its UV tracks and textures).
struct Model3;
void DrawBumpMapMaterial(Model3& model, int32_t slot, int32_t material);
bool BumpGroundEffectReloadRequested();  // effect slot 4 asks for a (re)load
void LoadBumpGroundEffect();             // clears the request; "%s/System/HLSL/BumpGround.fx", no fallback
bool IsBumpGroundLoaded();
void LoadBumpGround();  // the ground's mesh and textures from the data folder
void DrawBumpGround();
