float4 SurfColor = {0.25, 0.5, 0, 1};
float Gain = 2;
float3 Acc = {0.1, 0, 0};
float4 V = {0.1, 0.2, 0.3, 0.4};
float2 Pair = {0.5, 1.0};
float4 Quad = {0.25, 0.75, 1, 1};
void Add(float v) { Acc.g += v; }
float4 Written() : COLOR { SurfColor.rg *= Gain; Add(0.3); return SurfColor + float4(Acc, 0); }
float4 Casts() : COLOR {
  float a[4] = (float[4])V;
  int b[4] = (int[4])float4(1.5, 2.5, 0, 3);
  float sum = 0;
  for (int i = 0; i < 3; i++) sum += a[i];
  for (int i = 0; i < 2; i++) sum += b[i];
  return float4(sum, i / 4.0, 0, 1);
}
float4 Args(uniform float scale, uniform float3 tint) : COLOR { return float4(tint * scale, 1); }
float4 Position(float2 p : VPOS) : COLOR { return float4(p / 64, 0, 1); }
technique Written { pass P0 { PixelShader = compile ps_3_0 Written(); } }
technique Casts { pass P0 { PixelShader = compile ps_3_0 Casts(); } }
technique Args { pass P0 { PixelShader = compile ps_2_0 Args(Pair, Quad); } }
technique Position { pass P0 { PixelShader = compile ps_3_0 Position(); } }
