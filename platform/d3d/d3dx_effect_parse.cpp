#include "platform/d3d/d3dx_effect_parse.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace {

struct Token {
  enum Kind { End, Ident, Number, String, Punct } kind = End;
  std::string text;
  size_t begin = 0, end = 0;  // bytes of the source the token stands for
  int line = 1;
};

// Splits the text into tokens; preprocessor lines are left to glslang, but object-like #defines are
// expanded here too so that states and array sizes may use them.
class Lexer {
 public:
  Lexer(const std::string& text, const std::vector<FxDefine>& defines) : text_(text) {
    for (const FxDefine& d : defines) defines_.push_back({d.name, d.value});
  }

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\n') { ++line; ++i; lineStart = true; continue; }
      if (std::isspace((unsigned char)c)) { ++i; continue; }
      if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/') {
        while (i < text_.size() && text_[i] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
        i += 2;
        while (i + 1 < text_.size() && !(text_[i] == '*' && text_[i + 1] == '/')) line += text_[i++] == '\n';
        i = std::min(text_.size(), i + 2);
        continue;
      }
      if (c == '#' && lineStart) {
        size_t start = i;
        while (i < text_.size() && text_[i] != '\n') {
          if (text_[i] == '\\' && i + 1 < text_.size() && text_[i + 1] == '\n') { ++line; i += 2; continue; }
          ++i;
        }
        Directive(text_.substr(start, i - start));
        continue;
      }
      lineStart = false;
      Token t;
      t.begin = i;
      t.line = line;
      if (std::isalpha((unsigned char)c) || c == '_') {
        while (i < text_.size() && (std::isalnum((unsigned char)text_[i]) || text_[i] == '_')) ++i;
        t.kind = Token::Ident;
      } else if (std::isdigit((unsigned char)c) || (c == '.' && i + 1 < text_.size() && std::isdigit((unsigned char)text_[i + 1]))) {
        while (i < text_.size()) {
          char d = text_[i];
          bool exponentSign = (d == '+' || d == '-') && (text_[i - 1] == 'e' || text_[i - 1] == 'E') &&
                              !(text_[t.begin] == '0' && t.begin + 1 < text_.size() && (text_[t.begin + 1] == 'x' || text_[t.begin + 1] == 'X'));
          if (std::isalnum((unsigned char)d) || d == '.' || exponentSign) ++i;
          else break;
        }
        t.kind = Token::Number;
      } else if (c == '"') {
        ++i;
        while (i < text_.size() && text_[i] != '"' && text_[i] != '\n') i += text_[i] == '\\' ? 2 : 1;
        i = std::min(text_.size(), i + 1);
        t.kind = Token::String;
      } else {
        ++i;
        t.kind = Token::Punct;
      }
      t.end = i;
      t.text = text_.substr(t.begin, t.end - t.begin);
      if (t.kind == Token::String) t.text = t.text.size() >= 2 ? t.text.substr(1, t.text.size() - 2) : std::string();
      Emit(t, &tokens, 0);
    }
    Token end;
    end.begin = end.end = text_.size();
    end.line = line;
    tokens.push_back(end);
    return tokens;
  }

 private:
  void Directive(const std::string& line) {
    static const std::regex kDefine(R"(^#\s*define\s+([A-Za-z_]\w*)(?:\s+(.*))?$)");
    std::smatch m;
    std::string flat = line;
    for (size_t p = flat.find("\\\n"); p != std::string::npos; p = flat.find("\\\n")) flat.replace(p, 2, " ");
    if (std::regex_match(flat, m, kDefine)) defines_.push_back({m[1].str(), m[2].matched ? m[2].str() : ""});
  }

  void Emit(const Token& t, std::vector<Token>* tokens, int depth) {
    if (t.kind == Token::Ident && depth < 8) {
      for (auto it = defines_.rbegin(); it != defines_.rend(); ++it) {
        if (it->first != t.text) continue;
        std::vector<FxDefine> none;
        Lexer inner(it->second, none);
        inner.defines_ = defines_;
        std::vector<Token> expansion = inner.Run();
        for (Token& e : expansion) {
          if (e.kind == Token::End) break;
          e.begin = t.begin;
          e.end = t.end;
          e.line = t.line;
          tokens->push_back(e);
        }
        return;
      }
    }
    tokens->push_back(t);
  }

  const std::string& text_;
  std::vector<std::pair<std::string, std::string>> defines_;
};

double NumberOf(const std::string& text) {
  std::string t = text;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return (double)std::strtoul(t.c_str(), nullptr, 16);
  while (!t.empty() && std::strchr("fFhHlLuU", t.back())) t.pop_back();
  return std::strtod(t.c_str(), nullptr);
}

