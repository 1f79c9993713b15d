// Render types 6 and 7: bump-mapped models through BumpMap.fx and the bump ground through
// BumpGround.fx.
#pragma once
#include <cstdint>

bool BumpMapEffectReloadRequested();  // effect slot 3 asks for a (re)load
void InitBumpMapEffect();
void DrawBumpMapModel(int32_t object);
bool BumpGroundEffectReloadRequested();  // effect slot 4 asks for a (re)load
void LoadBumpGroundEffect();             // clears the request; "%s/System/HLSL/BumpGround.fx", no fallback
bool IsBumpGroundLoaded();
void LoadBumpGround();  // the ground's mesh and textures from the data folder
void DrawBumpGround();
