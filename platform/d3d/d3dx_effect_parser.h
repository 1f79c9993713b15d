// The effect text's parser: one pass over the tokens that fills an FxEffectText and notes the
// edits that blank the effect syntax for glslang. Internal to the effect layer: declarations and
// functions are read in d3dx_effect_parse.cpp, techniques, passes and states in
// d3dx_effect_parse_techniques.cpp.
#pragma once
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/d3d/d3dx_effect_parse.h"
#include "platform/d3d/d3dx_effect_rewrite.h"

class FxParser {
 public:
  FxParser(const std::string& text, const std::string& file, FxEffectText* out) : text_(text), out_(out) {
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
    while (ok_ && Peek().kind != FxToken::End) TopLevel();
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
  const FxToken& Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  const FxToken& Next() {
    const FxToken& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    const FxToken& t = Peek(ahead);
    return t.kind == FxToken::Punct && t.text == p;
  }
  bool IsWord(const char* w, size_t ahead = 0) const {
    const FxToken& t = Peek(ahead);
    return t.kind == FxToken::Ident && t.text == w;
  }
  const std::string& FileOf(const FxToken& t) const;

  void Fail(const FxToken& at, const std::string& message);
  void FailUnexpected(const FxToken& t);
  bool Expect(const char* punct);
  std::string ExpectIdent();

  // Skips a balanced group that starts at the current opening token.
  void SkipGroup(const char* open, const char* close);
  // Moves to the next `punct` outside brackets (not past it).
  void SkipTo(const char* punct);
  // The token index of the end of a value: the next ',' or ';' (or `stop`) outside brackets.
  size_t ValueEnd(size_t from, const char* stop = nullptr) const;

  void Blank(size_t begin, size_t end);
  void Replace(size_t begin, size_t end, const std::string& with);

  bool KnownType(const std::string& name, FxTypeInfo* info) const;

  bool Evaluate(size_t begin, size_t end, FxValue* value, std::string* why);

  void TopLevel();

  // `struct Name { members }`: records the struct; leaves the position after its '}'.
  bool StructDefinition(FxTypeInfo* type);

  // `typedef [const] type Name[size], ...;` (the type may be a struct defined there).
  void Typedef();

  // A type at the position: built-in words, vector<T, N> and matrix<T, R, C>, structs and typedefs.
  // Unknown words are types glslang may know (a struct-like type without a layout here).
  bool ParseType(FxTypeInfo* info, size_t* typeEnd);

  // `[size]` after a name, as a constant expression; 0 without one, -1 for `[]` (sized by the
  // initialiser). With lenient set, a size that is no constant gives -1 instead of an error.
  int ArraySize(const std::string& name, bool lenient);

  void Declaration();

  // The names of one declaration, to its ';'.
  void Declarators(const FxTypeInfo& type, size_t declBegin, bool isStatic, bool isConst);

  // A static global: shader code for glslang; a `static const` is also a constant for the
  // initialisers and sizes after it (when it can be evaluated here).
  void StaticDeclarator(const FxTypeInfo& type, bool isConst);

  // v as a value of the type: a single number fills a scalar, vector or matrix; a longer vector
  // is cut (as the compiler truncates); otherwise the counts must match. `[]` takes the count.
  bool Shape(const FxTypeInfo& type, int elements, const FxValue& v, FxValue* out, std::string* why);

  void Function(const std::string& returnType, size_t declBegin);

  // A parameter written without a name (`float4 : POSITION`, valid HLSL) gets one, qz_param<index>,
  // in the text and in *parameter: glslang's HLSL front end crashes on an unnamed parameter of an
  // entry point. FxTokens [first, end) are the parameter, which begins at byte begin.
  void NameUnnamedParameter(size_t first, size_t end, size_t index, size_t begin, std::string* parameter);

  size_t TokenAt(size_t byte) const;

  // The struct's member whose size is no constant, or null.
  const FxMember* UnsizedMember(int structIndex) const;

  void Declarator(const FxTypeInfo& declared, bool wholeBlank);

  void Initialiser(FxParameter* p, const FxTypeInfo& type, int* elements);

  int Compile();

  // `Name[index] = value;`
  void State(std::vector<FxState>* states);

  void StateValue(FxState* s);

  void Annotations(std::vector<FxAnnotation>* list);

  void Technique();

  // A plain `sampler` becomes the kind its lookups use, so glslang types it as Direct3D 9 would.
  void InferSamplerTypes();

  void Rewrite();

  struct SamplerWord {
    size_t begin, end, firstParameter, endParameter;  // the declaration's type word and its parameters
  };

  const std::string& text_;
  FxEffectText* out_;
  std::vector<FxToken> tokens_;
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
