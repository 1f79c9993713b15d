// The shader path: the 3D scene drawn through the work's HLSL_3D effect into the shader targets
// (shadow map, scene, screen-texture reflection, depth of field, bloom, blend), then copied to the
// back buffer by the HLSL_2D post effect.
#pragma once
#include <cstdint>

struct DrawEntry;
struct ID3DXEffect;
struct IDirect3DBaseTexture9;
struct Model3;

// Before a frame chooses its path, while the shader-mode flag is set: makes the targets when they
// are not made and loads HLSL_3D and HLSL_2D. When a target or an effect is missing the mode is
// switched off (with a log line naming what is missing), so this very frame takes the fixed path.
void PrepareShaderMode();
void ReleaseShaderResources();  // before a device reset or release: targets and effects freed
void RenderShaderPath();        // inside the scene: the HLSL_3D passes, then the post effect
void RenderHLSL_3DPasses();
void RenderHLSL_3D(ID3DXEffect* effect);  // every listed entry, opaque then transparent
void DrawEntryHLSL(ID3DXEffect* effect, const DrawEntry& entry);
ID3DXEffect* LoadHlsl3DEffect();  // effect slot 1 by the load rule ("*** ERROR *** HLSL_3D.fxo")
// The HLSL_3D effect's "Tex1" parameter; does nothing while that effect does not exist.
void SetHlsl3DTexture(IDirect3DBaseTexture9* texture);

extern float g_shaderSceneAngle;  // degrees about Y of the whole scene; nothing in the player sets it

// The cube-map reflection, which nothing in the player calls.
void RenderHLSL_Reflection();
void RenderCubeReflectionScene();
void DrawReflectionObject(int32_t object, ID3DXEffect* effect);
void DrawModelWithEffect(Model3* model, ID3DXEffect* effect);
