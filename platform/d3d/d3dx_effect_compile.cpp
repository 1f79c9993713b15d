/*
 * Takes one shader entry of an effect through glslang to SPIR-V and then through SPIRV-Cross to
 * GLSL text with reflection data. CompileEffectShader runs the two halves in order: Compile adds a
 * wrapper entry when the pass needs one and sends the source to the compiler's process, then
 * Translate renames inputs, outputs, uniform members and samplers before it asks for the text. The
 * renames must come first because the GLSL is printed from those names, and its lines are then
 * matched by them. A false return can leave *out partly filled.
 */
#include "platform/d3d/d3dx_effect_compile.h"
#include <spirv_cross/spirv_cross_c.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include "platform/d3d/d3dx_effect_compiler_process.h"

namespace {

// The newline goes between lines, so the text has none at its end and a first line starts without
// one.
void AddError(std::string* error, const std::string& line) {
  if (!error->empty()) *error += '\n';
  *error += line;
}

}  // namespace

void TranslateGlslangLog(const char* log, const std::string& file, std::string* error) {
  // "ERROR: a.fx:12: bad" becomes "a.fx(12): error: bad". The first group is greedy, so a colon
  // inside the path, as after a drive letter, stays in the file name.
  static const std::regex kLine(R"(^ERROR: (.*):(\d+): (.*)$)");
  // A null log reads as an empty one and ends at the fallback line below.
  std::istringstream in(log ? log : "");
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) {
      AddError(error, m[1].str() + "(" + m[2].str() + "): error: " + m[3].str());
      any = true;
    } else if (line.rfind("ERROR: ", 0) == 0 && line.find("compilation errors") == std::string::npos) {
      // An error without a position gets only the file's name; 7 is the length of "ERROR: ". The
      // line that merely counts the compilation errors does not come here.
      AddError(error, file + ": error: " + line.substr(7));
      any = true;
    }
  }
  // A refusal leaves at least one line even when the log holds none that is recognized. The flag
  // covers this log only, since *error may hold text from before.
  if (!any) AddError(error, file + ": error: the shader does not compile");
}

