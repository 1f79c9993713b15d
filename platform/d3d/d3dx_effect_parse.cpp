/*
 * Reads the tokens of an effect in one forward pass and produces two things: a description of its
 * structs, parameters and functions in out_, and a list of byte-range edits that strip or rewrite
 * effect syntax glslang would not take. TopLevel picks a handler from the first token, and each
 * handler moves the shared cursor pos_ past what it reads. Typedefs, structs and constant values
 * are stored as they are met, so they have to be declared before use. The first failure clears
 * ok_, which ends the loops and makes callers return, so ok_ must be tested after calls that give
 * no other sign.
 */
#include "platform/d3d/d3dx_effect_parse.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <regex>
#include "platform/d3d/d3dx_effect_parser.h"

namespace {

bool IsNumericType(FxType t) { return t == FxType::Bool || t == FxType::Int || t == FxType::Float; }

// The HLSL name of a numeric type, for the private copy of a written global.
std::string TypeText(const FxEffectText& fx, const FxTypeInfo& t) {
  // A struct goes by its own name and other types are rebuilt from their shape: 4 rows and 3
  // columns of float give "float4x3", a vector of 2 ints "int2".
  if (t.structIndex >= 0) return fx.structs[(size_t)t.structIndex].name;
  std::string scalar = t.type == FxType::Bool ? "bool" : t.type == FxType::Int ? "int" : "float";
  if (t.cls == FxClass::Matrix) return scalar + std::to_string(t.rows) + "x" + std::to_string(t.cols);
  if (t.cls == FxClass::Vector) return scalar + std::to_string(t.cols);
  return scalar;
}

}  // namespace

const std::string& FxParser::FileOf(const FxToken& t) const { return files_[(size_t)t.file]; }

void FxParser::Fail(const FxToken& at, const std::string& message) {
  // Only the first error is kept, since what fails after it is mostly a consequence and would hide
  // the real place.
  if (!ok_) return;
  ok_ = false;
  error_ = FxLineError(FileOf(at), at.line, message);
}

void FxParser::FailUnexpected(const FxToken& t) {
  if (t.kind == FxToken::End) Fail(t, "unexpected end of file");
  else Fail(t, "syntax error: unexpected '" + t.text + "'");
}

bool FxParser::Expect(const char* punct) {
  if (IsPunct(punct)) {
    Next();
    return true;
  }
  // The wrong token is left unread, so the cursor still stands on it. With the cursor past End the
  // token helpers would have nothing to report.
  FailUnexpected(Peek());
  return false;
}

std::string FxParser::ExpectIdent() {
  if (Peek().kind == FxToken::Ident) return Next().text;
  FailUnexpected(Peek());
  // An empty name also comes back on failure, so callers test ok_ before using it.
  return std::string();
}

void FxParser::SkipGroup(const char* open, const char* close) {
  // The cursor must stand on the opening token itself: reading it brings depth to 1, and the
  // matching close brings it back to 0. On return the close has been read, so the group's last
  // token is at pos_ - 1.
  int depth = 0;
  while (ok_) {
    const FxToken& t = Next();
    if (t.kind == FxToken::End) {
      FailUnexpected(t);
      return;
    }
    if (t.kind != FxToken::Punct) continue;
    if (t.text == open) ++depth;
    else if (t.text == close && --depth == 0) return;
  }
}

void FxParser::SkipTo(const char* punct) {
  int depth = 0;
  while (ok_) {
    const FxToken& t = Peek();
    if (t.kind == FxToken::End) {
      FailUnexpected(t);
      return;
    }
    if (t.kind == FxToken::Punct) {
      // Brackets of all three sorts share one depth, so a stop token inside a nested group is
      // passed over. The stop token itself is not consumed.
      if (t.text == "(" || t.text == "{" || t.text == "[") ++depth;
      else if (t.text == ")" || t.text == "}" || t.text == "]") --depth;
      else if (depth == 0 && t.text == punct) return;
    }
    Next();
  }
}

