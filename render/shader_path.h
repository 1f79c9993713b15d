// The shader path's effects and render targets.
#pragma once

void ReleaseShaderResources();  // before a device reset
void MakeShaderTargets();       // sets the made flag, then makes the targets
bool ShaderTargetsMade();
void RenderShaderPath();        // inside the scene: the HLSL passes and the post effect
struct IDirect3DBaseTexture9;
// The HLSL_3D effect's "Tex1" parameter; does nothing while the effect does not exist.
void SetHlsl3DTexture(IDirect3DBaseTexture9* texture);