namespace {

// The pointer goes into effect.functions and is good only while that vector is unchanged. Of
// several functions with one name the first is taken.
const FxFunction* FindFunction(const FxEffectText& effect, const std::string& name) {
  for (const FxFunction& f : effect.functions)
    if (f.name == name) return &f;
  return nullptr;
}

// What the text of a wrapper may not spell as the file does: glslang takes neither DWORD nor
// vector<half, N> (d3dx_effect_rewrite.cpp edits the file's own text the same way).
std::string GlslangTypes(const std::string& text) {
  // "vector<float, 3>" becomes "float3" and "matrix<half, 4, 3>" becomes "half4x3". Only
  // dimensions written as one digit match; other spellings stay as they are.
  static const std::regex kVector(R"(\bvector\s*<\s*(\w+)\s*,\s*(\d)\s*>)");
  static const std::regex kMatrix(R"(\bmatrix\s*<\s*(\w+)\s*,\s*(\d)\s*,\s*(\d)\s*>)");
  static const std::regex kDword(R"(\bDWORD\b)");
  std::string out = std::regex_replace(text, kVector, "$1$2");
  out = std::regex_replace(out, kMatrix, "$1$2x$3");
  return std::regex_replace(out, kDword, "dword");
}

// The entry glslang compiles is a wrapper of the one the pass names when the Windows compiler
// read more into the call than glslang does: compile arguments bound to the `uniform` parameters
// in order (each cast to its parameter's type, as the compiler truncates a wider one), the
// private copies of the globals a shader writes filled first, and VPOS read whole (glslang gives
// the pixel position as a float4 only). Empty when none of these applies.
bool MakeWrapper(const FxEffectText& fx, const FxFunction& f, const FxShaderCompile& c, std::string* wrapper,
                 std::string* error) {
  // Matches from the parameter's name to its end: name, array size, semantic, default. In "uniform
  // float4 tint : COLOR0 = 1" group 1 is "tint" and group 4 is "= 1"; what stands before the match
  // is qualifiers and type.
  static const std::regex kName(R"((\w+)\s*(\[[^\]]*\])?\s*(:[^=]*)?(=.*)?$)");
  static const std::regex kUniform(R"(^(\w+\s+)*uniform\s)");
  static const std::regex kVpos(R"(:\s*VPOS\b)", std::regex::icase);
  static const std::regex kTrim(R"(^\s+|\s+$)");
  std::string params, call;
  size_t next = 0;
  // Uniform parameters that all have defaults do not ask for a wrapper by themselves. A narrow
  // VPOS, found in the loop, can still set this.
  bool needed = !c.args.empty() || !fx.writtenGlobals.empty();
  for (const std::string& p : f.parameters) {
    std::string trimmed = GlslangTypes(std::regex_replace(p, kTrim, ""));
    // "void" alone is the empty list of f(void).
    if (trimmed == "void" || trimmed.empty()) continue;
    std::smatch m;
    if (!std::regex_search(trimmed, m, kName)) {
      *error = FxLineError(c.file, c.line, "cannot read the parameters of '" + f.name + "'");
      return false;
    }
    std::string name = m[1].str();
    std::vector<std::string> words;
    std::istringstream before(trimmed.substr(0, (size_t)m.position(0)));
    for (std::string w; before >> w;) words.push_back(w);
    // The last word before the name is the type, so qualifiers such as "in" or "const" drop out of
    // the cast.
    std::string type = words.empty() ? std::string() : words.back();
    FxTypeInfo info;
    // Only built-in numeric types get a cast; a struct or an object is passed as written.
    bool numeric = FxBuiltinType(type, &info) && info.cls != FxClass::Object;
    if (!call.empty()) call += ", ";
    if (std::regex_search(trimmed, kUniform)) {
      std::string cast = numeric ? "(" + type + ")" : std::string();
      // Arguments are used up in the order of the uniform parameters, then defaults step in. The
      // parentheses keep an argument with operators whole: "a + b" for an int becomes "(int)(a +
      // b)".
      if (next < c.args.size()) {
        call += cast + "(" + c.args[next++] + ")";
      } else if (m[4].matched) {
        call += cast + "(" + m[4].str().substr(1) + ")";
      } else {
        *error = FxLineError(c.file, c.line, "too few arguments for the uniform parameters of '" + f.name + "'");
        return false;
      }
      // A uniform parameter appears in the call only, never in the wrapper's own parameter list,
      // so it is no shader input.
      continue;
    }
    if (!params.empty()) params += ", ";
    // "float2 pos : VPOS" turns into the wrapper parameter "float4 qz_vpos : VPOS", and the call
    // receives "qz_vpos.xy". One that is already four wide passes through below.
    if (std::regex_search(trimmed, kVpos) && numeric && info.cols < 4 && info.cls != FxClass::Matrix) {
      params += "float4 qz_vpos : VPOS";
      call += std::string("qz_vpos.") + std::string("xyzw").substr(0, (size_t)info.cols);
      needed = true;
      continue;
    }
    // The whole declaration is kept, with its qualifiers and semantic, so the wrapper has the same
    // inputs and outputs as the function it calls.
    params += trimmed;
    call += name;
  }
  // Arguments left over after the last parameter are an error, not silently dropped.
  if (next < c.args.size()) {
    *error = FxLineError(c.file, c.line, "too many arguments for '" + f.name + "'");
    return false;
  }
  // An empty wrapper with a true return tells Compile to use the named entry directly.
  wrapper->clear();
  if (!needed) return true;
  std::string copies;
  // The copies are filled ahead of the call because the function may read them at once. A global
  // "tint" gives "qz_w_tint = tint; ".
  for (const std::string& g : fx.writtenGlobals) copies += "qz_w_" + g + " = " + g + "; ";
  std::string returnType = GlslangTypes(f.returnType);
  // Searched as a word, since the return type's text may carry more than the type. For float4
  // PS(float2 uv : TEXCOORD0, uniform int n) with the argument 2, the wrapper's body is "return
  // PS(uv, (int)(2));".
  bool returns = !std::regex_search(returnType, std::regex(R"(\bvoid\b)"));
  *wrapper = "\n" + returnType + " qz_entry(" + params + ") " + f.returnSemantic + " { " + copies +
             (returns ? "return " : "") + f.name + "(" + call + "); }\n";
  return true;
}

// Makes SPIR-V of the entry the pass names. Errors found here before glslang runs carry the
// position of the compile statement, while glslang's own carry the position in the source.
bool Compile(const EffectCompileInput& in, std::vector<unsigned>* spirv, std::string* error) {
  const FxShaderCompile& c = *in.compile;
  const FxFunction* entry = FindFunction(*in.effect, c.entry);
  if (!entry) {
    *error = FxLineError(c.file, c.line, "entry point '" + c.entry + "' not found");
    return false;
  }
  std::string source = in.effect->hlsl;
  std::string entryName = c.entry;
  std::string wrapper;
  if (!MakeWrapper(*in.effect, *entry, c, &wrapper, error)) return false;
  if (!wrapper.empty()) {
    // Added at the end, where the function and the globals are already declared and the line
    // numbers of the file's own text do not shift.
    source += wrapper;
    entryName = "qz_entry";
  }
  GlslangShader shader;
  shader.source = std::move(source);
  shader.entry = entryName;
  shader.fileName = in.fileName;
  shader.pixel = c.pixel;
  std::string log;
  // A refusal's log is translated line by line. The text of a failed process is already one
  // finished error line, so it replaces *error as it is.
  switch (RunGlslangCompile(shader, spirv, &log)) {
    case GlslangRun::Done: break;
    case GlslangRun::Refused: TranslateGlslangLog(log.c_str(), in.fileName, error); return false;
    case GlslangRun::Failed: *error = log; return false;
  }
  // Success without any words still counts as an error, so Translate gets a module to parse.
  if (spirv->empty()) {
    *error = FxLineError(c.file, c.line, "no code was made for '" + c.entry + "'");
    return false;
  }
  return true;
}

// Gives a static string, or null for arrays, matrices and base types other than 32-bit float, int
// and uint. NameInterface turns the null into an error.
const char* GlslType(spvc_compiler compiler, spvc_type_id typeId) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
  if (spvc_type_get_num_array_dimensions(type) != 0 || spvc_type_get_columns(type) != 1) return nullptr;
  unsigned n = spvc_type_get_vector_size(type);
  // Indexed by component count less one: three floats give kFloat[2], "vec3".
  static const char* kFloat[] = {"float", "vec2", "vec3", "vec4"};
  static const char* kInt[] = {"int", "ivec2", "ivec3", "ivec4"};
  static const char* kUint[] = {"uint", "uvec2", "uvec3", "uvec4"};
  if (n < 1 || n > 4) return nullptr;
  switch (spvc_type_get_basetype(type)) {
    case SPVC_BASETYPE_FP32: return kFloat[n - 1];
    case SPVC_BASETYPE_INT32: return kInt[n - 1];
    case SPVC_BASETYPE_UINT32: return kUint[n - 1];
    default: return nullptr;
  }
}

