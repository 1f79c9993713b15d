#include "platform/d3d/d3dx_effect_parse.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <regex>
#include "platform/d3d/d3dx_effect_rewrite.h"

namespace {

using Token = FxToken;

bool IsNumericType(FxType t) { return t == FxType::Bool || t == FxType::Int || t == FxType::Float; }

// The HLSL name of a numeric type, for the private copy of a written global.
std::string TypeText(const FxEffectText& fx, const FxTypeInfo& t) {
  if (t.structIndex >= 0) return fx.structs[(size_t)t.structIndex].name;
  std::string scalar = t.type == FxType::Bool ? "bool" : t.type == FxType::Int ? "int" : "float";
  if (t.cls == FxClass::Matrix) return scalar + std::to_string(t.rows) + "x" + std::to_string(t.cols);
  if (t.cls == FxClass::Vector) return scalar + std::to_string(t.cols);
  return scalar;
}

class Parser {
 public:
  Parser(const std::string& text, const std::string& file, FxEffectText* out) : text_(text), out_(out) {
    FxTokens tokens = TokenizeEffect(text, file);
    tokens_ = std::move(tokens.tokens);
    files_ = std::move(tokens.files);
    names_.value = [this](const std::string& name) -> const FxValue* {
      auto found = constants_.find(name);
      return found == constants_.end() ? nullptr : &found->second;
    };
    names_.type = [this](const std::string& name, FxTypeInfo* info) { return KnownType(name, info); };
  }

  bool Run(std::string* error) {
    while (ok_ && Peek().kind != Token::End) TopLevel();
    if (ok_) InferSamplerTypes();
    if (ok_) Rewrite();
    if (!ok_) {
      *error = error_;
      return false;
    }
    out_->hlsl = ApplyFxEdits(text_, edits_);
    return true;
  }

 private:
  const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  const Token& Next() {
    const Token& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Punct && t.text == p;
  }
  bool IsWord(const char* w, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Ident && t.text == w;
  }
  const std::string& FileOf(const Token& t) const { return files_[(size_t)t.file]; }

  void Fail(const Token& at, const std::string& message) {
    if (!ok_) return;
    ok_ = false;
    error_ = FxLineError(FileOf(at), at.line, message);
  }
  void FailUnexpected(const Token& t) {
    if (t.kind == Token::End) Fail(t, "unexpected end of file");
    else Fail(t, "syntax error: unexpected '" + t.text + "'");
  }
  bool Expect(const char* punct) {
    if (IsPunct(punct)) {
      Next();
      return true;
    }
    FailUnexpected(Peek());
    return false;
  }
  std::string ExpectIdent() {
    if (Peek().kind == Token::Ident) return Next().text;
    FailUnexpected(Peek());
    return std::string();
  }

