// Types of effect declarations and the constant expressions of their initialisers and array
// sizes, evaluated as the effect compiler folds them (`1.0/512`, `normalize(float3(1, 0, 1))`,
// `N*3`, the names of other constants).
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/d3d/d3dx_effect_tokens.h"

enum class FxType {
  Void, Bool, Int, Float, String, Texture, Texture1D, Texture2D, Texture3D, TextureCube,
  Sampler, Sampler1D, Sampler2D, Sampler3D, SamplerCube, VertexShader, PixelShader, Struct
};
enum class FxClass { Scalar, Vector, Matrix, Object, Struct };

bool FxIsTexture(FxType type);
bool FxIsSampler(FxType type);
bool FxEqualNoCase(const std::string& a, const char* b);  // ASCII letters in either case

// A declared type: scalar, vector, matrix, object, or a struct of the file (structIndex).
struct FxTypeInfo {
  FxType type = FxType::Float;
  FxClass cls = FxClass::Scalar;
  int rows = 1, cols = 1;
  int structIndex = -1;
  int elements = 0;  // a typedef of an array type
};

// A built-in type word: bool, int, uint, dword, DWORD, half, float, double and their vector and
// matrix forms (float3, half4x3), vector, matrix, the texture, sampler, string and shader words.
bool FxBuiltinType(const std::string& word, FxTypeInfo* info);

// A constant: Bool, Int or Float components of rows x cols each, in elements (0: not an array).
struct FxValue {
  FxType type = FxType::Float;
  int rows = 1, cols = 1;
  int elements = 0;
  std::vector<double> v;
  int Count() const { return (int)v.size(); }
};

struct FxEvalNames {
  std::function<const FxValue*(const std::string&)> value;        // constants declared before
  std::function<bool(const std::string&, FxTypeInfo*)> type;      // built-in and typedef'd names
};

// Evaluates tokens [begin, end) as one constant expression; false with the reason in *why.
bool FxEvaluate(const std::vector<FxToken>& tokens, size_t begin, size_t end, const FxEvalNames& names,
                FxValue* out, std::string* why);
