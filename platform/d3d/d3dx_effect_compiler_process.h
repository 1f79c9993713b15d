// The HLSL compiler library's jobs, run in a process of their own (a fork of this program, kept
// for the next job): a crash, an abort or a hang of the library on an effect's text becomes that
// effect's compile error, and the program goes on. Headers are looked up by the caller, in this
// process, when the preprocessor asks for them.
#pragma once
#include <string>
#include <vector>

#include "platform/d3d/d3dx_effect_glslang.h"

// Done: the job's result is in *out / *spirv. Refused: the library refused the text; its log is
// in *log. Failed: the library's process ended or hung; *log holds our one line
// "file: error: the HLSL compiler failed on this file (...)".
enum class GlslangRun { Done, Refused, Failed };

GlslangRun RunGlslangPreprocess(const std::string& text, const std::string& fileName, const std::string& preamble,
                                GlslangHeaders* headers, std::string* out, std::string* log);
GlslangRun RunGlslangCompile(const GlslangShader& shader, std::vector<unsigned>* spirv, std::string* log);

// The longest a job may take before the compiler's process is ended (10 s).
constexpr int kEffectCompileTimeLimitMs = 10000;
