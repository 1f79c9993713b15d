// A fixture work for the shader mode: a temporary data folder whose System/HLSL folder holds
// small HLSL_3D, HLSL_2D and Bone effects of our own (or broken ones, or none), made the engine's
// data folder while it lives.
#pragma once
#include <cstring>
#include <string>

#include "core/engine_records.h"
#include "tools/demo_effects.h"
#include "tests/platform_win_files/temp_folder.h"

// An undeclared name on line 3.
inline const char kBrokenEffect[] = R"(float4x4 World;
float4 VS(float4 Pos : POSITION) : POSITION {
  return mul(Pos, Undeclared);
}
technique T { pass P0 { VertexShader = compile vs_2_0 VS(); } }
)";

// The data folder of a fixture work: effects are written into System/HLSL under it.
class ShaderWork {
 public:
  ShaderWork() {
    std::memcpy(saved_, g_engineMain.dataFolder, sizeof saved_);
    folder_.MakeFolder("System/HLSL");
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder_.Windows().c_str());
  }
  ~ShaderWork() { std::memcpy(g_engineMain.dataFolder, saved_, sizeof saved_); }
  ShaderWork(const ShaderWork&) = delete;
  ShaderWork& operator=(const ShaderWork&) = delete;

  void Write(const std::string& file, const std::string& text) const { folder_.Write("System/HLSL/" + file, text); }
  void Remove(const std::string& file) const { std::filesystem::remove(folder_.Host("System/HLSL/" + file)); }
  // The three effects of a working shader mode.
  void WriteAll(int bonePasses = 1) const {
    Write("HLSL_3D.fx", kHlsl3DEffect);
    Write("HLSL_2D.fx", kHlsl2DEffect);
    Write("Bone.fx", BoneEffect(bonePasses));
  }
  std::string Host(const std::string& relative = "") const { return folder_.Host(relative); }

 private:
  TempFolder folder_;
  char saved_[256] = {};
};
