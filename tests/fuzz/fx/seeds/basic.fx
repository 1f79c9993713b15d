float4x4 WVP : WORLDVIEWPROJECTION;
float4 Color < string UIName = "Color"; float UIMin = 0; > = {1, 0.5, 0.25, 1};
texture Tex;
sampler Samp : register(s0) = sampler_state {
  Texture = <Tex>; MinFilter = LINEAR; MagFilter = POINT; AddressU = CLAMP; AddressV = WRAP;
};
struct VOut { float4 Pos : POSITION; float2 UV : TEXCOORD0; float4 Col : COLOR0; };
VOut VS(float4 Pos : POSITION, float2 UV : TEXCOORD0) {
  VOut o;
  o.Pos = mul(Pos, WVP);
  o.UV = UV;
  o.Col = Color;
  return o;
}
float4 PS(VOut i) : COLOR { return tex2D(Samp, i.UV) * i.Col; }
technique T < string Mode = "main"; > {
  pass P0 {
    ZEnable = TRUE; CullMode = NONE; AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA;
    VertexShader = compile vs_2_0 VS();
    PixelShader = compile ps_2_0 PS();
  }
  pass P1 { VertexShader = compile vs_2_0 VS(); PixelShader = NULL; }
}