size_t FxParser::ValueEnd(size_t from, const char* stop) const {
  int depth = 0;
  for (size_t i = from; i < tokens_.size(); ++i) {
    const FxToken& t = tokens_[i];
    if (t.kind == FxToken::End) return i;
    if (t.kind != FxToken::Punct) continue;
    if (t.text == "(" || t.text == "{" || t.text == "[") ++depth;
    else if (t.text == ")" || t.text == "}" || t.text == "]") {
      // A closing bracket at depth 0 belongs to the group around the value, so it ends the value.
      // In `{1, 2}, b` the inner comma is at depth 1 and the result is the index of the comma
      // after the brace. The cursor does not move.
      if (depth == 0) return i;
      --depth;
    } else if (depth == 0 && (t.text == "," || t.text == ";" || (stop && t.text == stop))) {
      return i;
    }
  }
  return tokens_.size() - 1;
}

// Edits hold byte offsets into the text, not token indices, and are only collected here. The last
// field tells a blanked range from a replaced one.
void FxParser::Blank(size_t begin, size_t end) { edits_.push_back({begin, end, std::string(), true}); }

// Equal begin and end make an insertion; Declarator uses that to fill an empty pair of brackets.
void FxParser::Replace(size_t begin, size_t end, const std::string& with) { edits_.push_back({begin, end, with, false}); }

bool FxParser::KnownType(const std::string& name, FxTypeInfo* info) const {
  // Typedefs come first, so a typedef hides a struct or built-in type of the same name.
  auto typedefed = typedefs_.find(name);
  if (typedefed != typedefs_.end()) {
    *info = typedefed->second;
    return true;
  }
  for (size_t i = 0; i < out_->structs.size(); ++i)
    if (out_->structs[i].name == name) {
      *info = FxTypeInfo();
      info->type = FxType::Struct;
      info->cls = FxClass::Struct;
      info->structIndex = (int)i;
      return true;
    }
  return FxBuiltinType(name, info);
}

// Begin and end are token indices here, unlike the byte offsets of Blank and Replace.
bool FxParser::Evaluate(size_t begin, size_t end, FxValue* value, std::string* why) {
  return FxEvaluate(tokens_, begin, end, names_, value, why);
}

void FxParser::TopLevel() {
  // Each call reads one top-level item. Words without a case of their own fall through to
  // Declaration, which sorts out variables and functions.
  const FxToken& t = Peek();
  if (t.kind == FxToken::Punct && t.text == ";") {
    Next();
    return;
  }
  if (t.kind == FxToken::Ident && FxEqualNoCase(t.text, "technique")) {
    Technique();
    return;
  }
  if (t.kind == FxToken::Ident && t.text == "struct") {
    FxTypeInfo type;
    if (!StructDefinition(&type)) return;
    if (IsPunct(";")) {
      Next();
      return;
    }
    Declarators(type, Peek().begin, false, false);
    return;
  }
  if (t.kind == FxToken::Ident && (t.text == "cbuffer" || t.text == "tbuffer")) {
    Next();
    if (Peek().kind == FxToken::Ident) Next();
    // The block is stepped over whole: its members do not become parameters and its text gets no
    // edits.
    if (IsPunct("{")) SkipGroup("{", "}");
    if (IsPunct(";")) Next();
    return;
  }
  if (t.kind == FxToken::Ident && t.text == "typedef") {
    Typedef();
    return;
  }
  if (t.kind == FxToken::Ident && t.text == "asm") {
    Fail(t, "asm shaders are not supported");
    return;
  }
  if (t.kind != FxToken::Ident) {
    FailUnexpected(t);
    return;
  }
  Declaration();
}

