/*
 * Works on tokens but changes bytes: four passes read the same token list and only append FxEdit
 * ranges, and ApplyFxEdits builds the new text from all of them at once. No pass sees what another
 * has changed, so where two of them touch the same bytes, the sort in ApplyFxEdits and the order
 * of adding decide which edit stays. The passes for globals, casts and loops go through the given
 * function bodies, while the one for type words covers the whole token list. Names that start with
 * qz_ are made here.
 */
#include "platform/d3d/d3dx_effect_rewrite.h"
#include <algorithm>
#include <map>
#include <set>

namespace {

using Tokens = std::vector<FxToken>;

bool IsP(const FxToken& t, const char* p) { return t.kind == FxToken::Punct && t.text == p; }
bool IsId(const FxToken& t, const std::string& name) { return t.kind == FxToken::Ident && t.text == name; }

// The index of the bracket that closes the one at `open`, or `limit` when none does before it.
size_t Match(const Tokens& t, size_t open, size_t limit) {
  // One depth serves the three kinds of bracket, so `( [ ) ]` would count as balanced; the kinds
  // are not compared.
  int depth = 0;
  for (size_t i = open; i < limit; ++i) {
    if (t[i].kind != FxToken::Punct) continue;
    const std::string& p = t[i].text;
    if (p == "(" || p == "[" || p == "{") ++depth;
    else if ((p == ")" || p == "]" || p == "}") && --depth == 0) return i;
  }
  return limit;
}

bool IsScalarWord(const std::string& s) {
  static const char* kWords[] = {"float", "half", "double", "int", "uint", "bool", "dword", "DWORD"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return s == w; });
}

// Whether the name at t[i] is assigned to (=, op=, ++, --), itself or one of its parts.
bool WrittenAt(const Tokens& t, size_t i, size_t limit) {
  // In `s.g` the name is a member of something else, not the global.
  if (i > 0 && IsP(t[i - 1], ".")) return false;
  // `++g` is two `+` tokens that must touch; in `a + +g` they are a sum and a sign, so g is only
  // read.
  if (i >= 2 && Touches(t[i - 2], t[i - 1]) &&
      ((IsP(t[i - 1], "+") && IsP(t[i - 2], "+")) || (IsP(t[i - 1], "-") && IsP(t[i - 2], "-"))))
    return true;
  // Steps over indexes and members, so that `g.m[1] += 2` is judged by the `+` and `=` after the
  // `]`.
  size_t j = i + 1;
  while (j < limit) {
    if (IsP(t[j], "[")) j = Match(t, j, limit) + 1;
    else if (IsP(t[j], ".") && j + 1 < limit && t[j + 1].kind == FxToken::Ident) j += 2;
    else break;
  }
  if (j + 1 >= limit) return false;
  const FxToken &a = t[j], &b = t[j + 1];
  // A second `=` that touches the first makes it a comparison.
  if (IsP(a, "=")) return !(IsP(b, "=") && Touches(a, b));
  if (a.kind == FxToken::Punct && a.text.size() == 1 && std::string("+-*/%&|^").find(a.text[0]) != std::string::npos &&
      IsP(b, "=") && Touches(a, b))
    return true;
  if ((IsP(a, "+") && IsP(b, "+")) || (IsP(a, "-") && IsP(b, "-"))) return Touches(a, b);
  // `<<=` takes three touching tokens; `g << 2` fails on the third and stays a read.
  if ((IsP(a, "<") || IsP(a, ">")) && IsP(b, a.text.c_str()) && j + 2 < limit && IsP(t[j + 2], "=") &&
      Touches(a, b) && Touches(b, t[j + 2]))
    return true;
  return false;
}

// A function that has a parameter or a local of the name works on that, not on the global.
bool Shadows(const Tokens& t, const FxBody& b, const std::string& name,
             const std::function<bool(const std::string&)>& isType) {
  for (size_t i = b.paramsOpen + 1; i < b.paramsClose; ++i)
    if (IsId(t[i], name)) return true;
  // A local is known by the type name right before it. isType has to confirm that word, since
  // `return g` puts a word there too.
  for (size_t i = b.open + 1; i < b.close; ++i)
    if (IsId(t[i], name) && t[i - 1].kind == FxToken::Ident && isType(t[i - 1].text)) return true;
  return false;
}

