// Fixtures of render types 6 and 7: small BumpMap and BumpGround effects of our own, and a work laid
// out as the player finds it (an executable folder with its "Data" folder, the working folder) for
// the bump ground's files.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "model/model3.h"
#include "platform/win/files.h"
#include "tests/platform_win_files/temp_folder.h"

// The colour of device stage 0 times the normal map, placed by mWVP; the other parameters feed an
// unused tint so that they stay in the effect.
inline const char kBumpMapEffect[] = R"(
float4x4 mWVP;
float4 vLightDir;
float4 vEyePos;
texture DecaleTex;
texture NormalMap;
sampler DecaleSampler : register(s0);
sampler NormalSampler = sampler_state { Texture = <NormalMap>; MinFilter = POINT; MagFilter = POINT; };
struct BumpOut { float4 Pos : POSITION; float2 Uv : TEXCOORD0; float4 Tint : COLOR0; };
BumpOut BumpVS(float4 Pos : POSITION, float3 Normal : NORMAL, float3 Tangent : TANGENT, float2 Uv : TEXCOORD0) {
  BumpOut o;
  o.Pos = mul(Pos, mWVP);
  o.Uv = Uv;
  o.Tint = float4(1, 1, 1, 1) + 0.0001 * float4(dot(Normal, vLightDir.xyz), dot(Tangent, vEyePos.xyz), 0, 0);
  return o;
}
float4 BumpPS(float2 Uv : TEXCOORD0, float4 Tint : COLOR0) : COLOR {
  return tex2D(DecaleSampler, Uv) * tex2D(NormalSampler, Uv) * Tint;
}
technique BumpMapDraw { pass P0 { VertexShader = compile vs_2_0 BumpVS(); PixelShader = compile ps_2_0 BumpPS(); } }
)";

// The colour texture times the normal map at the ground's own placement.
inline const char kBumpGroundEffect[] = R"(
float g_fTime;
float4x4 g_mWorldViewProjection;
float4x4 g_mWorld;
float4x4 g_mWorldInv;
float4 vLightDir;
float4 vLightInv;
float4 vEyePos;
texture g_txScene;
texture g_tex_nor;
sampler SceneSampler = sampler_state { Texture = <g_txScene>; MinFilter = POINT; MagFilter = POINT; };
sampler NormalSampler = sampler_state { Texture = <g_tex_nor>; MinFilter = POINT; MagFilter = POINT; };
struct GroundOut { float4 Pos : POSITION; float2 Uv : TEXCOORD0; float4 Tint : COLOR0; };
GroundOut GroundVS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 Uv : TEXCOORD0) {
  GroundOut o;
  o.Pos = mul(mul(Pos, g_mWorld), g_mWorldViewProjection);
  o.Uv = Uv;
  o.Tint = float4(1, 1, 1, 1) + 0.0001 * float4(dot(Normal, vLightDir.xyz + vLightInv.xyz), vEyePos.x, g_fTime, 0);
  return o;
}
float4 GroundPS(float2 Uv : TEXCOORD0, float4 Tint : COLOR0) : COLOR {
  return tex2D(SceneSampler, Uv) * tex2D(NormalSampler, Uv) * Tint;
}
technique RenderScene { pass P0 { VertexShader = compile vs_2_0 GroundVS(); PixelShader = compile ps_2_0 GroundPS(); } }
)";

// A material drawn bump-mapped with the model's texture 1 as its colour and texture 2 as its normal map.
inline void SetBumpMaterial(ModelMaterial& mat, int32_t fillMode) {
  mat.fillMode = fillMode;
  mat.textureOn = 1;
  mat.textureIndex = 1;
  mat.bump = 1;
  mat.normalMapTexture = 2;
}

// "<root>" as the executable folder, "<root>/Data" as the data and working folder, while it lives.
class BumpWork {
 public:
  BumpWork() {
    std::memcpy(savedExe_, g_engineMain.executableFolder, sizeof savedExe_);
    std::memcpy(savedData_, g_engineMain.dataFolder, sizeof savedData_);
    root_.MakeFolder("Data/System/HLSL");
    root_.MakeFolder("Data/BumpGround");
    std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", root_.Windows().c_str());
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s\\Data", root_.Windows().c_str());
    SetCurrentDirectoryA(g_engineMain.dataFolder);
  }
  ~BumpWork() {
    std::memcpy(g_engineMain.executableFolder, savedExe_, sizeof savedExe_);
    std::memcpy(g_engineMain.dataFolder, savedData_, sizeof savedData_);
  }
  BumpWork(const BumpWork&) = delete;
  BumpWork& operator=(const BumpWork&) = delete;

  // A file by its path under the executable folder ("Data/BumpGround/BumpGround.x").
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    root_.Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  void Write(const std::string& relative, const std::string& text) const { root_.Write(relative, text); }
  void Remove(const std::string& relative) const { std::filesystem::remove(root_.Host(relative)); }

 private:
  TempFolder root_;
  char savedExe_[256] = {};
  char savedData_[256] = {};
};