// Reads either a definition or a reference to an earlier struct. The cursor starts on `struct` and
// ends behind the brace or the name, so the caller handles any declarators that follow.
bool FxParser::StructDefinition(FxTypeInfo* type) {
  Next();  // struct
  FxStruct s;
  if (Peek().kind == FxToken::Ident) s.name = Next().text;
  if (!IsPunct("{")) {  // `struct S x;` names a struct declared before
    if (!KnownType(s.name, type) || type->structIndex < 0) {
      FailUnexpected(Peek());
      return false;
    }
    return true;
  }
  Next();
  static const char* kMemberModifiers[] = {"linear", "centroid", "nointerpolation", "noperspective", "sample",
                                           "row_major", "column_major", "precise", "const", "uniform", "snorm",
                                           "unorm"};
  while (ok_ && !IsPunct("}")) {
    while (Peek().kind == FxToken::Ident &&
           std::any_of(std::begin(kMemberModifiers), std::end(kMemberModifiers),
                       [&](const char* m) { return Peek().text == m; }))
      Next();
    FxTypeInfo memberType;
    if (!ParseType(&memberType, nullptr)) return false;
    for (;;) {
      FxMember m;
      m.type = memberType;
      m.name = ExpectIdent();
      if (!ok_) return false;
      // An unresolved size is stored as -1 instead of failing, because the struct may be used only
      // inside functions. Declarator rejects it once a parameter needs the size.
      m.elements = ArraySize(m.name, true);
      if (!ok_) return false;
      while (IsPunct(":")) {  // semantic
        Next();
        Next();
        if (IsPunct("(")) SkipGroup("(", ")");
      }
      s.members.push_back(m);
      if (IsPunct(",")) {
        Next();
        continue;
      }
      break;
    }
    if (!Expect(";")) return false;
  }
  if (!Expect("}")) return false;
  // The struct is added only when complete, so its members can refer only to structs added before
  // it. That is what ends the recursion in UnsizedMember and FxTypeSize.
  out_->structs.push_back(std::move(s));
  *type = FxTypeInfo();
  type->type = FxType::Struct;
  type->cls = FxClass::Struct;
  type->structIndex = (int)out_->structs.size() - 1;
  return true;
}

void FxParser::Typedef() {
  Next();
  while (IsWord("const") || IsWord("row_major") || IsWord("column_major")) Next();
  FxTypeInfo type;
  if (IsWord("struct")) {
    if (!StructDefinition(&type)) return;
  } else if (!ParseType(&type, nullptr)) {
    return;
  }
  for (;;) {
    std::string name = ExpectIdent();
    if (!ok_) return;
    FxTypeInfo named = type;
    int elements = ArraySize(name, false);
    if (!ok_) return;
    // Array sizes multiply into one flat count: after `typedef float4 Row[3]`, `typedef Row
    // Grid[2]` is stored as 6 elements. Without brackets the size of the base type carries over.
    if (elements > 0) named.elements = elements * std::max(1, type.elements);
    typedefs_[name] = named;
    if (IsPunct(",")) {
      Next();
      continue;
    }
    break;
  }
  Expect(";");
}

// Reads one type name and, if typeEnd is given, sets it to the byte after the type, from which
// Declaration cuts a function's return type. Rewriting a templated type also records an edit.
bool FxParser::ParseType(FxTypeInfo* info, size_t* typeEnd) {
  const FxToken& t = Next();
  if (t.kind != FxToken::Ident) {
    FailUnexpected(t);
    return false;
  }
  if ((t.text == "vector" || t.text == "matrix") && IsPunct("<")) {
    bool matrix = t.text == "matrix";
    Next();
    FxTypeInfo scalar;
    std::string word = ExpectIdent();
    if (!ok_) return false;
    if (!KnownType(word, &scalar) || scalar.cls != FxClass::Scalar) {
      Fail(t, "'" + word + "' is not a scalar type");
      return false;
    }
    int dims[2] = {4, 4};
    for (int d = 0; d < (matrix ? 2 : 1); ++d) {
      if (!Expect(",")) return false;
      // The closing angle bracket is named as an extra stop, since ValueEnd does not count angles
      // as brackets. The size expression thus ends before it, or at the comma between two sizes.
      size_t end = ValueEnd(pos_, ">");
      FxValue v;
      std::string why;
      if (!Evaluate(pos_, end, &v, &why) || v.Count() != 1 || v.v[0] < 1 || v.v[0] > 4) {
        Fail(Peek(), "the size of a " + t.text + " is not 1 to 4");
        return false;
      }
      dims[d] = (int)v.v[0];
      pos_ = end;
    }
    const FxToken& close = Peek();
    if (!Expect(">")) return false;
    *info = scalar;
    info->cls = matrix ? FxClass::Matrix : FxClass::Vector;
    // A vector counts as one row, so `vector<float, 3>` gives 1 x 3 and becomes `float3`, while
    // `matrix<float, 4, 3>` gives 4 x 3 and becomes `float4x3`.
    info->rows = matrix ? dims[0] : 1;
    info->cols = matrix ? dims[1] : dims[0];
    // glslang takes vector<float, N> but not half: the short name serves every scalar.
    std::string scalarWord = word == "DWORD" ? "dword" : word;
    Replace(t.begin, close.end,
            matrix ? scalarWord + std::to_string(dims[0]) + "x" + std::to_string(dims[1])
                   : scalarWord + std::to_string(dims[0]));
    if (typeEnd) *typeEnd = close.end;
    return true;
  }
  if (typeEnd) *typeEnd = t.end;
  // An unknown name is no error here. It is passed on as a struct whose structIndex keeps its
  // default, and its text stays as written.
  if (KnownType(t.text, info)) return true;
  *info = FxTypeInfo();
  info->type = FxType::Struct;
  info->cls = FxClass::Struct;
  return true;
}

