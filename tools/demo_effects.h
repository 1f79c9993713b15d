// Small effects of our own for every technique and parameter the shader path names: the shader
// demo's System/HLSL files, and the tests' working shader mode.
#pragma once
#include <string>

// Every technique and parameter the shader path names. The shadow map holds the light-space depth;
// the scene and depth-of-field passes light the material colour (or Tex1) by vLightDir and Ambient;
// the reflection pass tints by Reflectivity; the blend copies the scene (Tex2) and the bloom
// techniques keep the bright parts.
inline const char kHlsl3DEffect[] = R"(
float4x4 World;
float4x4 WVProj;
float4x4 WView;
float4x4 LightVProj;
float4 Ambient;
float4 vLightDir;
float4 LightColor;
float4 Diffuse = {1, 1, 1, 1};
float4 Light;
int LightFlag;
int ShadowMapFlag;
int ModelLightFlag;
int BloomFlag;
bool TexFlag;
float Margin;
float Reflectivity = 1;
float bloom_power;
float g_fTime;
float uv_offset_u;
float uv_offset_v;
float uv_rot;
texture ShadowTex;
texture Tex1;
texture Tex2;
texture Tex3;
texture g_txScene;
texture EnvTex;
sampler Tex1Sampler = sampler_state { Texture = <Tex1>; MinFilter = POINT; MagFilter = POINT; };
sampler Tex2Sampler = sampler_state { Texture = <Tex2>; MinFilter = POINT; MagFilter = POINT; };
sampler Tex3Sampler = sampler_state { Texture = <Tex3>; MinFilter = POINT; MagFilter = POINT; };
sampler ShadowSampler = sampler_state { Texture = <ShadowTex>; MinFilter = POINT; MagFilter = POINT; };
sampler SceneSampler = sampler_state { Texture = <g_txScene>; };
samplerCUBE EnvSampler = sampler_state { Texture = <EnvTex>; };

struct LitOut { float4 Pos : POSITION; float4 Col : COLOR0; float2 Uv : TEXCOORD0; };
LitOut LitVS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Uv : TEXCOORD0) {
  LitOut o;
  o.Pos = mul(mul(Pos, World), WVProj);
  float3 n = normalize(mul(Normal, (float3x3)World));
  float light = ModelLightFlag == 1 ? saturate(dot(n, -vLightDir.xyz)) : 1.0;
  o.Col = float4(saturate(Ambient.rgb + light), 1) * Diffuse;
  o.Uv = Uv + float2(uv_offset_u, uv_offset_v);
  return o;
}
float4 LitPS(float4 Col : COLOR0, float2 Uv : TEXCOORD0) : COLOR {
  return TexFlag ? tex2D(Tex1Sampler, Uv) * Col : Col;
}
float4 ReflectPS(float4 Col : COLOR0, float2 Uv : TEXCOORD0) : COLOR { return Col * Reflectivity; }

struct DepthOut { float4 Pos : POSITION; float4 Depth : TEXCOORD0; };
DepthOut DepthVS(float4 Pos : POSITION) {
  DepthOut o;
  o.Pos = mul(mul(Pos, World), LightVProj);
  o.Depth = o.Pos;
  return o;
}
float4 DepthPS(float4 Depth : TEXCOORD0) : COLOR { float d = Depth.z / Depth.w; return float4(d, d, d, 1); }

float4 BlendPS(float2 Uv : TEXCOORD0) : COLOR { return tex2D(Tex2Sampler, Uv); }
float4 BloomTexPS(float2 Uv : TEXCOORD0) : COLOR { return tex2D(Tex1Sampler, Uv); }

technique ShadowMapTexZ_Technique { pass P0 { VertexShader = compile vs_2_0 DepthVS(); PixelShader = compile ps_2_0 DepthPS(); } }
technique ShadowMapTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 LitPS(); } }
technique ReflectionModokiTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 ReflectPS(); } }
technique DepthOfFieldTexTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 LitPS(); } }
technique BloomPolyTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 LitPS(); } }
technique BloomTexTechnique { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 BloomTexPS(); } }
technique BlendTechnique { pass P0 { ZEnable = false; AlphaBlendEnable = false; PixelShader = compile ps_2_0 BlendPS(); } }
technique ReflectionBasicTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 LitPS(); } }
technique ReflectionTechnique { pass P0 { VertexShader = compile vs_2_0 LitVS(); PixelShader = compile ps_2_0 ReflectPS(); } }
)";

