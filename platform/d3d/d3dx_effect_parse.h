// Our .fx front end: reads what the effect framework owns (parameters with semantics, annotations
// and initialisers, texture and sampler_state blocks, techniques, passes, state assignments and
// `compile <profile> Entry(args)`) and blanks that syntax out of the text, keeping every newline, so
// the rest is plain HLSL for glslang and its messages keep the file's line numbers.
#pragma once
#include <string>
#include <vector>

enum class FxType {
  Void, Bool, Int, Float, String, Texture, Texture1D, Texture2D, Texture3D, TextureCube,
  Sampler, Sampler1D, Sampler2D, Sampler3D, SamplerCube, VertexShader, PixelShader, Struct
};
enum class FxClass { Scalar, Vector, Matrix, Object, Struct };

bool FxIsTexture(FxType type);
bool FxEqualNoCase(const std::string& a, const char* b);  // ASCII letters in either case
bool FxIsSampler(FxType type);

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
};

// One `Name[index] = value;` of a pass or a sampler_state block.
struct FxState {
  std::string name;
  int index = -1;  // the [n] after the name, -1 without one
  int line = 0;
  enum Kind { Numbers, Word, Null, Compile } kind = Numbers;
  std::vector<double> numbers;  // numbers, true/false and constructor arguments, in order (DWORDs exact)
  std::string word;            // a value name (LESSEQUAL) or a parameter (<T>, (T), T)
  int wordIndex = -1;          // T[n]
  int compile = -1;            // index into FxEffectText::compiles
};

struct FxParameter {
  std::string name, semantic;
  FxType type = FxType::Float;
  FxClass cls = FxClass::Scalar;
  int rows = 1, cols = 1, elements = 0;  // elements 0: not an array
  int samplerRegister = -1;              // `: register(sN)`
  std::vector<float> defaults;
  std::string defaultText;               // string initialiser
  std::vector<FxAnnotation> annotations;
  std::vector<FxState> samplerStates;    // sampler_state { ... }
  std::vector<int> compiles;             // VertexShader / PixelShader variables
  int line = 0;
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
  std::vector<FxTechnique> techniques;
  std::vector<FxShaderCompile> compiles;
  std::vector<FxFunction> functions;  // the functions defined (with a body)
  std::string hlsl;                    // the text with the effect syntax blanked
};

struct FxDefine {
  std::string name, value;
};

// Parses an effect's text; false with "file(line): error: text" in *error when it is not one.
bool ParseEffectText(const std::string& text, const std::string& fileName, const std::vector<FxDefine>& defines,
                     FxEffectText* out, std::string* error);
