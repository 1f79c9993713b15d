#include "render/shader_path.h"

#include "core/engine_records.h"
#include "core/log.h"

namespace {
bool g_shaderTargetsMade = false;
}  // namespace

// No effect or shader target exists until the shader path is built: releasing only clears the
// made flag, making sets it and makes nothing.
void ReleaseShaderResources() { g_shaderTargetsMade = false; }
void MakeShaderTargets() { g_shaderTargetsMade = true; }
bool ShaderTargetsMade() { return g_shaderTargetsMade; }

// Without a shadow-map surface the shader mode switches itself off for the next frames.
void RenderShaderPath() {
  g_capacity.shaderMode = 0;
  Log("ShadowMap 未対応のため、シェーダーモードを使用できません。");
}

void SetHlsl3DTexture(IDirect3DBaseTexture9*) {}