// Returns 0 without brackets, -1 for `[]`, or the size. With lenient set, a size that cannot be
// worked out gives -1 as well. A failure returns 0 too, so only ok_ tells it from a plain
// variable.
int FxParser::ArraySize(const std::string& name, bool lenient) {
  if (!IsPunct("[")) return 0;
  size_t openIndex = pos_;
  const FxToken& open = Next();
  if (IsPunct("]")) {
    // The byte just behind the bracket is remembered so that a size found from the initialiser can
    // be inserted there.
    emptySizeAt_ = open.end;
    Next();
    return -1;
  }
  size_t end = ValueEnd(pos_);
  FxValue v;
  std::string why;
  bool known = Evaluate(pos_, end, &v, &why) && v.Count() == 1;
  pos_ = end;
  const FxToken& close = Peek();
  if (!Expect("]")) return 0;
  // The size must be a whole number from 1 to 65536. The test of known comes first because v holds
  // nothing usable when evaluation failed.
  if (!known || v.v[0] < 1 || v.v[0] != std::floor(v.v[0]) || v.v[0] > 65536) {
    if (lenient) return -1;
    Fail(open, "the array size of '" + name + "' is not a positive constant" + (why.empty() ? "" : ": " + why));
    return 0;
  }
  if (IsPunct("[")) {
    Fail(Peek(), "'" + name + "' is an array of arrays");
    return 0;
  }
  int n = (int)v.v[0];
  // Three tokens with a number in the middle are already a literal such as `[4]` and need no edit.
  // `[COUNT]` is three tokens but no number, and `[COUNT * 2]` is five, so with COUNT at 4 they
  // become `[4]` and `[8]`.
  if (pos_ - openIndex != 3 || tokens_[openIndex + 1].kind != FxToken::Number)
    Replace(open.end, close.begin, std::to_string(n));  // glslang sees the number
  return n;
}

void FxParser::Declaration() {
  size_t declBegin = Peek().begin;
  bool isStatic = false, isConst = false;
  static const char* kModifiers[] = {"static", "uniform", "extern", "shared", "const", "volatile", "row_major",
                                     "column_major", "inline", "precise", "groupshared", "nointerpolation"};
  // These edits wait until the kind of declaration is known: statics and functions keep their
  // `const`, and only non-static globals lose it.
  std::vector<std::pair<size_t, size_t>> modifierEdits;
  for (;;) {
    const FxToken& t = Peek();
    bool modifier = false;
    for (const char* m : kModifiers) modifier |= t.kind == FxToken::Ident && t.text == m;
    if (!modifier) break;
    if (t.text == "static") isStatic = true;
    if (t.text == "const") isConst = true;
    // Non-static globals are parameters: their initialisers become our defaults, so `const` and
    // `shared` (one value for effects of a pool) go with them.
    if (t.text == "shared" || t.text == "const") modifierEdits.push_back({t.begin, t.end});
    Next();
  }
  if (IsWord("struct")) {
    FxTypeInfo type;
    if (!StructDefinition(&type)) return;
    if (IsPunct(";")) {
      Next();
      return;
    }
    if (!isStatic)
      for (auto& e : modifierEdits) Blank(e.first, e.second);
    Declarators(type, declBegin, isStatic, isConst);
    return;
  }
  FxTypeInfo type;
  size_t typeBegin = Peek().begin, typeEnd = 0;
  if (!ParseType(&type, &typeEnd)) return;
  if (Peek().kind != FxToken::Ident) {
    FailUnexpected(Peek());
    return;
  }
  // The name is still unread, so a parenthesis one token further on marks a function.
  if (IsPunct("(", 1)) {
    Function(text_.substr(typeBegin, typeEnd - typeBegin), declBegin);
    return;
  }
  // Objects other than samplers are removed from the text as a whole. Their modifiers lie inside
  // that range and are not blanked a second time.
  bool wholeBlank = !isStatic && type.cls == FxClass::Object && !FxIsSampler(type.type);
  if (!isStatic && !wholeBlank)
    for (auto& e : modifierEdits) Blank(e.first, e.second);
  // The type word is kept with the half-open range of parameters it declared: if three exist
  // before `sampler a, b;`, the range is 3 to 5.
  size_t firstParameter = out_->parameters.size();
  size_t typeToken = pos_ - 1;
  Declarators(type, declBegin, isStatic, isConst);
  if (!isStatic && type.type == FxType::Sampler)
    samplerTypeWords_.push_back({tokens_[typeToken].begin, tokens_[typeToken].end, firstParameter,
                                 out_->parameters.size()});
}