// Renames the stage's inputs and outputs after their semantics and lists them.
bool NameInterface(spvc_compiler compiler, spvc_resources resources, spvc_resource_type kind, const char* prefix,
                   std::vector<EffectVarying>* list, const std::string& file, std::string* error) {
  const spvc_reflected_resource* items = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, kind, &items, &count);
  for (size_t i = 0; i < count; ++i) {
    const char* semantic = spvc_compiler_get_decoration_string(compiler, items[i].id, SpvDecorationHlslSemanticGOOGLE);
    const char* type = GlslType(compiler, items[i].type_id);
    if (!semantic || !*semantic || !type) {
      AddError(error, file + ": error: '" + std::string(items[i].name) + "' needs a semantic and a vector type");
      return false;
    }
    // With the canonical form, "texcoord" in one stage and "TEXCOORD0" in the other get the same
    // name after the prefix, which is what lets the stages be matched.
    EffectVarying v{CanonicalSemantic(semantic), type};
    // Compared in canonical form, so COLOR and SV_Target0 clash. Both would otherwise get the same
    // GLSL name.
    for (const EffectVarying& other : *list)
      if (other.semantic == v.semantic) {
        AddError(error, file + ": error: semantic " + v.semantic + " is used twice");
        return false;
      }
    // The prefix has to stay in step with the pattern in Translate that finds these declarations
    // in the finished text.
    spvc_compiler_set_name(compiler, items[i].id, (std::string(prefix) + v.semantic).c_str());
    list->push_back(v);
  }
  return true;
}

