// One shader entry of an effect, from its blanked HLSL through glslang (HLSL in its Direct3D 9
// compatible mode, to SPIR-V 1.0) and SPIRV-Cross (to GLSL 3.30 with plain uniforms).
#pragma once
#include <string>
#include <vector>
#include "platform/d3d/d3d_effect_shader.h"
#include "platform/d3d/d3dx_effect_parse.h"

struct EffectCompileInput {
  const FxEffectText* effect = nullptr;
  const FxShaderCompile* compile = nullptr;
  std::string fileName;
  uint64_t effectSerial = 0;
};

// False with "file(line): error: text" lines in *error.
bool CompileEffectShader(const EffectCompileInput& input, EffectShaderCode* out, std::string* error);

// The canonical form of a semantic: upper case, Direct3D 10 names mapped to their Direct3D 9 ones,
// the index written out ("TEXCOORD" is "TEXCOORD0", "SV_Target" is "COLOR0").
std::string CanonicalSemantic(const std::string& semantic);

// glslang's "ERROR: name:line: text" lines as "name(line): error: text" lines added to *error.
void TranslateGlslangLog(const char* log, const std::string& file, std::string* error);
