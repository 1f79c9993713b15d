// The post effect: the shader path's blend result (T5) stretched over the whole back buffer through
// the work's HLSL_2D effect, with one of seven full-screen techniques.
#pragma once
#include <cstdint>

struct ID3DXEffect;

ID3DXEffect* LoadHlsl2DEffect();  // effect slot 0 by the load rule ("*** ERROR *** HLSL_2D.fxo")
// The technique of a post-effect type 0..6; null for any other type (the effect's current one stays).
const char* PostEffectTechnique(int32_t type);
void RenderHLSL_2D();  // inside the scene, with the back buffer as render target