void FxParser::Declarators(const FxTypeInfo& type, size_t declBegin, bool isStatic, bool isConst) {
  bool wholeBlank = !isStatic && type.cls == FxClass::Object && !FxIsSampler(type.type);
  // The end of the declaration is not known until the semicolon is read, so globals added by the
  // loop carry a 0 until the last line fills it in. Starting from this index leaves earlier
  // declarations alone.
  size_t firstGlobal = globals_.size();
  for (;;) {
    if (isStatic) StaticDeclarator(type, isConst);
    else Declarator(type, wholeBlank);
    if (!ok_) return;
    if (IsPunct(",")) {
      Next();
      continue;
    }
    break;
  }
  const FxToken& semicolon = Peek();
  if (!Expect(";")) return;
  if (wholeBlank) Blank(declBegin, semicolon.end);
  for (size_t g = firstGlobal; g < globals_.size(); ++g) globals_[g].declarationEnd = semicolon.end;
}

// Statics never become parameters; their declarations stay in the text. For a numeric const the
// value is kept by name when it can be evaluated, and when it cannot, that is no error.
void FxParser::StaticDeclarator(const FxTypeInfo& type, bool isConst) {
  std::string name = ExpectIdent();
  if (!ok_) return;
  int elements = ArraySize(name, true);
  if (!ok_) return;
  while (IsPunct(":")) {
    Next();
    Next();
    if (IsPunct("(")) SkipGroup("(", ")");
  }
  if (!IsPunct("=")) return;
  Next();
  size_t end = ValueEnd(pos_);
  FxValue v;
  std::string why;
  if (isConst && IsNumericType(type.type) && type.structIndex < 0 && elements >= 0 &&
      Evaluate(pos_, end, &v, &why)) {
    FxValue constant;
    if (Shape(type, elements, v, &constant, nullptr)) {
      constants_[name] = constant;
      staticConstants_.insert(name);
    }
  }
  pos_ = end;
}

// Fits a flat list of values to a type and array size. The why pointer may be null, and out is
// written only on success.
bool FxParser::Shape(const FxTypeInfo& type, int elements, const FxValue& v, FxValue* out, std::string* why) {
  int size = FxTypeSize(*out_, type);
  int arrayCount = elements == 0 ? 1 : elements;
  if (elements < 0) {
    if (size <= 0 || v.Count() % size != 0 || v.Count() == 0) {
      if (why) *why = "an initialiser of " + std::to_string(v.Count()) + " values for elements of " + std::to_string(size);
      return false;
    }
    // The element count follows from the values: six values for a `float2 a[]` make 6 / 2 = 3
    // elements. A remainder or an empty list has been refused above.
    arrayCount = v.Count() / size;
  }
  int need = size * arrayCount;
  FxValue r;
  r.type = type.structIndex >= 0 ? FxType::Float : type.type;
  r.rows = type.rows;
  r.cols = type.cols;
  r.elements = elements == 0 ? 0 : arrayCount;
  // Only a single non-struct value may differ from the exact count: `float4 c = 1` repeats the 1
  // four times, and a float3 given four values takes the first three. Arrays and structs must
  // match.
  bool plain = elements == 0 && type.structIndex < 0;
  if (v.Count() == need) r.v = v.v;
  else if (plain && v.Count() == 1) r.v.assign((size_t)need, v.v[0]);
  else if (plain && v.Count() > need) r.v.assign(v.v.begin(), v.v.begin() + need);
  else {
    if (why) *why = "an initialiser of " + std::to_string(v.Count()) + " values for " + std::to_string(need);
    return false;
  }
  // Values are brought to the type they will have: 2.7 becomes 2 and -2.7 becomes -2 for int, and
  // any non-zero becomes 1 for bool. Struct values were marked Float above, so they pass
  // unchanged.
  for (double& x : r.v) {
    if (r.type == FxType::Int) x = std::trunc(x);
    else if (r.type == FxType::Bool) x = x != 0;
  }
  *out = r;
  return true;
}

