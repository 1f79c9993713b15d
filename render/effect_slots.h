// The renderer's six HLSL effect slots and the rule by which every effect of the renderer loads:
// on first need from the work's "System/HLSL" folder, once per device lifetime.
#pragma once
#include <cstdint>

struct ID3DXEffect;
struct IDirect3DDevice9;
struct D3DXMATRIX;

enum EffectSlotIndex : int32_t {
  kEffectHlsl2D = 0,      // HLSL_2D.fx, the post effect
  kEffectHlsl3D = 1,      // HLSL_3D.fx, the shader path's passes
  kEffectBone = 2,        // Bone.fx, GPU skinning of render type 5
  kEffectBumpMap = 3,     // BumpMap.fx, render type 6
  kEffectBumpGround = 4,  // BumpGround.fx, render type 7 (no compiled fallback)
  kEffectSlotUnused = 5,  // no file; never loaded
  kEffectSlotCount = 6,
};

struct EffectSlot {
  ID3DXEffect* effect = nullptr;  // null: not loaded, or its load failed
  uint8_t reload = 1;             // set: the next user loads it
};
extern EffectSlot g_effectSlots[kEffectSlotCount];

// The log lines one user of a slot writes when its files fail: after the ".fx" failed, and after
// the ".fxo" failed too (for a slot without a compiled file, after its ".fx"). Null writes nothing.
struct EffectLoadLog {
  const char* afterSource = nullptr;
  const char* afterCompiled = nullptr;
  bool detail = false;  // LogDetail instead of Log
};

// The slot's effect. When its reload byte is set, the byte is cleared and the effect is created
// from "<data folder>/System/HLSL/<name>.fx", else from "<name>.fxo" when the slot has one. When
// every file fails: the user's log lines, the compiler's messages through Log, and one message box
// captioned "ERROR" holding those messages (else the path tried last); the slot stays null until
// RequestEffectReloads. Returns the effect, or null.
ID3DXEffect* LoadEffectSlot(int32_t slot, const EffectLoadLog& log);
ID3DXEffect* EffectInSlot(int32_t slot);  // what the slot holds now, without loading
// Tried in this device lifetime and failed: no effect and no reload asked for.
bool EffectSlotFailed(int32_t slot);
const char* EffectSlotFile(int32_t slot);  // "HLSL_3D.fx" and so on; "" for the unused slot

void RequestEffectReloads();  // every effect freed, every reload byte set (a new device lifetime)
void FreeEffectSlots();       // every effect freed and its pointer cleared (the Renderer's exit)

// The device's world transform, and world x view x projection: what the effects' matrices take.
void DeviceWorldViewProjection(IDirect3DDevice9* device, D3DXMATRIX* world, D3DXMATRIX* wvp);
