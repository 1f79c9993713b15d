// The HLSL compiler library's two jobs on an effect: the preprocessor run over the whole file, and
// one shader entry from HLSL (in its Direct3D 9 compatible mode) to SPIR-V 1.0. The library is not
// written to survive incorrect HLSL (it dereferences null on some shapes), so the effect layer runs
// these in the compiler's own process (d3dx_effect_compiler_process.h), never in the caller's.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The headers an effect includes, as the preprocessor asks for them.
class GlslangHeaders {
 public:
  virtual ~GlslangHeaders() = default;
  // False when there is no such header. True with *name empty makes the include an error whose
  // message is *text. *id names the header for Close.
  virtual bool Open(bool system, const std::string& name, const std::string& includer, size_t depth, int* id,
                    std::string* foundName, std::string* text) = 0;
  virtual void Close(int id) = 0;
};

// preamble: "#define" lines put before the text. False with the library's log in *log.
bool GlslangPreprocess(const std::string& text, const std::string& fileName, const std::string& preamble,
                       GlslangHeaders* headers, std::string* out, std::string* log);

struct GlslangShader {
  std::string source, entry, fileName;
  bool pixel = false;
};

// False with the library's log in *log; true with *spirv empty when it made no code.
bool GlslangCompile(const GlslangShader& shader, std::vector<unsigned>* spirv, std::string* log);