void FxParser::Function(const std::string& returnType, size_t declBegin) {
  FxFunction f;
  FxBody body{};
  // The search goes back to the start of the declaration, so the recorded range includes modifiers
  // before the return type.
  body.first = TokenAt(declBegin);
  f.name = Next().text;
  f.returnType = returnType;
  body.paramsOpen = pos_;
  Next();  // (
  int depth = 0;
  size_t begin = Peek().begin, first = pos_;
  while (ok_) {
    const FxToken& t = Peek();
    if (t.kind == FxToken::End) {
      FailUnexpected(t);
      return;
    }
    // Commas inside parentheses or square brackets do not split parameters. Angle brackets are not
    // counted, so `vector<float, 4> v` comes out as two pieces.
    if (t.kind == FxToken::Punct && (t.text == "(" || t.text == "[")) ++depth;
    bool close = t.kind == FxToken::Punct && t.text == ")" && depth == 0;
    if (t.kind == FxToken::Punct && (t.text == ")" || t.text == "]") && !close) --depth;
    if (close || (depth == 0 && t.kind == FxToken::Punct && t.text == ",")) {
      // For `()` the closing parenthesis starts where the parameter would, so no empty parameter
      // is stored.
      if (t.begin > begin) {
        std::string parameter = text_.substr(begin, t.begin - begin);
        NameUnnamedParameter(first, pos_, f.parameters.size(), begin, &parameter);
        f.parameters.push_back(std::move(parameter));
      }
      if (close) body.paramsClose = pos_;
      Next();
      begin = Peek().begin;
      first = pos_;
      if (close) break;
      continue;
    }
    Next();
  }
  size_t semanticBegin = Peek().begin;
  while (ok_ && IsPunct(":")) {  // return semantic
    Next();
    Next();
    if (IsPunct("(")) SkipGroup("(", ")");
  }
  f.returnSemantic = text_.substr(semanticBegin, Peek().begin - semanticBegin);
  // A prototype ends here without being added to the functions; only a definition with a body is.
  if (IsPunct(";")) {
    Next();
    return;
  }
  if (!IsPunct("{")) {
    FailUnexpected(Peek());
    return;
  }
  body.open = pos_;
  SkipGroup("{", "}");
  // SkipGroup has already passed the closing brace, hence the step back by one. The body and its
  // function are then added as a pair.
  body.close = pos_ - 1;
  bodies_.push_back(body);
  out_->functions.push_back(std::move(f));
}

void FxParser::NameUnnamedParameter(size_t first, size_t end, size_t index, size_t begin, std::string* parameter) {
  size_t last = end;
  int angles = 0;  // vector<float, 4> is split at its comma: such halves are left as they are
  // Finds the last token before a semantic, default or array size. If that token is a type, no
  // name follows it: in `f(float4 p, float : TEXCOORD0)` the second parameter stops at `float` and
  // becomes `float qz_param1`.
  for (size_t k = first; k < end; ++k) {
    const FxToken& t = tokens_[k];
    if (t.kind == FxToken::Punct && (t.text == ":" || t.text == "=" || t.text == "[")) break;
    if (t.kind == FxToken::Punct && t.text == "<") ++angles;
    if (t.kind == FxToken::Punct && t.text == ">") --angles;
    last = k;
  }
  if (last == end || angles != 0) return;
  const FxToken& type = tokens_[last];
  FxTypeInfo info;
  // `void` is left out so that `f(void)` does not gain a named parameter.
  bool typeEnds = (type.kind == FxToken::Ident && type.text != "void" && KnownType(type.text, &info)) ||
                  (type.kind == FxToken::Punct && type.text == ">");
  if (!typeEnds) return;
  std::string name = " qz_param" + std::to_string(index);
  edits_.push_back({type.end, type.end, name});
  // The stored copy gets the same insertion as the text, or the two would disagree. Subtracting
  // begin turns the text offset into one within the copy.
  parameter->insert(type.end - begin, name);
}

