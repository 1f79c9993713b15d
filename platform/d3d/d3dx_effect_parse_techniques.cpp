// The effect syntax of the parser: shader compile statements, techniques with their passes and
// state assignments, annotations, and the steps after the last token (sampler kinds, the edits
// for glslang).
#include <cctype>
#include <cstdlib>
#include <regex>
#include "platform/d3d/d3dx_effect_parser.h"

// Returns the new entry's index in out_->compiles, which callers store, or -1 after a failure. The
// current token must be the `compile` word.
int FxParser::Compile() {
  FxShaderCompile c;
  c.line = Peek().line;
  c.file = FileOf(Peek());
  Next();  // compile
  const FxToken& profile = Next();
  static const std::regex kProfile(R"(^(vs|ps)_([0-9])_([0-9x]|a|b|sw)$)");
  std::smatch m;
  if (profile.kind != FxToken::Ident || !std::regex_match(profile.text, m, kProfile)) {
    Fail(profile, "unknown shader profile '" + profile.text + "'");
    return -1;
  }
  c.profile = profile.text;
  c.pixel = m[1].str() == "ps";
  c.major = std::atoi(m[2].str().c_str());
  std::string minor = m[3].str();
  // Only a numeric minor counts: vs_1_1 gives 1 and 1, while ps_2_a and ps_2_x both give 2 and 0.
  // The full spelling stays in c.profile.
  c.minor = std::isdigit((unsigned char)minor[0]) ? std::atoi(minor.c_str()) : 0;
  c.entry = ExpectIdent();
  if (!Expect("(")) return -1;
  std::string arg;
  int depth = 0;
  while (ok_) {
    const FxToken& t = Next();
    if (t.kind == FxToken::End) {
      FailUnexpected(t);
      return -1;
    }
    if (t.kind == FxToken::Punct && t.text == "(") ++depth;
    // The depth is tested before it drops. In `VS(f(1), 2)` the inner ')' sees 1 and stays in the
    // argument, the outer one sees 0 and ends the list, giving "f(1)" and "2".
    if (t.kind == FxToken::Punct && t.text == ")" && depth-- == 0) break;
    if (t.kind == FxToken::Punct && t.text == "," && depth == 0) {
      c.args.push_back(arg);
      arg.clear();
      continue;
    }
    // Next() has already moved past t, so pos_ - 2 is the token before it. A space goes in only
    // where the two were apart in the source.
    bool join = !arg.empty() && !Touches(tokens_[pos_ - 2], t);
    arg += (join ? " " : "") + (t.kind == FxToken::String ? "\"" + t.text + "\"" : t.text);
  }
  // `VS()` leaves arg empty and so adds no argument.
  if (!arg.empty()) c.args.push_back(arg);
  out_->compiles.push_back(c);
  return (int)out_->compiles.size() - 1;
}

