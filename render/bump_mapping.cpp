#include "render/bump_mapping.h"

#include "core/log.h"

// Bump mapping is not built yet: its effects never load, so types 6 and 7 draw nothing.
namespace {
void LogOnce(bool* logged, const char* name) {
  if (!*logged) LogDetail("%s: bump mapping is not available; nothing drawn", name);
  *logged = true;
}
bool g_bumpLogged = false, g_groundLogged = false;
}  // namespace

bool BumpMapEffectReloadRequested() { return false; }
void InitBumpMapEffect() {}
void DrawBumpMapModel(int32_t) { LogOnce(&g_bumpLogged, "DrawBumpMapModel"); }
void DrawBumpMapMaterial(Model3&, int32_t, int32_t) { LogOnce(&g_bumpLogged, "DrawBumpMapMaterial"); }
bool BumpGroundEffectReloadRequested() { return false; }
void LoadBumpGroundEffect() {}
bool IsBumpGroundLoaded() { return true; }
void LoadBumpGround() {}
void DrawBumpGround() { LogOnce(&g_groundLogged, "DrawBumpGround"); }