// The members of a struct parameter's type (and of the structs in it) as "m_<name>": the device
// reads them back from the uniforms' names, and no member is then a GLSL keyword.
void NameStructMembers(spvc_compiler compiler, spvc_type_id typeId, std::vector<spvc_type_id>* done) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
  if (spvc_type_get_basetype(type) != SPVC_BASETYPE_STRUCT) return;
  // The base type drops array dimensions, so S and S[4] lead to the same struct and are renamed
  // once.
  spvc_type_id base = spvc_type_get_base_type_id(type);
  // Without this list a struct used by two parameters would be renamed twice, to "m_m_x".
  if (std::find(done->begin(), done->end(), base) != done->end()) return;
  done->push_back(base);
  spvc_type baseType = spvc_compiler_get_type_handle(compiler, base);
  unsigned members = spvc_type_get_num_member_types(baseType);
  for (unsigned m = 0; m < members; ++m) {
    std::string name = spvc_compiler_get_member_name(compiler, base, m);
    spvc_compiler_set_member_name(compiler, base, m, ("m_" + name).c_str());
    // Members that are not structs return at once; nested structs are renamed in their turn.
    NameStructMembers(compiler, spvc_type_get_member_type(baseType, m), done);
  }
}

// Gives -1 when no parameter has the name. A uniform member is stored with that -1, while for a
// sampler it is an error.
int ParameterIndex(const FxEffectText& effect, const std::string& name) {
  for (size_t i = 0; i < effect.parameters.size(); ++i)
    if (effect.parameters[i].name == name) return (int)i;
  return -1;
}

