// The state names an effect's passes and sampler_state blocks may assign, with their value names.
#pragma once
#include <string>
#include <vector>
#include "platform/d3d/d3d9_types.h"

enum class FxTarget {
  RenderState, StageState, SamplerState,  // device states by id
  Texture,                                // pass: Texture[n]; sampler_state: the texture it samples
  Sampler,                                // pass: Sampler[n] = (s)
  VertexShader, PixelShader,
  Transform,                              // WorldTransform[n], ViewTransform, ...
  Filter,                                 // Filter: the minification, magnification and mip filters at once
  LightEnable, Light,                     // LightEnable[n]; LightDiffuse[n] and the other members (id: which)
  Material,                               // MaterialDiffuse and the other members (id: which)
  ShaderConstant,                         // Vertex/PixelShaderConstantF[n] (id: 1 for the pixel shader's)
  ClipPlane,                              // ClipPlane[n]
};

// The members of a light and of the material that pass states set.
enum FxLightMember : DWORD {
  kLightType, kLightDiffuse, kLightSpecular, kLightAmbient, kLightPosition, kLightDirection, kLightRange,
  kLightFalloff, kLightAttenuation0, kLightAttenuation1, kLightAttenuation2, kLightTheta, kLightPhi
};
enum FxMaterialMember : DWORD { kMaterialDiffuse, kMaterialAmbient, kMaterialSpecular, kMaterialEmissive, kMaterialPower };

struct FxValueName {
  const char* name;
  DWORD value;
};

struct FxStateInfo {
  const char* name;
  FxTarget target;
  DWORD id;                   // D3DRS_*, D3DTSS_*, D3DSAMP_* or the D3DTS_* base
  const FxValueName* values;  // value names, null for plain numbers; ends with a null name
  bool isFloat;               // the DWORD holds float bits
  bool isColor = false;       // a D3DCOLOR, also given as float r, g, b[, a]
};

// r, g, b[, a] from 0 to 1 (alpha 1 when missing) as a D3DCOLOR.
DWORD FxColorFromFloats(const std::vector<double>& rgba);

// Filter's value: the minification filter in bits 0-7, magnification 8-15, mip 16-23.
constexpr DWORD FxFilterValue(DWORD min, DWORD mag, DWORD mip) { return min | mag << 8 | mip << 16; }

// Null for names a pass (or a sampler_state block) cannot assign. Names are case-insensitive.
const FxStateInfo* FindPassState(const std::string& name);
const FxStateInfo* FindSamplerState(const std::string& name);
// The value of a name ("LESSEQUAL", "D3DCMP_LESSEQUAL", "RED | GREEN"); false when unknown.
bool FindStateValue(const FxStateInfo& state, const std::string& word, DWORD* value);