void WrittenGlobals(const FxRewriteInput& in, std::vector<FxEdit>* edits, std::vector<std::string>* written) {
  const Tokens& t = *in.tokens;
  for (const FxGlobal& g : in.globals) {
    bool writes = false;
    // Collected over all bodies before any edit is added: one function that writes is enough to
    // move all the users to the copy, or a reader left on the parameter would miss the written
    // value.
    std::vector<const FxBody*> users;
    for (const FxBody& b : in.bodies) {
      if (Shadows(t, b, g.name, in.isType)) continue;
      users.push_back(&b);
      for (size_t i = b.open + 1; i < b.close && !writes; ++i) writes = IsId(t[i], g.name) && WrittenAt(t, i, b.close);
    }
    if (!writes) continue;
    written->push_back(g.name);
    std::string copy = "qz_w_" + g.name;
    // For `float4 tint;` this adds ` static float4 qz_w_tint;` after the semicolon, and `tint.x =
    // 1` in a body becomes `qz_w_tint.x = 1`.
    edits->push_back({g.declarationEnd, g.declarationEnd, " static " + g.type + " " + copy + g.suffix + ";"});
    for (const FxBody* b : users)
      for (size_t i = b->open + 1; i < b->close; ++i)
        if (IsId(t[i], g.name) && !IsP(t[i - 1], ".")) edits->push_back({t[i].begin, t[i].end, copy});
  }
}

// The token after a cast's operand: unary signs, then a name, number or group, then members,
// indexes and calls.
size_t OperandEnd(const Tokens& t, size_t i, size_t limit) {
  while (i < limit && (IsP(t[i], "-") || IsP(t[i], "+") || IsP(t[i], "!") || IsP(t[i], "~"))) ++i;
  // 0 means that no operand was found; it can't be a real end, which lies after at least one
  // token.
  if (i >= limit) return 0;
  if (IsP(t[i], "(")) i = Match(t, i, limit) + 1;
  else if (t[i].kind == FxToken::Ident || t[i].kind == FxToken::Number) ++i;
  else return 0;
  while (i < limit) {
    if (IsP(t[i], ".") && i + 1 < limit && t[i + 1].kind == FxToken::Ident) i += 2;
    else if (IsP(t[i], "[") || IsP(t[i], "(")) i = Match(t, i, limit) + 1;
    else break;
  }
  // An unclosed bracket makes Match return limit, and the + 1 then puts i past it.
  return i > limit ? 0 : i;
}