  // Skips a balanced group that starts at the current opening token.
  void SkipGroup(const char* open, const char* close) {
    int depth = 0;
    while (ok_) {
      const Token& t = Next();
      if (t.kind == Token::End) {
        FailUnexpected(t);
        return;
      }
      if (t.kind != Token::Punct) continue;
      if (t.text == open) ++depth;
      else if (t.text == close && --depth == 0) return;
    }
  }
  // Moves to the next `punct` outside brackets (not past it).
  void SkipTo(const char* punct) {
    int depth = 0;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) {
        FailUnexpected(t);
        return;
      }
      if (t.kind == Token::Punct) {
        if (t.text == "(" || t.text == "{" || t.text == "[") ++depth;
        else if (t.text == ")" || t.text == "}" || t.text == "]") --depth;
        else if (depth == 0 && t.text == punct) return;
      }
      Next();
    }
  }
  // The token index of the end of a value: the next ',' or ';' (or `stop`) outside brackets.
  size_t ValueEnd(size_t from, const char* stop = nullptr) const {
    int depth = 0;
    for (size_t i = from; i < tokens_.size(); ++i) {
      const Token& t = tokens_[i];
      if (t.kind == Token::End) return i;
      if (t.kind != Token::Punct) continue;
      if (t.text == "(" || t.text == "{" || t.text == "[") ++depth;
      else if (t.text == ")" || t.text == "}" || t.text == "]") {
        if (depth == 0) return i;
        --depth;
      } else if (depth == 0 && (t.text == "," || t.text == ";" || (stop && t.text == stop))) {
        return i;
      }
    }
    return tokens_.size() - 1;
  }

  void Blank(size_t begin, size_t end) { edits_.push_back({begin, end, std::string(), true}); }
  void Replace(size_t begin, size_t end, const std::string& with) { edits_.push_back({begin, end, with, false}); }

  bool KnownType(const std::string& name, FxTypeInfo* info) const {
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

  bool Evaluate(size_t begin, size_t end, FxValue* value, std::string* why) {
    return FxEvaluate(tokens_, begin, end, names_, value, why);
  }

  void TopLevel() {
    const Token& t = Peek();
    if (t.kind == Token::Punct && t.text == ";") {
      Next();
      return;
    }
    if (t.kind == Token::Ident && FxEqualNoCase(t.text, "technique")) {
      Technique();
      return;
    }
    if (t.kind == Token::Ident && t.text == "struct") {
      FxTypeInfo type;
      if (!StructDefinition(&type)) return;
      if (IsPunct(";")) {
        Next();
        return;
      }
      Declarators(type, Peek().begin, false, false);
      return;
    }
    if (t.kind == Token::Ident && (t.text == "cbuffer" || t.text == "tbuffer")) {
      Next();
      if (Peek().kind == Token::Ident) Next();
      if (IsPunct("{")) SkipGroup("{", "}");
      if (IsPunct(";")) Next();
      return;
    }
    if (t.kind == Token::Ident && t.text == "typedef") {
      Typedef();
      return;
    }
    if (t.kind == Token::Ident && t.text == "asm") {
      Fail(t, "asm shaders are not supported");
      return;
    }
    if (t.kind != Token::Ident) {
      FailUnexpected(t);
      return;
    }
    Declaration();
  }

  // `struct Name { members }`: records the struct; leaves the position after its '}'.
  bool StructDefinition(FxTypeInfo* type) {
    Next();  // struct
    FxStruct s;
    if (Peek().kind == Token::Ident) s.name = Next().text;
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
      while (Peek().kind == Token::Ident &&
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
    out_->structs.push_back(std::move(s));
    *type = FxTypeInfo();
    type->type = FxType::Struct;
    type->cls = FxClass::Struct;
    type->structIndex = (int)out_->structs.size() - 1;
    return true;
  }

  // `typedef [const] type Name[size], ...;` (the type may be a struct defined there).
  void Typedef() {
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

  // A type at the position: built-in words, vector<T, N> and matrix<T, R, C>, structs and typedefs.
  // Unknown words are types glslang may know (a struct-like type without a layout here).
  bool ParseType(FxTypeInfo* info, size_t* typeEnd) {
    const Token& t = Next();
    if (t.kind != Token::Ident) {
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
      const Token& close = Peek();
      if (!Expect(">")) return false;
      *info = scalar;
      info->cls = matrix ? FxClass::Matrix : FxClass::Vector;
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
    if (KnownType(t.text, info)) return true;
    *info = FxTypeInfo();
    info->type = FxType::Struct;
    info->cls = FxClass::Struct;
    return true;
  }

  // `[size]` after a name, as a constant expression; 0 without one, -1 for `[]` (sized by the
  // initialiser). With lenient set, a size that is no constant gives -1 instead of an error.
  int ArraySize(const std::string& name, bool lenient) {
    if (!IsPunct("[")) return 0;
    size_t openIndex = pos_;
    const Token& open = Next();
    if (IsPunct("]")) {
      emptySizeAt_ = open.end;
      Next();
      return -1;
    }
    size_t end = ValueEnd(pos_);
    FxValue v;
    std::string why;
    bool known = Evaluate(pos_, end, &v, &why) && v.Count() == 1;
    pos_ = end;
    const Token& close = Peek();
    if (!Expect("]")) return 0;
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
    if (pos_ - openIndex != 3 || tokens_[openIndex + 1].kind != Token::Number)
      Replace(open.end, close.begin, std::to_string(n));  // glslang sees the number
    return n;
  }

  void Declaration() {
    size_t declBegin = Peek().begin;
    bool isStatic = false, isConst = false;
    static const char* kModifiers[] = {"static", "uniform", "extern", "shared", "const", "volatile", "row_major",
                                       "column_major", "inline", "precise", "groupshared", "nointerpolation"};
    std::vector<std::pair<size_t, size_t>> modifierEdits;
    for (;;) {
      const Token& t = Peek();
      bool modifier = false;
      for (const char* m : kModifiers) modifier |= t.kind == Token::Ident && t.text == m;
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
    if (Peek().kind != Token::Ident) {
      FailUnexpected(Peek());
      return;
    }
    if (IsPunct("(", 1)) {
      Function(text_.substr(typeBegin, typeEnd - typeBegin), declBegin);
      return;
    }
    bool wholeBlank = !isStatic && type.cls == FxClass::Object && !FxIsSampler(type.type);
    if (!isStatic && !wholeBlank)
      for (auto& e : modifierEdits) Blank(e.first, e.second);
    size_t firstParameter = out_->parameters.size();
    size_t typeToken = pos_ - 1;
    Declarators(type, declBegin, isStatic, isConst);
    if (!isStatic && type.type == FxType::Sampler)
      samplerTypeWords_.push_back({tokens_[typeToken].begin, tokens_[typeToken].end, firstParameter,
                                   out_->parameters.size()});
  }

  // The names of one declaration, to its ';'.
  void Declarators(const FxTypeInfo& type, size_t declBegin, bool isStatic, bool isConst) {
    bool wholeBlank = !isStatic && type.cls == FxClass::Object && !FxIsSampler(type.type);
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
    const Token& semicolon = Peek();
    if (!Expect(";")) return;
    if (wholeBlank) Blank(declBegin, semicolon.end);
    for (size_t g = firstGlobal; g < globals_.size(); ++g) globals_[g].declarationEnd = semicolon.end;
  }

  // A static global: shader code for glslang; a `static const` is also a constant for the
  // initialisers and sizes after it (when it can be evaluated here).
  void StaticDeclarator(const FxTypeInfo& type, bool isConst) {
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

  // v as a value of the type: a single number fills a scalar, vector or matrix; a longer vector
  // is cut (as the compiler truncates); otherwise the counts must match. `[]` takes the count.
  bool Shape(const FxTypeInfo& type, int elements, const FxValue& v, FxValue* out, std::string* why) {
    int size = FxTypeSize(*out_, type);
    int arrayCount = elements == 0 ? 1 : elements;
    if (elements < 0) {
      if (size <= 0 || v.Count() % size != 0 || v.Count() == 0) {
        if (why) *why = "an initialiser of " + std::to_string(v.Count()) + " values for elements of " + std::to_string(size);
        return false;
      }
      arrayCount = v.Count() / size;
    }
    int need = size * arrayCount;
    FxValue r;
    r.type = type.structIndex >= 0 ? FxType::Float : type.type;
    r.rows = type.rows;
    r.cols = type.cols;
    r.elements = elements == 0 ? 0 : arrayCount;
    bool plain = elements == 0 && type.structIndex < 0;
    if (v.Count() == need) r.v = v.v;
    else if (plain && v.Count() == 1) r.v.assign((size_t)need, v.v[0]);
    else if (plain && v.Count() > need) r.v.assign(v.v.begin(), v.v.begin() + need);
    else {
      if (why) *why = "an initialiser of " + std::to_string(v.Count()) + " values for " + std::to_string(need);
      return false;
    }
    for (double& x : r.v) {
      if (r.type == FxType::Int) x = std::trunc(x);
      else if (r.type == FxType::Bool) x = x != 0;
    }
    *out = r;
    return true;
  }

  void Function(const std::string& returnType, size_t declBegin) {
    FxFunction f;
    FxBody body{};
    body.first = TokenAt(declBegin);
    f.name = Next().text;
    f.returnType = returnType;
    body.paramsOpen = pos_;
    Next();  // (
    int depth = 0;
    size_t begin = Peek().begin, first = pos_;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) {
        FailUnexpected(t);
        return;
      }
      if (t.kind == Token::Punct && (t.text == "(" || t.text == "[")) ++depth;
      bool close = t.kind == Token::Punct && t.text == ")" && depth == 0;
      if (t.kind == Token::Punct && (t.text == ")" || t.text == "]") && !close) --depth;
      if (close || (depth == 0 && t.kind == Token::Punct && t.text == ",")) {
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
    body.close = pos_ - 1;
    bodies_.push_back(body);
    out_->functions.push_back(std::move(f));
  }

  // A parameter written without a name (`float4 : POSITION`, valid HLSL) gets one, qz_param<index>,
  // in the text and in *parameter: glslang's HLSL front end crashes on an unnamed parameter of an
  // entry point. Tokens [first, end) are the parameter, which begins at byte begin.
  void NameUnnamedParameter(size_t first, size_t end, size_t index, size_t begin, std::string* parameter) {
    size_t last = end;
    int angles = 0;  // vector<float, 4> is split at its comma: such halves are left as they are
    for (size_t k = first; k < end; ++k) {
      const Token& t = tokens_[k];
      if (t.kind == Token::Punct && (t.text == ":" || t.text == "=" || t.text == "[")) break;
      if (t.kind == Token::Punct && t.text == "<") ++angles;
      if (t.kind == Token::Punct && t.text == ">") --angles;
      last = k;
    }
    if (last == end || angles != 0) return;
    const Token& type = tokens_[last];
    FxTypeInfo info;
    bool typeEnds = (type.kind == Token::Ident && type.text != "void" && KnownType(type.text, &info)) ||
                    (type.kind == Token::Punct && type.text == ">");
    if (!typeEnds) return;
    std::string name = " qz_param" + std::to_string(index);
    edits_.push_back({type.end, type.end, name});
    parameter->insert(type.end - begin, name);
  }

  size_t TokenAt(size_t byte) const {
    for (size_t i = pos_ + 1; i-- > 0;)
      if (tokens_[i].begin == byte) return i;
    return pos_;
  }

  // The struct's member whose size is no constant, or null.
  const FxMember* UnsizedMember(int structIndex) const {
    if (structIndex < 0) return nullptr;
    for (const FxMember& m : out_->structs[(size_t)structIndex].members) {
      if (m.elements < 0) return &m;
      if (const FxMember* inner = UnsizedMember(m.type.structIndex)) return inner;
    }
    return nullptr;
  }

  void Declarator(const FxTypeInfo& declared, bool wholeBlank) {
    FxTypeInfo type = declared;  // one element; a typedef's array size joins the declarator's
    type.elements = 0;
    FxParameter p;
    p.type = type.type;
    p.cls = type.cls;
    p.rows = type.rows;
    p.cols = type.cols;
    p.structIndex = type.structIndex;
    p.line = Peek().line;
    p.file = FileOf(Peek());
    const Token& nameToken = Peek();
    p.name = ExpectIdent();
    if (!ok_) return;
    if (const FxMember* m = UnsizedMember(type.structIndex)) {
      Fail(nameToken, "the size of member '" + m->name + "' of '" + p.name + "' is not a constant");
      return;
    }
    int elements = ArraySize(p.name, false);
    if (!ok_) return;
    bool sizedByInitialiser = elements < 0;
    size_t emptySizeAt = emptySizeAt_;
    if (declared.elements > 0) elements = std::max(1, elements) * declared.elements;
    while (ok_ && IsPunct(":")) {
      size_t begin = Next().begin;
      const Token& what = Next();
      if (what.kind != Token::Ident) {
        FailUnexpected(what);
        return;
      }
      if (what.text == "register") {
        Expect("(");
        std::string reg = ExpectIdent();
        char kind = reg.empty() ? 0 : (char)std::tolower((unsigned char)reg[0]);
        bool numbered = reg.size() > 1 && std::isdigit((unsigned char)reg[1]);
        if (numbered && kind == 's') p.samplerRegister = std::atoi(reg.c_str() + 1);
        if (numbered && (kind == 'c' || kind == 'b' || kind == 'i')) {
          p.registerClass = kind;
          p.registerIndex = std::atoi(reg.c_str() + 1);
        }
        while (ok_ && !IsPunct(")") && Peek().kind != Token::End) Next();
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
    if (sizedByInitialiser && !wholeBlank) Replace(emptySizeAt, emptySizeAt, std::to_string(elements));
    p.elements = elements;
    std::string suffix = elements > 0 ? "[" + std::to_string(elements) + "]" : std::string();
    if (IsNumericType(p.type) || p.structIndex >= 0) globals_.push_back({p.name, TypeText(*out_, type), suffix, 0});
    out_->parameters.push_back(std::move(p));
  }

  void Initialiser(FxParameter* p, const FxTypeInfo& type, int* elements) {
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
      bool braces = IsPunct("{");
      if (braces) Next();
      while (ok_) {
        if (FxEqualNoCase(Peek().text, "null") || (Peek().kind == Token::Number && Peek().text == "0")) {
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
      if (Peek().kind == Token::String) p->defaultText = Next().text;
      else FailUnexpected(Peek());
      return;
    }
    const Token& first = Peek();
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
    if (p->structIndex < 0) constants_[p->name] = shaped;
  }

  int Compile() {
    FxShaderCompile c;
    c.line = Peek().line;
    c.file = FileOf(Peek());
    Next();  // compile
    const Token& profile = Next();
    static const std::regex kProfile(R"(^(vs|ps)_([0-9])_([0-9x]|a|b|sw)$)");
    std::smatch m;
    if (profile.kind != Token::Ident || !std::regex_match(profile.text, m, kProfile)) {
      Fail(profile, "unknown shader profile '" + profile.text + "'");
      return -1;
    }
    c.profile = profile.text;
    c.pixel = m[1].str() == "ps";
    c.major = std::atoi(m[2].str().c_str());
    std::string minor = m[3].str();
    c.minor = std::isdigit((unsigned char)minor[0]) ? std::atoi(minor.c_str()) : 0;
    c.entry = ExpectIdent();
    if (!Expect("(")) return -1;
    std::string arg;
    int depth = 0;
    while (ok_) {
      const Token& t = Next();
      if (t.kind == Token::End) {
        FailUnexpected(t);
        return -1;
      }
      if (t.kind == Token::Punct && t.text == "(") ++depth;
      if (t.kind == Token::Punct && t.text == ")" && depth-- == 0) break;
      if (t.kind == Token::Punct && t.text == "," && depth == 0) {
        c.args.push_back(arg);
        arg.clear();
        continue;
      }
      bool join = !arg.empty() && !Touches(tokens_[pos_ - 2], t);
      arg += (join ? " " : "") + (t.kind == Token::String ? "\"" + t.text + "\"" : t.text);
    }
    if (!arg.empty()) c.args.push_back(arg);
    out_->compiles.push_back(c);
    return (int)out_->compiles.size() - 1;
  }

  // `Name[index] = value;`
  void State(std::vector<FxState>* states) {
    FxState s;
    s.line = Peek().line;
    s.file = FileOf(Peek());
    s.name = ExpectIdent();
    if (!ok_) return;
    if (IsPunct("[")) {
      const Token& open = Next();
      size_t end = ValueEnd(pos_);
      FxValue v;
      std::string why;
      if (!Evaluate(pos_, end, &v, &why) || v.Count() != 1 || v.v[0] < 0) {
        Fail(open, "the index of state '" + s.name + "' is not a constant");
        return;
      }
      s.index = (int)v.v[0];
      pos_ = end;
      Expect("]");
    }
    if (!Expect("=")) return;
    if (IsWord("compile")) {
      s.kind = FxState::Compile;
      s.compile = Compile();
    } else if (IsWord("asm")) {
      Fail(Peek(), "asm shaders are not supported");
      return;
    } else if (FxEqualNoCase(Peek().text, "null") && IsPunct(";", 1)) {
      Next();
      s.kind = FxState::Null;
    } else {
      StateValue(&s);
    }
    if (ok_) Expect(";");
    states->push_back(std::move(s));
  }

  void StateValue(FxState* s) {
    size_t begin = pos_, end = ValueEnd(pos_);
    if (end == begin || tokens_[end].text != ";") {
      FailUnexpected(Peek(end - pos_));
      return;
    }
    pos_ = end;
    // <T>, (T), T, T[n] and T[P] name a value or a parameter; "A | B" combines value names.
    size_t a = begin, b = end;
    if (b - a >= 3 && tokens_[a].kind == Token::Punct && tokens_[b - 1].kind == Token::Punct &&
        ((tokens_[a].text == "<" && tokens_[b - 1].text == ">") || (tokens_[a].text == "(" && tokens_[b - 1].text == ")")))
      ++a, --b;
    const Token& first = tokens_[a];
    bool word = first.kind == Token::Ident && first.text != "true" && first.text != "false" &&
                !(b - a > 1 && tokens_[a + 1].text == "(") && !staticConstants_.count(first.text);
    if (word && b - a >= 4 && tokens_[a + 1].text == "[" && tokens_[b - 1].text == "]") {
      s->kind = FxState::Word;
      s->word = first.text;
      FxValue v;
      std::string why;
      // A parameter's name picks the element when the pass is applied, whatever its initial value.
      if (b - a == 4 && tokens_[a + 2].kind == Token::Ident && !staticConstants_.count(tokens_[a + 2].text)) {
        s->indexParameter = tokens_[a + 2].text;
      } else if (Evaluate(a + 2, b - 1, &v, &why) && v.Count() == 1 && v.v[0] >= 0) {
        s->wordIndex = (int)v.v[0];
      } else {
        Fail(tokens_[a + 2], "the index of '" + first.text + "' is not a constant or a parameter");
      }
      return;
    }
    if (word) {
      s->kind = FxState::Word;
      for (size_t i = a; i < b; ++i) {
        bool wantWord = (i - a) % 2 == 0;
        if (wantWord ? tokens_[i].kind != Token::Ident : tokens_[i].text != "|") {
          Fail(tokens_[i], "unsupported value of state '" + s->name + "'");
          return;
        }
        s->word += tokens_[i].text;
      }
      return;
    }
    FxValue v;
    std::string why;
    if (!Evaluate(begin, end, &v, &why)) {
      Fail(tokens_[begin], "unsupported value of state '" + s->name + "': " + why);
      return;
    }
    s->kind = FxState::Numbers;
    s->numbers = v.v;
    if (s->numbers.empty()) Fail(tokens_[begin], "state '" + s->name + "' has no value");
  }

  void Annotations(std::vector<FxAnnotation>* list) {
    Next();  // <
    while (ok_ && !IsPunct(">")) {
      FxAnnotation a;
      FxTypeInfo type;
      if (!ParseType(&type, nullptr)) return;
      a.type = type.type;
      a.name = ExpectIdent();
      if (IsPunct("[")) SkipGroup("[", "]");
      if (!Expect("=")) return;
      bool negative = false;
      int depth = 0;
      while (ok_) {
        const Token& t = Peek();
        if (t.kind == Token::End) {
          FailUnexpected(t);
          return;
        }
        if (t.kind == Token::Punct && (t.text == "{" || t.text == "(")) ++depth;
        if (t.kind == Token::Punct && (t.text == "}" || t.text == ")")) --depth;
        if (depth == 0 && t.kind == Token::Punct && t.text == ";") break;
        if (t.kind == Token::String) a.text += t.text;
        if (t.kind == Token::Number) a.numbers.push_back((float)(negative ? -FxNumberValue(t.text) : FxNumberValue(t.text)));
        if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) a.numbers.push_back(t.text == "true");
        negative = t.kind == Token::Punct && t.text == "-";
        Next();
      }
      Expect(";");
      list->push_back(std::move(a));
    }
    Expect(">");
  }

  void Technique() {
    const Token& keyword = Next();
    size_t begin = keyword.begin;
    FxTechnique t;
    t.line = keyword.line;
    if (Peek().kind == Token::Ident) t.name = Next().text;
    if (IsPunct("<")) Annotations(&t.annotations);
    if (!Expect("{")) return;
    while (ok_ && !IsPunct("}")) {
      const Token& p = Peek();
      if (p.kind != Token::Ident || !FxEqualNoCase(p.text, "pass")) {
        FailUnexpected(p);
        return;
      }
      Next();
      FxPass pass;
      pass.line = p.line;
      if (Peek().kind == Token::Ident) pass.name = Next().text;
      if (IsPunct("<")) Annotations(&pass.annotations);
      if (!Expect("{")) return;
      while (ok_ && !IsPunct("}")) State(&pass.states);
      Expect("}");
      t.passes.push_back(std::move(pass));
    }
    const Token& close = Peek();
    if (!Expect("}")) return;
    Blank(begin, close.end);
    out_->techniques.push_back(std::move(t));
  }

  // A plain `sampler` becomes the kind its lookups use, so glslang types it as Direct3D 9 would.
  void InferSamplerTypes() {
    for (const SamplerWord& w : samplerTypeWords_) {
      for (size_t i = w.firstParameter; i < w.endParameter; ++i) {
        FxParameter& p = out_->parameters[i];
        if (p.type != FxType::Sampler) continue;
        const char* kind = "sampler2D";
        p.type = FxType::Sampler2D;
        struct {
          const char* call;
          const char* word;
          FxType type;
        } kLookups[] = {{"texCUBE", "samplerCUBE", FxType::SamplerCube}, {"tex3D", "sampler3D", FxType::Sampler3D},
                        {"tex1D", "sampler1D", FxType::Sampler1D}};
        for (const auto& l : kLookups) {
          std::regex use(std::string(l.call) + R"(\w*\s*\(\s*)" + p.name + R"(\b)");
          if (std::regex_search(text_, use)) {
            kind = l.word;
            p.type = l.type;
            break;
          }
        }
        if (i == w.firstParameter) Replace(w.begin, w.end, kind);
      }
    }
  }

  void Rewrite() {
    FxRewriteInput in;
    in.tokens = &tokens_;
    in.bodies = bodies_;
    in.globals = globals_;
    in.isType = [this](const std::string& name) {
      FxTypeInfo info;
      return KnownType(name, &info);
    };
    RewriteForGlslang(in, &edits_, &out_->writtenGlobals);
  }

  struct SamplerWord {
    size_t begin, end, firstParameter, endParameter;  // the declaration's type word and its parameters
  };

  const std::string& text_;
  FxEffectText* out_;
  std::vector<Token> tokens_;
  std::vector<std::string> files_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
  std::vector<FxEdit> edits_;
  std::vector<SamplerWord> samplerTypeWords_;
  std::map<std::string, FxTypeInfo> typedefs_;
  std::map<std::string, FxValue> constants_;  // static consts and initialised parameters
  std::set<std::string> staticConstants_;
  size_t emptySizeAt_ = 0;  // where the last `[]` was
  FxEvalNames names_;
  std::vector<FxBody> bodies_;
  std::vector<FxGlobal> globals_;
};

}  // namespace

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
  Parser parser(text, fileName, out);
  return parser.Run(error);
}
