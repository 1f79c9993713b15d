float4 Fog = {0, 1, 0, 1};
float4 Diffuse : DIFFUSE = {1, 0.5, 0.25, 1};
texture Tex;
sampler Samp = sampler_state { Texture = <Tex>; Filter = MIN_MAG_LINEAR_MIP_POINT; MipLODBias = -1; MaxAnisotropy = 4; };
float4 Reg : register(c4);
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Samp, uv) * Reg; }
technique T {
  pass P0 {
    Wrap0 = U | V; Wrap15 = 0; FogColor = (Fog); Ambient = (Diffuse);
    LightEnable[0] = TRUE; LightType[0] = DIRECTIONAL; LightDiffuse[0] = (Diffuse); LightRange[0] = 100;
    LightDirection[0] = float3(0, 0, 1);
    MaterialDiffuse = (Diffuse); MaterialPower = 8; ClipPlaneEnable = 1; ClipPlane[0] = float4(0, 1, 0, 0);
    PixelShaderConstantF[4] = float4(0.5, 1, 0.25, 1);
    StencilEnable = FALSE; ColorWriteEnable = RED | GREEN | BLUE | ALPHA; ShadeMode = GOURAUD;
    Sampler[0] = (Samp);
    PixelShader = compile ps_2_0 PS();
  }
}
