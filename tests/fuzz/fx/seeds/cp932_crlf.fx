float4 Color < string UIName = "ソ"; > = {0, 1, 0, 1};  // 色を表
float4 PS() : COLOR { return Color; }
technique T < string Note = "表"; > { pass P0 { PixelShader = compile ps_2_0 PS(); } }
