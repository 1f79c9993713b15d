// Our .fx front end, on the preprocessed text: reads what the effect framework owns (parameters
// with semantics, annotations and initialisers, structs and typedefs, texture and sampler_state
// blocks, techniques, passes, state assignments and `compile <profile> Entry(args)`) and blanks
// that syntax out of the text, keeping every newline, so the rest is plain HLSL for glslang and its
// messages keep the files' line numbers. It also rewrites what the Windows compiler took and
// glslang's HLSL front end refuses (d3dx_effect_rewrite.cpp).
#pragma once
#include <string>
#include <vector>
#include "platform/d3d/d3dx_effect_eval.h"

struct FxAnnotation {
  std::string name;
  FxType type = FxType::Float;
  std::string text;            // string annotations
  std::vector<float> numbers;  // numeric ones
};

// `compile vs_2_0 VS(args)`.
struct FxShaderCompile {
  bool pixel = false;
  int major = 0, minor = 0;
  std::string profile, entry;
  std::vector<std::string> args;  // uniform arguments as written
  int line = 0;
  std::string file;
};

// One `Name[index] = value;` of a pass or a sampler_state block.
struct FxState {
  std::string name;
  int index = -1;  // the [n] after the name, -1 without one
  int line = 0;
  std::string file;
  enum Kind { Numbers, Word, Null, Compile } kind = Numbers;
  std::vector<double> numbers;  // the value's components (DWORDs exact)
  std::string word;            // a value name (LESSEQUAL) or a parameter (<T>, (T), T)
  int wordIndex = -1;          // T[n]
  std::string indexParameter;  // T[P]: the element is the value of parameter P when the pass is applied
  int compile = -1;            // index into FxEffectText::compiles
};

// A struct of the file: its members in order, flattened into the values of a struct parameter.
struct FxMember {
  std::string name;
  FxTypeInfo type;
  int elements = 0;  // 0: not an array; -1: a size that is no constant
};
struct FxStruct {
  std::string name;
  std::vector<FxMember> members;
};

struct FxParameter {
  std::string name, semantic;
  FxType type = FxType::Float;
  FxClass cls = FxClass::Scalar;
  int rows = 1, cols = 1, elements = 0;  // elements 0: not an array
  int structIndex = -1;                  // a struct parameter's FxEffectText::structs entry
  int samplerRegister = -1;              // `: register(sN)`
  char registerClass = 0;                // `: register(c4)` (or b, i): the constant registers it takes
  int registerIndex = -1;
  std::vector<double> defaults;          // the initialiser's components, flattened in member order
  std::string defaultText;               // string initialiser
  std::vector<FxAnnotation> annotations;
  std::vector<FxState> samplerStates;    // sampler_state { ... }
  std::vector<int> compiles;             // VertexShader / PixelShader variables
  int line = 0;
  std::string file;
};

struct FxPass {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<FxState> states;
  int line = 0;
};

struct FxTechnique {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<FxPass> passes;
  int line = 0;
};

// A function defined in the file, as written (for the wrapper that binds compile arguments).
struct FxFunction {
  std::string name, returnType, returnSemantic;  // semantic with its colon, or empty
  std::vector<std::string> parameters;             // each as written
};

struct FxEffectText {
  std::vector<FxParameter> parameters;
  std::vector<FxStruct> structs;
  std::vector<FxTechnique> techniques;
  std::vector<FxShaderCompile> compiles;
  std::vector<FxFunction> functions;        // the functions defined (with a body)
  std::vector<std::string> writtenGlobals;  // parameters a shader writes: a private copy qz_w_<name> each
  std::string hlsl;                         // the text with the effect syntax blanked
};

// The 4-byte values of one element of a type (a struct's members flattened, arrays included).
int FxTypeSize(const FxEffectText& effect, const FxTypeInfo& type);

// Parses a preprocessed effect's text; false with "file(line): error: text" in *error when it is not one.
bool ParseEffectText(const std::string& text, const std::string& fileName, FxEffectText* out, std::string* error);
