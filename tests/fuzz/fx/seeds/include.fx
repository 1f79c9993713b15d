#include "shared.fxh"
#include "common\light.FXH"
#include <Shared.fxh>
#define SCALE(a, b) ((a) * (b))
#define OPAQUE_STATES AlphaBlendEnable = false; ZEnable = false;
#define LEVEL 2
#if defined(TINT) && LEVEL > 1
float4 Base = TINT;
#elif LEVEL == 1
float4 Base = {1, 1, 1, 1};
#else
#error no level
#endif
#undef LEVEL
#line 40 "other.fxh"
float4 PS(uniform float k) : COLOR { return SCALE(Base, k) * LightColor; }
#define PASS(name, k) technique name { pass P0 { OPAQUE_STATES PixelShader = compile ps_2_0 PS(k); } }
PASS(First, 1.0)
PASS(Second, 0.5)