// The seven post effects; each copies T5 (the device's stage 0) with its own tint.
inline const char kHlsl2DEffect[] = R"(
float g_fTime;
float op[3];
sampler Screen : register(s0);
float4 Copy(float2 Uv : TEXCOORD0) : COLOR { return tex2D(Screen, Uv); }
float4 Mono(float2 Uv : TEXCOORD0) : COLOR { float l = dot(tex2D(Screen, Uv).rgb, float3(0.3, 0.59, 0.11)); return float4(l, l, l, 1); }
float4 Reverse(float2 Uv : TEXCOORD0) : COLOR { return float4(1 - tex2D(Screen, Uv).rgb, 1); }
technique RenderSceneTechnique { pass P0 { ZEnable = false; AlphaBlendEnable = false; PixelShader = compile ps_2_0 Copy(); } }
technique RenderMonochromeTechnique { pass P0 { ZEnable = false; AlphaBlendEnable = false; PixelShader = compile ps_2_0 Mono(); } }
technique RenderSepiaTechnique { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 Mono(); } }
technique RenderReverseTechnique { pass P0 { ZEnable = false; AlphaBlendEnable = false; PixelShader = compile ps_2_0 Reverse(); } }
technique RenderShadeTechnique { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 Copy(); } }
technique RenderMosaicTechnique { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 Copy(); } }
technique RenderYuraYuraTechnique { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 Copy(); } }
)";

// GPU skinning by the first bone index of each vertex; passes is 1 or 2 (the same pass twice).
inline std::string BoneEffect(int passes = 1) {
  // The literal stops right after pass P0 and leaves the technique's brace open, so that another
  // pass can still be appended before the end is added; closing the brace in here would put P1
  // outside the technique and the effect would not compile. In BoneVS, Index.x alone picks the
  // matrix, so it must be 0 to 31 to stay inside matWorld; a vertex with index 1 moves wholly with
  // matWorld[1], with no blending between bones. Vectors stand on the left of mul, so each matrix
  // keeps its translation in the fourth row.
  std::string text = R"(
float4 vLightDir;
float4x4 matWorld[32];
bool bLight;
float fTime;
float4x4 mViewProj;
float uv_offset_u;
float uv_offset_v;
struct BoneOut { float4 Pos : POSITION; float4 Col : COLOR0; float2 Uv : TEXCOORD0; };
BoneOut BoneVS(float4 Pos : POSITION, float4 Index : BLENDINDICES, float3 Normal : NORMAL, float4 Col : COLOR0,
               float2 Uv : TEXCOORD0) {
  BoneOut o;
  float4 p = float4(mul(Pos, matWorld[Index.x]).xyz, 1);
  o.Pos = mul(p, mViewProj);
  o.Col = Col;
  o.Uv = Uv + float2(uv_offset_u, uv_offset_v);
  return o;
}
float4 BonePS(float4 Col : COLOR0) : COLOR { return Col; }
technique BoneTechnique {
  pass P0 { VertexShader = compile vs_2_0 BoneVS(); PixelShader = compile ps_2_0 BonePS(); }
)";
  // P1 names the same two shaders as P0, so a caller that runs each pass in turn draws the same
  // geometry and colours twice. The test is only for more than one: passes of 1, 0 or less leave
  // P0 alone, and 3 still gives two passes, not three. The pass has to go in at this point, while
  // the technique is still open, and it brings its own line break so that the brace added next
  // stands on a line of its own.
  if (passes > 1) text += "  pass P1 { VertexShader = compile vs_2_0 BoneVS(); PixelShader = compile ps_2_0 BonePS(); }\n";
  // This brace ends BoneTechnique for both forms of the text, so it must stay outside the
  // condition above. With the default argument, as WriteDemoEffects calls it, the result runs from
  // the globals through P0 straight to this brace; with 2, the P1 line comes between them. The
  // string is built anew on each call and returned by value, so the caller owns it and may keep or
  // change it. WriteDemoEffects writes its characters from begin to end, so Bone.fx gets no
  // terminating zero.
  return text + "}\n";
}