struct TypeInfo {
  FxType type = FxType::Float;
  FxClass cls = FxClass::Scalar;
  int rows = 1, cols = 1;
};

bool ScalarType(const std::string& s, FxType* type) {
  if (s == "bool") *type = FxType::Bool;
  else if (s == "int" || s == "uint" || s == "dword") *type = FxType::Int;
  else if (s == "float" || s == "half" || s == "double" || s == "min16float" || s == "min10float") *type = FxType::Float;
  else return false;
  return true;
}

class Parser {
 public:
  Parser(const std::string& text, const std::string& file, const std::vector<FxDefine>& defines, FxEffectText* out)
      : text_(text), file_(file), out_(out) {
    tokens_ = Lexer(text, defines).Run();
  }

  bool Run(std::string* error) {
    while (ok_ && Peek().kind != Token::End) TopLevel();
    if (!ok_) {
      *error = error_;
      return false;
    }
    InferSamplerTypes();
    ApplyEdits();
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

  void Fail(const Token& at, const std::string& message) {
    if (!ok_) return;
    ok_ = false;
    char line[64];
    std::snprintf(line, sizeof line, "(%d): error: ", at.line);
    error_ = file_ + line + message;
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
      if (t.kind == Token::End) { FailUnexpected(t); return; }
      if (t.kind != Token::Punct) continue;
      if (t.text == open) ++depth;
      else if (t.text == close && --depth == 0) return;
    }
  }
  void SkipTo(const char* punct) {
    int depth = 0;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) { FailUnexpected(t); return; }
      if (t.kind == Token::Punct) {
        if (t.text == "(" || t.text == "{" || t.text == "[") ++depth;
        else if (t.text == ")" || t.text == "}" || t.text == "]") --depth;
        else if (depth == 0 && t.text == punct) return;
      }
      Next();
    }
  }

  void Blank(size_t begin, size_t end) { edits_.push_back({begin, end, std::string(), true}); }
  void Replace(size_t begin, size_t end, const std::string& with) { edits_.push_back({begin, end, with, false}); }

  void TopLevel() {
    const Token& t = Peek();
    if (t.kind == Token::Punct && t.text == ";") { Next(); return; }
    if (t.kind == Token::Ident && FxEqualNoCase(t.text, "technique")) { Technique(); return; }
    if (t.kind == Token::Ident && (t.text == "struct" || t.text == "cbuffer" || t.text == "tbuffer")) {
      Next();
      if (Peek().kind == Token::Ident) Next();
      if (IsPunct("{")) SkipGroup("{", "}");
      if (IsPunct(";")) Next();
      return;
    }
    if (t.kind == Token::Ident && t.text == "typedef") {
      SkipTo(";");
      Next();
      return;
    }
    if (t.kind == Token::Ident && t.text == "asm") { Fail(t, "asm shaders are not supported"); return; }
    if (t.kind != Token::Ident) { FailUnexpected(t); return; }
    Declaration();
  }

  bool ParseType(TypeInfo* info) {
    const Token& t = Next();
    if (t.kind != Token::Ident) { FailUnexpected(t); return false; }
    const std::string& s = t.text;
    static const std::regex kNumeric(R"(^(bool|int|uint|dword|half|float|double)([1-4])(?:x([1-4]))?$)");
    std::smatch m;
    if (ScalarType(s, &info->type)) return true;
    if (std::regex_match(s, m, kNumeric)) {
      ScalarType(m[1].str(), &info->type);
      if (m[3].matched) {
        info->cls = FxClass::Matrix;
        info->rows = std::atoi(m[2].str().c_str());
        info->cols = std::atoi(m[3].str().c_str());
      } else {
        info->cls = FxClass::Vector;
        info->cols = std::atoi(m[2].str().c_str());
      }
      return true;
    }
    if (s == "vector" || s == "matrix") {
      bool matrix = s == "matrix";
      info->cls = matrix ? FxClass::Matrix : FxClass::Vector;
      info->rows = matrix ? 4 : 1;
      info->cols = 4;
      if (IsPunct("<")) {
        Next();
        std::string scalar = ExpectIdent();
        ScalarType(scalar, &info->type);
        Expect(",");
        int a = (int)NumberOf(Next().text), b = 1;
        if (matrix) {
          Expect(",");
          b = (int)NumberOf(Next().text);
          info->rows = a;
          info->cols = b;
        } else {
          info->cols = a;
        }
        Expect(">");
      }
      return ok_;
    }
    static const struct { const char* name; FxType type; } kObjects[] = {
        {"texture", FxType::Texture}, {"texture1D", FxType::Texture1D}, {"texture2D", FxType::Texture2D},
        {"texture3D", FxType::Texture3D}, {"textureCUBE", FxType::TextureCube}, {"sampler", FxType::Sampler},
        {"sampler1D", FxType::Sampler1D}, {"sampler2D", FxType::Sampler2D}, {"sampler3D", FxType::Sampler3D},
        {"samplerCUBE", FxType::SamplerCube}, {"string", FxType::String}, {"vertexshader", FxType::VertexShader},
        {"pixelshader", FxType::PixelShader}};
    for (const auto& o : kObjects)
      if (FxEqualNoCase(s, o.name)) {
        info->type = o.type;
        info->cls = FxClass::Object;
        return true;
      }
    info->type = FxType::Struct;  // a struct of the file or a type glslang knows
    info->cls = FxClass::Struct;
    return true;
  }

  void Declaration() {
    size_t declBegin = Peek().begin;
    bool isStatic = false;
    static const char* kModifiers[] = {"static", "uniform", "extern", "shared", "const", "volatile", "row_major",
                                       "column_major", "inline", "precise", "groupshared", "nointerpolation"};
    for (;;) {
      const Token& t = Peek();
      bool modifier = false;
      for (const char* m : kModifiers) modifier |= t.kind == Token::Ident && t.text == m;
      if (!modifier) break;
      if (t.text == "static") isStatic = true;
      // Non-static globals are parameters: their initialisers become our defaults, so `const` and
      // `shared` (one value for effects of a pool) go with them.
      if (t.text == "shared" || t.text == "const") modifierEdits_.push_back({t.begin, t.end});
      Next();
    }
    TypeInfo type;
    size_t typeBegin = Peek().begin;
    if (!ParseType(&type)) return;
    if (Peek().kind != Token::Ident) {
      // `float4 main(...)` is caught below; anything else is not a declaration we know.
      FailUnexpected(Peek());
      return;
    }
    if (IsPunct("(", 1)) {
      Function(text_.substr(typeBegin, Peek().begin - typeBegin));
      modifierEdits_.clear();
      return;
    }
    if (isStatic) {
      modifierEdits_.clear();
      SkipTo(";");
      Next();
      return;
    }
    bool wholeBlank = type.cls == FxClass::Object && !FxIsSampler(type.type);
    for (auto& e : modifierEdits_)
      if (!wholeBlank) Blank(e.first, e.second);
    modifierEdits_.clear();
    SamplerWord word{tokens_[pos_ - 1].begin, tokens_[pos_ - 1].end, out_->parameters.size(), 0};
    for (;;) {
      Declarator(type, wholeBlank);
      if (!ok_) return;
      if (IsPunct(",")) { Next(); continue; }
      break;
    }
    word.endParameter = out_->parameters.size();
    if (!wholeBlank && type.type == FxType::Sampler) samplerTypeWords_.push_back(word);
    const Token& semicolon = Peek();
    if (!Expect(";")) return;
    if (wholeBlank) Blank(declBegin, semicolon.end);
  }

  void Function(const std::string& returnType) {
    FxFunction f;
    f.name = Next().text;
    f.returnType = returnType;
    Next();  // (
    int depth = 0;
    size_t begin = Peek().begin;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) { FailUnexpected(t); return; }
      if (t.kind == Token::Punct && (t.text == "(" || t.text == "[")) ++depth;
      bool close = t.kind == Token::Punct && t.text == ")" && depth == 0;
      if (t.kind == Token::Punct && (t.text == ")" || t.text == "]") && !close) --depth;
      if (close || (depth == 0 && t.kind == Token::Punct && t.text == ",")) {
        if (t.begin > begin) f.parameters.push_back(text_.substr(begin, t.begin - begin));
        Next();
        begin = Peek().begin;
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
    if (IsPunct(";")) { Next(); return; }
    if (!IsPunct("{")) { FailUnexpected(Peek()); return; }
    SkipGroup("{", "}");
    out_->functions.push_back(std::move(f));
  }

  void Declarator(const TypeInfo& type, bool wholeBlank) {
    FxParameter p;
    p.type = type.type;
    p.cls = type.cls;
    p.rows = type.rows;
    p.cols = type.cols;
    p.line = Peek().line;
    p.name = ExpectIdent();
    if (!ok_) return;
    if (IsPunct("[")) {
      Next();
      p.elements = (int)NumberOf(Next().text);
      if (p.elements <= 0) { Fail(Peek(), "array size of '" + p.name + "' is not a positive number"); return; }
      Expect("]");
    }
    while (ok_ && IsPunct(":")) {
      size_t begin = Next().begin;
      const Token& what = Next();
      if (what.kind != Token::Ident) { FailUnexpected(what); return; }
      if (what.text == "register") {
        Expect("(");
        std::string reg = ExpectIdent();
        if (reg.size() > 1 && (reg[0] == 's' || reg[0] == 'S')) p.samplerRegister = std::atoi(reg.c_str() + 1);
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
      Initialiser(&p);
      if (!wholeBlank) Blank(begin, tokens_[pos_ - 1].end);
    }
    out_->parameters.push_back(std::move(p));
  }

  void Initialiser(FxParameter* p) {
    if (FxIsSampler(p->type)) {
      if (IsWord("sampler_state") || FxEqualNoCase(Peek().text, "sampler_state")) Next();
      if (!IsPunct("{")) { FailUnexpected(Peek()); return; }
      Next();
      while (ok_ && !IsPunct("}")) State(&p->samplerStates);
      Expect("}");
      return;
    }
    if (p->type == FxType::VertexShader || p->type == FxType::PixelShader) {
      bool braces = IsPunct("{");
      if (braces) Next();
      while (ok_) {
        if (FxEqualNoCase(Peek().text, "null")) {
          Next();
          p->compiles.push_back(-1);
        } else if (IsWord("compile")) {
          p->compiles.push_back(Compile());
        } else if (IsWord("asm")) {
          Fail(Peek(), "asm shaders are not supported");
        } else {
          FailUnexpected(Peek());
        }
        if (braces && IsPunct(",")) { Next(); continue; }
        break;
      }
      if (braces) Expect("}");
      return;
    }
    if (p->type == FxType::String) {
      if (Peek().kind == Token::String) p->defaultText = Next().text;
      else FailUnexpected(Peek());
      return;
    }
    // Numbers in order, through braces and constructors; the sign of a literal is kept.
    int depth = 0;
    bool negative = false;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) { FailUnexpected(t); return; }
      if (t.kind == Token::Punct) {
        if (t.text == "(" || t.text == "{") ++depth;
        else if (t.text == ")" || t.text == "}") --depth;
        else if (depth == 0 && (t.text == "," || t.text == ";")) return;
        negative = t.text == "-";
      } else if (t.kind == Token::Number) {
        float v = (float)NumberOf(t.text);
        p->defaults.push_back(negative ? -v : v);
        negative = false;
      } else if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) {
        p->defaults.push_back(t.text == "true" ? 1.0f : 0.0f);
      }
      Next();
    }
  }

  int Compile() {
    FxShaderCompile c;
    c.line = Peek().line;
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
      if (t.kind == Token::End) { FailUnexpected(t); return -1; }
      if (t.kind == Token::Punct && t.text == "(") ++depth;
      if (t.kind == Token::Punct && t.text == ")" && depth-- == 0) break;
      if (t.kind == Token::Punct && t.text == "," && depth == 0) {
        c.args.push_back(arg);
        arg.clear();
        continue;
      }
      arg += (arg.empty() ? "" : " ") + (t.kind == Token::String ? "\"" + t.text + "\"" : t.text);
    }
    if (!arg.empty()) c.args.push_back(arg);
    out_->compiles.push_back(c);
    return (int)out_->compiles.size() - 1;
  }

  // `Name[index] = value;`
  void State(std::vector<FxState>* states) {
    FxState s;
    s.line = Peek().line;
    s.name = ExpectIdent();
    if (!ok_) return;
    if (IsPunct("[")) {
      Next();
      s.index = (int)NumberOf(Next().text);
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
    std::vector<Token> value;
    int depth = 0;
    while (ok_) {
      const Token& t = Peek();
      if (t.kind == Token::End) { FailUnexpected(t); return; }
      if (t.kind == Token::Punct && (t.text == "(" || t.text == "{")) ++depth;
      if (t.kind == Token::Punct && (t.text == ")" || t.text == "}")) --depth;
      if (depth == 0 && t.kind == Token::Punct && t.text == ";") break;
      value.push_back(Next());
    }
    // <T>, (T), T and T[n] name a value or a parameter; "A | B" combines value names.
    std::vector<Token> inner = value;
    if (inner.size() >= 3 && inner.front().kind == Token::Punct && inner.back().kind == Token::Punct &&
        ((inner.front().text == "<" && inner.back().text == ">") || (inner.front().text == "(" && inner.back().text == ")")))
      inner = std::vector<Token>(inner.begin() + 1, inner.end() - 1);
    if (!inner.empty() && inner[0].kind == Token::Ident && inner[0].text != "true" && inner[0].text != "false" &&
        !(inner.size() > 1 && inner[1].kind == Token::Punct && inner[1].text == "(")) {
      s->kind = FxState::Word;
      if (inner.size() == 4 && inner[1].text == "[" && inner[3].text == "]") {
        s->word = inner[0].text;
        s->wordIndex = (int)NumberOf(inner[2].text);
        return;
      }
      for (size_t i = 0; i < inner.size(); ++i) {
        bool wantWord = i % 2 == 0;
        if (wantWord ? inner[i].kind != Token::Ident : inner[i].text != "|") {
          Fail(inner[i], "unsupported value of state '" + s->name + "'");
          return;
        }
        s->word += inner[i].text;
      }
      return;
    }
    s->kind = FxState::Numbers;
    bool negative = false;
    for (const Token& t : value) {
      if (t.kind == Token::Number) {
        double v = NumberOf(t.text);
        s->numbers.push_back(negative ? -v : v);
      } else if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) {
        s->numbers.push_back(t.text == "true" ? 1.0f : 0.0f);
      } else if (t.kind == Token::Punct && std::strchr("-(){},", t.text[0])) {
        // signs, constructor parentheses and list punctuation
      } else if (t.kind == Token::Ident && value.size() > 1 && &t == &value[0]) {
        // the constructor's type name
      } else {
        Fail(t, "unsupported value of state '" + s->name + "'");
        return;
      }
      negative = t.kind == Token::Punct && t.text == "-";
    }
    if (s->numbers.empty()) Fail(value.empty() ? Peek() : value[0], "state '" + s->name + "' has no value");
  }

  void Annotations(std::vector<FxAnnotation>* list) {
    Next();  // <
    while (ok_ && !IsPunct(">")) {
      FxAnnotation a;
      TypeInfo type;
      if (!ParseType(&type)) return;
      a.type = type.type;
      a.name = ExpectIdent();
      if (IsPunct("[")) SkipGroup("[", "]");
      if (!Expect("=")) return;
      bool negative = false;
      int depth = 0;
      while (ok_) {
        const Token& t = Peek();
        if (t.kind == Token::End) { FailUnexpected(t); return; }
        if (t.kind == Token::Punct && (t.text == "{" || t.text == "(")) ++depth;
        if (t.kind == Token::Punct && (t.text == "}" || t.text == ")")) --depth;
        if (depth == 0 && t.kind == Token::Punct && t.text == ";") break;
        if (t.kind == Token::String) a.text += t.text;
        if (t.kind == Token::Number) a.numbers.push_back((float)(negative ? -NumberOf(t.text) : NumberOf(t.text)));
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
      if (p.kind != Token::Ident || !FxEqualNoCase(p.text, "pass")) { FailUnexpected(p); return; }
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
        struct { const char* call; const char* word; FxType type; } kLookups[] = {
            {"texCUBE", "samplerCUBE", FxType::SamplerCube}, {"tex3D", "sampler3D", FxType::Sampler3D},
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

  void ApplyEdits() {
    std::string& hlsl = out_->hlsl;
    hlsl = text_;
    std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    size_t limit = hlsl.size();
    for (const Edit& e : edits_) {
      if (e.end > limit) continue;  // overlaps an edit already made (a define's expansion)
      if (e.blank) {
        for (size_t i = e.begin; i < e.end; ++i)
          if (hlsl[i] != '\n') hlsl[i] = ' ';
      } else {
        hlsl.replace(e.begin, e.end - e.begin, e.with);
      }
      limit = e.begin;
    }
  }

  struct Edit {
    size_t begin, end;
    std::string with;
    bool blank;
  };
  struct SamplerWord {
    size_t begin, end, firstParameter, endParameter;  // the declaration's type word and its parameters
  };

  const std::string& text_;
  std::string file_;
  FxEffectText* out_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
  std::vector<Edit> edits_;
  std::vector<std::pair<size_t, size_t>> modifierEdits_;
  std::vector<SamplerWord> samplerTypeWords_;
};

}  // namespace

bool FxEqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

bool FxIsTexture(FxType t) {
  return t == FxType::Texture || t == FxType::Texture1D || t == FxType::Texture2D || t == FxType::Texture3D ||
         t == FxType::TextureCube;
}

bool FxIsSampler(FxType t) {
  return t == FxType::Sampler || t == FxType::Sampler1D || t == FxType::Sampler2D || t == FxType::Sampler3D ||
         t == FxType::SamplerCube;
}

bool ParseEffectText(const std::string& text, const std::string& fileName, const std::vector<FxDefine>& defines,
                     FxEffectText* out, std::string* error) {
  *out = FxEffectText();
  Parser parser(text, fileName, defines, out);
  return parser.Run(error);
}