void FxParser::State(std::vector<FxState>* states) {
  FxState s;
  s.line = Peek().line;
  s.file = FileOf(Peek());
  s.name = ExpectIdent();
  if (!ok_) return;
  if (IsPunct("[")) {
    const FxToken& open = Next();
    size_t end = ValueEnd(pos_);
    FxValue v;
    std::string why;
    // The index may be any constant expression, but it must give a single component that is not
    // negative.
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
    // Only a null directly followed by ';' counts, in any letter case; anything else that starts
    // with the word goes to StateValue.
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

// Sorts a value into a word (a value name or a parameter, looked up later) or numbers computed
// now. It leaves pos_ on the ';' that State expects next.
void FxParser::StateValue(FxState* s) {
  size_t begin = pos_, end = ValueEnd(pos_);
  // ValueEnd also stops at a ',', and a state takes no list outside brackets, so only ';' is a
  // valid end.
  if (end == begin || tokens_[end].text != ";") {
    FailUnexpected(Peek(end - pos_));
    return;
  }
  pos_ = end;
  // <T>, (T), T, T[n] and T[P] name a value or a parameter; "A | B" combines value names.
  size_t a = begin, b = end;
  // Only a and b shrink here. `(1) + (2)` loses two brackets that are no pair, but its first token
  // is then no identifier, so Evaluate below still gets the whole range from begin to end.
  if (b - a >= 3 && tokens_[a].kind == FxToken::Punct && tokens_[b - 1].kind == FxToken::Punct &&
      ((tokens_[a].text == "<" && tokens_[b - 1].text == ">") || (tokens_[a].text == "(" && tokens_[b - 1].text == ")")))
    ++a, --b;
  const FxToken& first = tokens_[a];
  // Literals, calls such as `float4(...)` and static constants are left to Evaluate. An
  // initialised parameter that is not static stays a word, though it has a known value, because
  // the state must follow the parameter's current value.
  bool word = first.kind == FxToken::Ident && first.text != "true" && first.text != "false" &&
              !(b - a > 1 && tokens_[a + 1].text == "(") && !staticConstants_.count(first.text);
  if (word && b - a >= 4 && tokens_[a + 1].text == "[" && tokens_[b - 1].text == "]") {
    s->kind = FxState::Word;
    s->word = first.text;
    FxValue v;
    std::string why;
    // A parameter's name picks the element when the pass is applied, whatever its initial value.
    if (b - a == 4 && tokens_[a + 2].kind == FxToken::Ident && !staticConstants_.count(tokens_[a + 2].text)) {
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
    // Names and '|' must alternate; `RED | GREEN` is stored as "RED|GREEN", without the spaces.
    for (size_t i = a; i < b; ++i) {
      bool wantWord = (i - a) % 2 == 0;
      if (wantWord ? tokens_[i].kind != FxToken::Ident : tokens_[i].text != "|") {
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

// Annotation values are collected token by token, not evaluated: `float3 a = {1, -2, 3};` gives
// the numbers 1, -2 and 3, and adjacent strings are joined.
void FxParser::Annotations(std::vector<FxAnnotation>* list) {
  Next();  // <
  while (ok_ && !IsPunct(">")) {
    FxAnnotation a;
    FxTypeInfo type;
    if (!ParseType(&type, nullptr)) return;
    a.type = type.type;
    a.name = ExpectIdent();
    // The array size is not kept; the numbers collected from the value tell how many there are.
    if (IsPunct("[")) SkipGroup("[", "]");
    if (!Expect("=")) return;
    bool negative = false;
    int depth = 0;
    while (ok_) {
      const FxToken& t = Peek();
      if (t.kind == FxToken::End) {
        FailUnexpected(t);
        return;
      }
      if (t.kind == FxToken::Punct && (t.text == "{" || t.text == "(")) ++depth;
      if (t.kind == FxToken::Punct && (t.text == "}" || t.text == ")")) --depth;
      if (depth == 0 && t.kind == FxToken::Punct && t.text == ";") break;
      if (t.kind == FxToken::String) a.text += t.text;
      if (t.kind == FxToken::Number) a.numbers.push_back((float)(negative ? -FxNumberValue(t.text) : FxNumberValue(t.text)));
      if (t.kind == FxToken::Ident && (t.text == "true" || t.text == "false")) a.numbers.push_back(t.text == "true");
      // A minus sign affects only the token right after it, so this is set again on each round.
      negative = t.kind == FxToken::Punct && t.text == "-";
      Next();
    }
    Expect(";");
    list->push_back(std::move(a));
  }
  Expect(">");
}

// Reads the whole technique before blanking it with one edit, from the keyword to the closing
// brace. Names and annotations are optional for the technique and for each pass.
void FxParser::Technique() {
  const FxToken& keyword = Next();
  size_t begin = keyword.begin;
  FxTechnique t;
  t.line = keyword.line;
  if (Peek().kind == FxToken::Ident) t.name = Next().text;
  if (IsPunct("<")) Annotations(&t.annotations);
  if (!Expect("{")) return;
  while (ok_ && !IsPunct("}")) {
    const FxToken& p = Peek();
    if (p.kind != FxToken::Ident || !FxEqualNoCase(p.text, "pass")) {
      FailUnexpected(p);
      return;
    }
    Next();
    FxPass pass;
    pass.line = p.line;
    if (Peek().kind == FxToken::Ident) pass.name = Next().text;
    if (IsPunct("<")) Annotations(&pass.annotations);
    if (!Expect("{")) return;
    while (ok_ && !IsPunct("}")) State(&pass.states);
    Expect("}");
    t.passes.push_back(std::move(pass));
  }
  const FxToken& close = Peek();
  if (!Expect("}")) return;
  Blank(begin, close.end);
  out_->techniques.push_back(std::move(t));
}

// Runs after the last token, because the lookups that show a sampler's kind come in function
// bodies after its declaration. Without a matching lookup it is a sampler2D.
void FxParser::InferSamplerTypes() {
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
        // The \w* admits variants such as texCUBElod, and the final \b keeps a sampler Env from
        // matching a lookup of EnvMap.
        std::regex use(std::string(l.call) + R"(\w*\s*\(\s*)" + p.name + R"(\b)");
        if (std::regex_search(text_, use)) {
          kind = l.word;
          p.type = l.type;
          break;
        }
      }
      // The names of `sampler A, B;` share one type word, so the text is replaced once, with the
      // first name's kind.
      if (i == w.firstParameter) Replace(w.begin, w.end, kind);
    }
  }
}

// Needs the complete bodies_ and globals_, so Run calls it last. Its edits join the blanking ones
// in edits_, and Run applies them all together.
void FxParser::Rewrite() {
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
