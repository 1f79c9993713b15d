/*
 * Loads the effect, chooses a technique from the post-effect type, hands over a running time and
 * three operands, and draws one screen-sized quad per pass. Data flows one way, from the engine's
 * records into the effect's parameters. The time is the only state this code keeps between calls,
 * and it moves on only in calls that find both a device and an effect.
 */
#include "render/hlsl_2d.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "platform/d3d/d3dx_effect.h"
#include "render/effect_slots.h"
#include "render/immediate_draw.h"
#include "render/shader_targets.h"

namespace {
float g_hlsl2DTime = 0;  // +0.001 per frame
}  // namespace

ID3DXEffect* LoadHlsl2DEffect() {
  static constexpr EffectLoadLog log{nullptr, "*** ERROR *** HLSL_2D.fxo", true};
  return LoadEffectSlot(kEffectHlsl2D, log);
}

const char* PostEffectTechnique(int32_t type) {
  static const char* const kTechniques[7] = {
      "RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique", "RenderReverseTechnique",
      "RenderShadeTechnique", "RenderMosaicTechnique",     "RenderYuraYuraTechnique",
  };
  return type >= 0 && type < 7 ? kTechniques[type] : nullptr;
}

void RenderHLSL_2D() {
  IDirect3DDevice9* device = g_framework.device;
  ID3DXEffect* effect = LoadHlsl2DEffect();
  if (!device || !effect) return;
  const float w = static_cast<float>(g_framework.backBufferWidth), h = static_cast<float>(g_framework.backBufferHeight);
  // Corners are already in back-buffer pixels, so no VirtualScreen scale is applied; they run
  // round the edge, as a triangle fan needs.
  const ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {w, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                {w, h, 0, 1, 0xFFFFFFFFu, 1, 1},
                                {0, h, 0, 1, 0xFFFFFFFFu, 0, 1}};
  if (const char* technique = PostEffectTechnique(g_engineMain.postEffectType)) effect->SetTechnique(technique);
  g_hlsl2DTime += 0.001f;
  effect->SetFloat("g_fTime", g_hlsl2DTime);
  effect->SetFloatArray("op", g_engineMain.postEffectOperands, 3);
  UINT passes = 0;
  // A failed Begin returns without End, as End closes only a Begin that succeeded.
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    device->SetTexture(0, g_shaderTargets.texture[kTargetBlend]);
    device->SetFVF(kScreenVertexFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
  }
  effect->End();
}
