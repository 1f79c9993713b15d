// The shader path's effects and render targets.
#pragma once

void ReleaseShaderResources();  // before a device reset
void MakeShaderTargets();       // sets the made flag, then makes the targets
bool ShaderTargetsMade();
void RenderShaderPath();        // inside the scene: the HLSL passes and the post effect