// SPIR-V to GLSL 3.30: plain uniforms, combined samplers, no 420pack (it put `binding = 0` on two
// samplers: their units are set after linking), one block name for both stages of an effect.
bool Translate(const EffectCompileInput& in, const std::vector<unsigned>& spirv, EffectShaderCode* out,
               std::string* error) {
  spvc_context context = nullptr;
  if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
  // The context owns the IR, the compiler and the strings they return. The guard frees them on
  // every later return, so whatever goes to *out must be a copy.
  struct Guard {
    spvc_context c;
    ~Guard() { spvc_context_destroy(c); }
  } guard{context};
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_compiler_options options = nullptr;
  if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS ||
      spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) {
    AddError(error, in.fileName + ": error: " + spvc_context_get_last_error_string(context));
    return false;
  }
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  // The options work only once installed, and that has to be before the compile call.
  spvc_compiler_install_compiler_options(compiler, options);
  // GLSL 3.30 has no separate texture and sampler objects, so those used together are joined
  // before the text is made.
  spvc_compiler_build_combined_image_samplers(compiler);

  spvc_resources resources = nullptr;
  spvc_compiler_create_shader_resources(compiler, &resources);
  if (!NameInterface(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, "qz_in_", &out->inputs, in.fileName, error) ||
      !NameInterface(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, "qz_out_", &out->outputs, in.fileName,
                     error))
    return false;

  const spvc_reflected_resource* items = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &items, &count);
  for (size_t i = 0; i < count; ++i) {
    // Effect serial 7 gives the block "qz_params7" and its type "QzParams7", so blocks of
    // different effects do not share a name.
    out->block = "qz_params" + std::to_string(in.effectSerial);
    spvc_compiler_set_name(compiler, items[i].id, out->block.c_str());
    spvc_compiler_set_name(compiler, items[i].base_type_id, ("QzParams" + std::to_string(in.effectSerial)).c_str());
    spvc_type type = spvc_compiler_get_type_handle(compiler, items[i].base_type_id);
    unsigned members = spvc_type_get_num_member_types(type);
    std::vector<spvc_type_id> structs;
    for (unsigned m = 0; m < members; ++m) {
      // Copied before the rename, because the returned pointer refers to the compiler's own
      // storage. The copy also still has the HLSL name that the parameter lookup needs.
      std::string name = spvc_compiler_get_member_name(compiler, items[i].base_type_id, m);
      std::string glsl = "p_" + name;  // never a GLSL keyword
      spvc_compiler_set_member_name(compiler, items[i].base_type_id, m, glsl.c_str());
      out->members.push_back({glsl, ParameterIndex(*in.effect, name)});
      NameStructMembers(compiler, spvc_type_get_member_type(type, m), &structs);
    }
    break;  // the Direct3D 9 compatible mode puts every parameter into one block
  }

  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &items, &count);
  std::vector<int> taken;
  for (size_t i = 0; i < count; ++i) {
    EffectSampler s;
    s.parameter = ParameterIndex(*in.effect, items[i].name);
    if (s.parameter < 0 || !FxIsSampler(in.effect->parameters[s.parameter].type)) {
      AddError(error, in.fileName + ": error: sampler '" + std::string(items[i].name) + "' is not a sampler parameter");
      return false;
    }
    s.glslName = "s_" + std::string(items[i].name);
    spvc_compiler_set_name(compiler, items[i].id, s.glslName.c_str());
    s.unit = in.effect->parameters[s.parameter].samplerRegister;
    // Fixed registers are all gathered before free units are given out; otherwise a sampler
    // without one could take a unit that a later sampler claims.
    if (s.unit >= 0) taken.push_back(s.unit);
    out->samplers.push_back(s);
  }
  // Samplers without a register take the lowest free ones in the order they were declared.
  std::sort(out->samplers.begin(), out->samplers.end(),
            [](const EffectSampler& a, const EffectSampler& b) { return a.parameter < b.parameter; });
  for (EffectSampler& s : out->samplers) {
    if (s.unit >= 0) continue;
    // With units 0 and 2 taken, the first sampler without a register gets 1 and the next gets 3.
    int unit = 0;
    while (std::find(taken.begin(), taken.end(), unit) != taken.end()) ++unit;
    s.unit = unit;
    taken.push_back(unit);
  }
  // Checked last, so it covers both the registers the effect names and the units given out above.
  // Direct3D 9 has pixel samplers s0 to s15.
  for (const EffectSampler& s : out->samplers)
    if (s.unit >= 16) {
      AddError(error, in.fileName + ": error: sampler register s" + std::to_string(s.unit) + " is out of range");
      return false;
    }

  const char* source = nullptr;
  if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS) {
    AddError(error, in.fileName + ": error: " + spvc_context_get_last_error_string(context));
    return false;
  }
  // Inputs and outputs become plain globals: the device's wrapper main moves them between the
  // vertex attributes, the varyings of the other stage and the built-ins.
  static const std::regex kInterface(R"(^(?:layout\(location = \d+\) )?(?:(?:flat|noperspective|centroid) )*(?:in|out) (\w+) (qz_(?:in|out)_\w+);$)");
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    // GLSL wants #version first and #extension ahead of other code, so neither can stay in a body
    // that goes into a larger text. Extensions are handed over apart.
    if (line.rfind("#version", 0) == 0) continue;
    if (line.rfind("#extension", 0) == 0) {
      out->extensions += line + "\n";
      continue;
    }
    std::smatch m;
    // "layout(location = 0) in vec2 qz_in_TEXCOORD0;" becomes "vec2 qz_in_TEXCOORD0;". A line has
    // to match as a whole, so uses inside functions are untouched.
    if (std::regex_match(line, m, kInterface)) line = m[1].str() + " " + m[2].str() + ";";
    // Frees the name main for the device's wrapper.
    if (line == "void main()") line = "void qz_main()";
    if (line.find("gl_Position") != std::string::npos) out->writesBuiltinPosition = true;
    out->body += line + "\n";
  }
  return true;
}

}  // namespace

std::string CanonicalSemantic(const std::string& semantic) {
  std::string s;
  // The cast matters: toupper is undefined for a negative char.
  for (char c : semantic) s += (char)std::toupper((unsigned char)c);
  size_t digits = s.size();
  while (digits > 0 && std::isdigit((unsigned char)s[digits - 1])) --digits;
  std::string base = s.substr(0, digits), index = digits < s.size() ? s.substr(digits) : "0";
  // Mapped after the index is split off, so SV_Target2 becomes COLOR2.
  if (base == "SV_TARGET") base = "COLOR";
  else if (base == "SV_POSITION") base = "POSITION";
  else if (base == "SV_DEPTH") base = "DEPTH";
  // Going through a number drops leading zeros: TEXCOORD01 and TEXCOORD1 are the same.
  return base + std::to_string(std::atoi(index.c_str()));
}

bool CompileEffectShader(const EffectCompileInput& input, EffectShaderCode* out, std::string* error) {
  std::vector<unsigned> spirv;
  if (!Compile(input, &spirv, error)) return false;
  out->pixel = input.compile->pixel;
  // A fresh serial for this shader, apart from input.effectSerial, which names the uniform block.
  // None is drawn when the compile fails.
  out->serial = NextEffectSerial();
  return Translate(input, spirv, out, error);
}