size_t FxParser::TokenAt(size_t byte) const {
  // Walks back from the cursor down to index 0; testing before the decrement keeps the unsigned
  // index from wrapping. Without a match the cursor itself is returned.
  for (size_t i = pos_ + 1; i-- > 0;)
    if (tokens_[i].begin == byte) return i;
  return pos_;
}

const FxMember* FxParser::UnsizedMember(int structIndex) const {
  if (structIndex < 0) return nullptr;
  // Searches nested structs too, depth first. A negative index ends the descent, which covers
  // members that are not structs.
  for (const FxMember& m : out_->structs[(size_t)structIndex].members) {
    if (m.elements < 0) return &m;
    if (const FxMember* inner = UnsizedMember(m.type.structIndex)) return inner;
  }
  return nullptr;
}

void FxParser::Declarator(const FxTypeInfo& declared, bool wholeBlank) {
  FxTypeInfo type = declared;  // one element; a typedef's array size joins the declarator's
  // The size is cleared because FxTypeSize multiplies by it. Left in, Shape would count a
  // typedef's array twice.
  type.elements = 0;
  FxParameter p;
  p.type = type.type;
  p.cls = type.cls;
  p.rows = type.rows;
  p.cols = type.cols;
  p.structIndex = type.structIndex;
  p.line = Peek().line;
  p.file = FileOf(Peek());
  const FxToken& nameToken = Peek();
  p.name = ExpectIdent();
  if (!ok_) return;
  if (const FxMember* m = UnsizedMember(type.structIndex)) {
    Fail(nameToken, "the size of member '" + m->name + "' of '" + p.name + "' is not a constant");
    return;
  }
  int elements = ArraySize(p.name, false);
  if (!ok_) return;
  bool sizedByInitialiser = elements < 0;
  // Copied at once, as any later empty pair of brackets overwrites the member.
  size_t emptySizeAt = emptySizeAt_;
  // With `typedef float4 Row[3]`, `Row a` has 1 * 3 = 3 elements and `Row a[2]` has 6.
  if (declared.elements > 0) elements = std::max(1, elements) * declared.elements;
  while (ok_ && IsPunct(":")) {
    size_t begin = Next().begin;
    const FxToken& what = Next();
    if (what.kind != FxToken::Ident) {
      FailUnexpected(what);
      return;
    }
    if (what.text == "register") {
      Expect("(");
      std::string reg = ExpectIdent();
      char kind = reg.empty() ? 0 : (char)std::tolower((unsigned char)reg[0]);
      // A register counts only as a letter followed by a digit: `c12` gives class c and index 12,
      // and `s3` sampler register 3. A first word such as `vs` is ignored, and the loop below
      // skips whatever follows it.
      bool numbered = reg.size() > 1 && std::isdigit((unsigned char)reg[1]);
      if (numbered && kind == 's') p.samplerRegister = std::atoi(reg.c_str() + 1);
      if (numbered && (kind == 'c' || kind == 'b' || kind == 'i')) {
        p.registerClass = kind;
        p.registerIndex = std::atoi(reg.c_str() + 1);
      }
      while (ok_ && !IsPunct(")") && Peek().kind != FxToken::End) Next();
      Expect(")");
    } else {
      p.semantic = what.text;
    }
    if (!wholeBlank) Blank(begin, tokens_[pos_ - 1].end);
  }
  if (IsPunct("<")) {
    size_t begin = Peek().begin;
    Annotations(&p.annotations);
    if (!wholeBlank) Blank(begin, tokens_[pos_ - 1].end);
  }
  if (IsPunct("=")) {
    // The range starts at the equals sign, so it disappears along with the value.
    size_t begin = Next().begin;
    Initialiser(&p, type, &elements);
    if (!wholeBlank) Blank(begin, tokens_[pos_ - 1].end);
  } else if (sizedByInitialiser) {
    Fail(nameToken, "the array '" + p.name + "' has no size");
  }
  if (!ok_) return;
  if (elements < 0) {
    Fail(nameToken, "the array '" + p.name + "' has no size");
    return;
  }
  // The count is inserted between the brackets: an initialiser of three elements turns `[]` into
  // `[3]`.
  if (sizedByInitialiser && !wholeBlank) Replace(emptySizeAt, emptySizeAt, std::to_string(elements));
  p.elements = elements;
  std::string suffix = elements > 0 ? "[" + std::to_string(elements) + "]" : std::string();
  // Only numeric and struct parameters are listed as globals. The final 0 is the declaration end,
  // which Declarators fills in at the semicolon.
  if (IsNumericType(p.type) || p.structIndex >= 0) globals_.push_back({p.name, TypeText(*out_, type), suffix, 0});
  out_->parameters.push_back(std::move(p));
}

