struct VOut { float4 Pos : POSITION; float4 C0 : COLOR0; float4 C1 : COLOR1; float2 T : TEXCOORD0; };
VOut VS(float4 Pos : POSITION) {
  VOut o;
  o.Pos = float4(Pos.xy, 0.5, 1);
  o.C0 = float4(2, -1, 0.5, 1);
  o.C1 = float4(2, 0, 0, 1);
  o.T = float2(2, -1);
  return o;
}
float4 Colors(VOut i) : COLOR { return float4(i.C0.r * 0.5, i.C0.g * 0.5 + 0.5, i.C1.r * 0.5, 1); }
technique V11 { pass P0 { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_2_0 Colors(); } }
technique V30 { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Colors(); } }