// `(float[4])v`: an array made of v's components, through a function defined before the first
// function that casts so.
void ArrayCasts(const FxRewriteInput& in, std::vector<FxEdit>* edits) {
  const Tokens& t = *in.tokens;
  std::set<std::string> defined;
  for (const FxBody& b : in.bodies) {
    // The six tokens from i are `(`, the scalar, `[`, the size, `]` and `)`, so the operand starts
    // at i + 6.
    for (size_t i = b.open + 1; i + 6 < b.close; ++i) {
      if (!IsP(t[i], "(") || t[i + 1].kind != FxToken::Ident || !IsScalarWord(t[i + 1].text) || !IsP(t[i + 2], "[") ||
          t[i + 3].kind != FxToken::Number || !IsP(t[i + 4], "]") || !IsP(t[i + 5], ")"))
        continue;
      int n = std::atoi(t[i + 3].text.c_str());
      size_t end = OperandEnd(t, i + 6, b.close);
      if (n < 1 || n > 4 || end == 0) continue;
      // TypeWords edits only the source's tokens and never this inserted text, so DWORD is lowered
      // here as well.
      std::string scalar = t[i + 1].text == "DWORD" ? "dword" : t[i + 1].text;
      std::string vector = n == 1 ? scalar : scalar + std::to_string(n);
      std::string name = "qz_array_" + scalar + std::to_string(n);
      // Shared by all bodies, so each helper is defined once. This needs the bodies in source
      // order, or the helper could land after a function that calls it.
      if (defined.insert(name).second) {
        std::string items;
        for (int k = 0; k < n; ++k) items += std::string(k ? ", " : "") + (n == 1 ? "v" : std::string("v.") + "xyzw"[k]);
        // For float and 4 the body is `{ qz_array_float4_t a = {v.x, v.y, v.z, v.w}; return a; }`.
        // The typedef is there because the function returns an array.
        std::string helper = "typedef " + scalar + " " + name + "_t[" + std::to_string(n) + "]; " + name + "_t " + name +
                             "(" + vector + " v) { " + name + "_t a = {" + items + "}; return a; } ";
        edits->push_back({t[b.first].begin, t[b.first].begin, helper});
      }
      edits->push_back({t[i].begin, t[i + 5].end, name + "("});
      // `(float[4])v * 2` becomes `qz_array_float4(v) * 2`: the call closes right after the
      // operand.
      edits->push_back({t[end - 1].end, t[end - 1].end, ")"});
    }
  }
}

// A variable declared in a for loop's first clause and used after the loop (the older scope rule):
// declared before the loop instead, once per block.
void LoopVariables(const FxRewriteInput& in, std::vector<FxEdit>* edits) {
  const Tokens& t = *in.tokens;
  for (const FxBody& b : in.bodies) {
    // Open braces around the current token, innermost last; the function's own brace is never
    // popped.
    std::vector<size_t> blocks{b.open};
    std::map<size_t, std::set<std::string>> hoisted;  // block -> names declared before its loops
    for (size_t i = b.open + 1; i < b.close; ++i) {
      if (IsP(t[i], "{")) blocks.push_back(i);
      if (IsP(t[i], "}") && blocks.size() > 1) blocks.pop_back();
      if (!IsId(t[i], "for") || !IsP(t[i + 1], "(")) continue;
      size_t headerClose = Match(t, i + 1, b.close);
      size_t type = i + 2;
      if (headerClose >= b.close || t[type].kind != FxToken::Ident || !in.isType(t[type].text) ||
          t[type + 1].kind != FxToken::Ident)
        continue;
      std::vector<std::string> names;
      int depth = 0;
      // Set at the start and after a comma outside brackets, so `int i = 0, j = f(a, b)` gives i
      // and j but not a or b.
      bool wantName = true;
      for (size_t k = type + 1; k < headerClose; ++k) {
        const FxToken& x = t[k];
        if (x.kind == FxToken::Punct && (x.text == "(" || x.text == "[" || x.text == "{")) ++depth;
        if (x.kind == FxToken::Punct && (x.text == ")" || x.text == "]" || x.text == "}")) --depth;
        if (depth == 0 && IsP(x, ";")) break;
        if (wantName && x.kind == FxToken::Ident) names.push_back(x.text);
        wantName = depth == 0 && IsP(x, ",");
      }
      size_t loopEnd = headerClose + 1;
      if (IsP(t[loopEnd], "{")) {
        loopEnd = Match(t, loopEnd, b.close);
      } else {
        // Without braces the loop ends at the first `;` outside brackets. Jumping over them keeps
        // the semicolons in a nested for's header from ending it early.
        while (loopEnd < b.close && !IsP(t[loopEnd], ";")) {
          if (IsP(t[loopEnd], "(") || IsP(t[loopEnd], "{")) loopEnd = Match(t, loopEnd, b.close);
          ++loopEnd;
        }
      }
      // The limit is one past b.close so that the function's own closing brace can be found.
      size_t blockEnd = Match(t, blocks.back(), b.close + 1);
      std::set<std::string>& done = hoisted[blocks.back()];
      std::vector<std::string> used;
      for (const std::string& name : names) {
        for (size_t k = loopEnd + 1; k < blockEnd; ++k) {
          if (!IsId(t[k], name) || IsP(t[k - 1], ".")) continue;
          if (t[k - 1].kind == FxToken::Ident && in.isType(t[k - 1].text)) break;  // declared anew
          used.push_back(name);
          break;
        }
      }
      if (used.empty()) continue;
      std::string declare;
      // All names of the clause are declared, not just those used later, since the type word they
      // share is blanked below.
      for (const std::string& name : names)
        if (!done.count(name)) declare += std::string(declare.empty() ? "" : ", ") + name;
      // If a second loop in this block also has its i used after it, its type word is blanked but
      // i is not declared again.
      for (const std::string& name : names) done.insert(name);
      if (!declare.empty()) edits->push_back({t[i].begin, t[i].begin, t[type].text + " " + declare + "; "});
      // `for (int i = 0;` becomes `int i; for (    i = 0;`, with the columns after the type word
      // kept.
      edits->push_back({t[type].begin, t[type].end, std::string(), true});
    }
  }
}

