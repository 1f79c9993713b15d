struct Light { float4 color; float3 dir; float power; };
struct Mixed { int count; float scale; bool on; };
struct Outer { Light light; float k[2]; };
typedef float4 vec4;
typedef Light LightAlias;
Light Lights[2] = { { {1, 0, 0, 1}, {0, 0, 1}, 0.5 }, { float4(0, 1, 0, 1), {0, 1, 0}, 0.25 } };
LightAlias One;
Mixed M = { 3, 0.1, true };
Outer O = { { {0, 0, 0, 1}, {0, 0, 0}, 0.0 }, { 0.2, 0.6 } };
vec4 Tint = {1, 1, 1, 1};
float4 Arrays(float2 uv : TEXCOORD0) : COLOR {
  return float4(Lights[0].color.r * Lights[0].power, Lights[1].color.g * Lights[1].power, One.power, 1) * Tint;
}
float4 Members(float2 uv : TEXCOORD0) : COLOR { return float4(M.count * M.scale, M.on ? 1.0 : 0.0, O.k[1], 1); }
technique Light { pass P0 { PixelShader = compile ps_2_0 Arrays(); } }
technique Member { pass P0 { PixelShader = compile ps_2_0 Members(); } }