// Starts just behind the equals sign, and the parameter's type decides the form expected. The
// elements argument works both ways: a negative value asks for the size to be taken from the
// initialiser.
void FxParser::Initialiser(FxParameter* p, const FxTypeInfo& type, int* elements) {
  if (FxIsSampler(p->type)) {
    if (FxEqualNoCase(Peek().text, "sampler_state")) Next();
    if (!IsPunct("{")) {
      FailUnexpected(Peek());
      return;
    }
    Next();
    while (ok_ && !IsPunct("}")) State(&p->samplerStates);
    Expect("}");
    return;
  }
  if (p->type == FxType::VertexShader || p->type == FxType::PixelShader) {
    // A shader may stand alone or in a braced list, where a comma before the closing brace is
    // accepted. `null` and `0` are stored as -1, so entries keep their positions.
    bool braces = IsPunct("{");
    if (braces) Next();
    while (ok_) {
      if (FxEqualNoCase(Peek().text, "null") || (Peek().kind == FxToken::Number && Peek().text == "0")) {
        Next();
        p->compiles.push_back(-1);
      } else if (IsWord("compile")) {
        p->compiles.push_back(Compile());
      } else if (IsWord("asm")) {
        Fail(Peek(), "asm shaders are not supported");
      } else {
        FailUnexpected(Peek());
      }
      if (braces && IsPunct(",")) {
        Next();
        if (IsPunct("}")) break;
        continue;
      }
      break;
    }
    if (braces) Expect("}");
    if (*elements < 0) *elements = (int)p->compiles.size();
    return;
  }
  if (p->type == FxType::String) {
    if (Peek().kind == FxToken::String) p->defaultText = Next().text;
    else FailUnexpected(Peek());
    return;
  }
  const FxToken& first = Peek();
  size_t end = ValueEnd(pos_);
  if (!IsNumericType(p->type) && p->structIndex < 0) {  // textures and types we keep no value of
    pos_ = end;
    return;
  }
  FxValue v, shaped;
  std::string why;
  if (!Evaluate(pos_, end, &v, &why) || !Shape(type, *elements, v, &shaped, &why)) {
    Fail(first, "cannot evaluate the initialiser of '" + p->name + "': " + why);
    return;
  }
  pos_ = end;
  if (*elements < 0) *elements = shaped.elements;
  p->defaults = shaped.v;
  // Struct defaults are kept in the parameter alone, as their flat list has no single type to
  // serve as a named constant.
  if (p->structIndex < 0) constants_[p->name] = shaped;
}


// Counts scalar values, not bytes. A struct of a float3 and a `float b[2]` gives 3 + 2 = 5;
// members of unknown size and types that are not numeric add 0.
int FxTypeSize(const FxEffectText& effect, const FxTypeInfo& type) {
  int size = 0;
  if (type.structIndex >= 0 && (size_t)type.structIndex < effect.structs.size()) {
    for (const FxMember& m : effect.structs[(size_t)type.structIndex].members)
      size += FxTypeSize(effect, m.type) * std::max(0, m.elements == 0 ? 1 : m.elements);
  } else if (IsNumericType(type.type)) {
    size = type.rows * type.cols;
  }
  return size * std::max(1, type.elements);
}

bool ParseEffectText(const std::string& text, const std::string& fileName, FxEffectText* out, std::string* error) {
  *out = FxEffectText();
  // The result is cleared first because struct indices count from the start of its list. The
  // parser fills it as it goes, so after a failure it may hold part of the effect.
  FxParser parser(text, fileName, out);
  return parser.Run(error);
}