// DWORD and vector<half, 3> / matrix<half, 4, 4> wherever they are written out.
void TypeWords(const Tokens& t, std::vector<FxEdit>* edits) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (IsId(t[i], "DWORD")) edits->push_back({t[i].begin, t[i].end, "dword"});
    bool matrix = IsId(t[i], "matrix");
    if ((!matrix && !IsId(t[i], "vector")) || !IsP(t[i + 1], "<")) continue;
    size_t k = i + 2, dims = matrix ? 2 : 1;
    if (k >= t.size() || t[k].kind != FxToken::Ident || !IsScalarWord(t[k].text)) continue;
    std::string name = t[k].text == "DWORD" ? "dword" : t[k].text;
    bool ok = true;
    // Each size is a comma and a number, so k moves by two: `matrix<half, 4, 4>` gives half4x4.
    for (size_t d = 0; d < dims && ok; ++d) {
      ok = k + 2 < t.size() && IsP(t[k + 1], ",") && t[k + 2].kind == FxToken::Number;
      if (ok) name += (d ? "x" : "") + t[k + 2].text;
      k += 2;
    }
    if (ok && k + 1 < t.size() && IsP(t[k + 1], ">")) edits->push_back({t[i].begin, t[k + 1].end, name});
  }
}

}  // namespace

// For two edits of the same bytes the one added first wins, so LoopVariables must run before
// TypeWords: its blanking of a type word has to beat a replacement of that word.
void RewriteForGlslang(const FxRewriteInput& in, std::vector<FxEdit>* edits, std::vector<std::string>* written) {
  WrittenGlobals(in, edits, written);
  ArrayCasts(in, edits);
  LoopVariables(in, edits);
  TypeWords(*in.tokens, edits);
}

std::string ApplyFxEdits(const std::string& text, std::vector<FxEdit> edits) {
  // At one position insertions come first, so text put before a function is not lost to an edit
  // that starts there. Then the longer edit comes first, which makes the shorter ones inside it
  // the ones dropped. The stable sort keeps insertions at one place in the order they were added.
  std::stable_sort(edits.begin(), edits.end(), [](const FxEdit& a, const FxEdit& b) {
    if (a.begin != b.begin) return a.begin < b.begin;
    bool aInsert = a.begin == a.end, bInsert = b.begin == b.end;
    if (aInsert != bInsert) return aInsert;
    return a.end > b.end;
  });
  std::string out;
  out.reserve(text.size());
  size_t cursor = 0;
  for (const FxEdit& e : edits) {
    if (e.begin < cursor || e.end > text.size()) continue;  // inside an edit already made
    out.append(text, cursor, e.begin - cursor);
    if (e.blank) {
      // Newlines stay so that messages about later text keep their line numbers.
      for (size_t i = e.begin; i < e.end; ++i) out += text[i] == '\n' ? '\n' : ' ';
    } else {
      out += e.with;
    }
    cursor = e.end;
  }
  out.append(text, cursor, std::string::npos);
  return out;
}
