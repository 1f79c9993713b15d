/*
 * Turns the tokens of a constant HLSL expression into a value and sorts the names of built-in
 * types. FxEvaluate runs an Evaluator over a half-open range of tokens; it computes while it
 * parses and builds no tree. Control goes down from Expression through the binary levels, Unary
 * and Postfix to Primary, which comes back to Expression for parentheses, lists and arguments. The
 * methods share the position pos_ and the first failure in why_. Components are kept as doubles
 * whatever their HLSL type is, and the type decides how they are divided, truncated or compared.
 */
#include "platform/d3d/d3dx_effect_eval.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <regex>

bool FxEqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  // With the lengths equal, the loop cannot run past either string.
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

namespace {

// The many scalar words fall into three types: uint and dword count as Int, half and double as
// Float. *type is untouched when the word is none of them.
bool ScalarWord(const std::string& s, FxType* type) {
  if (s == "bool") *type = FxType::Bool;
  else if (s == "int" || s == "uint" || s == "dword" || s == "DWORD") *type = FxType::Int;
  else if (s == "float" || s == "half" || s == "double" || s == "min16float" || s == "min10float") *type = FxType::Float;
  else return false;
  return true;
}

}  // namespace

bool FxBuiltinType(const std::string& s, FxTypeInfo* info) {
  *info = FxTypeInfo();
  // A scalar keeps the class and dimensions of a fresh FxTypeInfo.
  if (ScalarWord(s, &info->type)) return true;
  // "float4x3" gives 4 rows and 3 columns, "float3" a vector with 3 columns. Dimensions outside 1
  // to 4 do not match, so one digit is all there is to convert.
  static const std::regex kNumeric(R"(^(bool|int|uint|dword|half|float|double)([1-4])(?:x([1-4]))?$)");
  std::smatch m;
  if (std::regex_match(s, m, kNumeric)) {
    ScalarWord(m[1].str(), &info->type);
    if (m[3].matched) {
      info->cls = FxClass::Matrix;
      info->rows = m[2].str()[0] - '0';
      info->cols = m[3].str()[0] - '0';
    } else {
      info->cls = FxClass::Vector;
      info->cols = m[2].str()[0] - '0';
    }
    return true;
  }
  if (s == "vector" || s == "matrix") {  // the plain words: float4 and float4x4
    info->cls = s == "matrix" ? FxClass::Matrix : FxClass::Vector;
    info->rows = s == "matrix" ? 4 : 1;
    info->cols = 4;
    return true;
  }
  static const struct { const char* name; FxType type; } kObjects[] = {
      {"texture", FxType::Texture}, {"texture1D", FxType::Texture1D}, {"texture2D", FxType::Texture2D},
      {"texture3D", FxType::Texture3D}, {"textureCUBE", FxType::TextureCube}, {"sampler", FxType::Sampler},
      {"sampler1D", FxType::Sampler1D}, {"sampler2D", FxType::Sampler2D}, {"sampler3D", FxType::Sampler3D},
      {"samplerCUBE", FxType::SamplerCube}, {"string", FxType::String}, {"vertexshader", FxType::VertexShader},
      {"pixelshader", FxType::PixelShader}};
  // Object names are matched without regard to case, unlike the numeric words above: "Texture2D"
  // and "texture2D" are the same type.
  for (const auto& o : kObjects)
    if (FxEqualNoCase(s, o.name)) {
      info->type = o.type;
      info->cls = FxClass::Object;
      return true;
    }
  // *info was reset on entry, so an unknown name leaves a fresh one and not the caller's old
  // content.
  return false;
}

namespace {

FxValue Scalar(double x, FxType type = FxType::Float) {
  FxValue v;
  v.type = type;
  v.v = {x};
  return v;
}

// The gate in front of all arithmetic: strings, textures, samplers and shaders are refused by it.
bool IsNumeric(FxType t) { return t == FxType::Bool || t == FxType::Int || t == FxType::Float; }

// A parser for one value. Each parse method returns true with pos_ just after what it read, or
// false with why_ set; TypeName alone may fail without a reason, and then leaves pos_ where it was
// so that another reading can be tried. The tokens and names are held by reference and must
// outlive the object.
class Evaluator {
 public:
  Evaluator(const std::vector<FxToken>& tokens, size_t begin, size_t end, const FxEvalNames& names)
      : t_(tokens), pos_(begin), end_(end), names_(names) {}

  bool Run(FxValue* out, std::string* why) {
    if (pos_ >= end_) Fail("no value");
    if (!why_.empty() || !Expression(out)) {
      *why = why_;
      return false;
    }
    // The whole range has to be used up: "1 2" fails with "unexpected '2'" although 1 alone is a
    // value.
    if (pos_ != end_) {
      Fail("unexpected '" + t_[pos_].text + "'");
      *why = why_;
      return false;
    }
    return true;
  }

 private:
  // Keeps the first reason, which is the closest to the cause, while callers further up may add
  // broader ones. It returns false so that it can stand in a return statement.
  bool Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  bool AtEnd() const { return pos_ >= end_; }
  // Beyond the range it gives a default token, so looking ahead needs no check and does not see
  // the tokens of a neighbouring value.
  const FxToken& Peek(size_t ahead = 0) const {
    static const FxToken kEnd;
    return pos_ + ahead < end_ ? t_[pos_ + ahead] : kEnd;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    const FxToken& t = Peek(ahead);
    return t.kind == FxToken::Punct && t.text == p;
  }
  // A two-character operator: two touching punctuation tokens.
  bool IsOp2(const char* op) const {
    return IsPunct(std::string(1, op[0]).c_str()) && IsPunct(std::string(1, op[1]).c_str(), 1) &&
           Touches(Peek(), Peek(1));
  }
  bool Expect(const char* p) {
    if (IsPunct(p)) {
      ++pos_;
      return true;
    }
    return Fail(AtEnd() ? std::string("unexpected end of the value") : "unexpected '" + Peek().text + "'");
  }

  bool Expression(FxValue* out) {
    if (!LogicalOr(out)) return false;
    // Both branches are computed, whichever is chosen, because parsing and computing are one step:
    // "1 ? 2 : 1 / 0" fails for its division. The branches go through Expression again, so "a ? b
    // : c ? d : e" groups to the right.
    if (!IsPunct("?")) return true;
    ++pos_;
    FxValue a, b;
    if (!Expression(&a) || !Expect(":") || !Expression(&b)) return false;
    // Only the first component of the condition decides.
    if (out->Count() < 1) return Fail("a condition needs a value");
    *out = out->v[0] != 0 ? a : b;
    return true;
  }

  // The operator at the position: two touching characters that make one ("<=", "&&"), else one.
  std::string Operator() const {
    const FxToken& t = Peek();
    // An empty operator is in no level, so the loops in Level end here.
    if (t.kind != FxToken::Punct) return std::string();
    static const char* kTwo[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
    if (Peek(1).kind == FxToken::Punct && Touches(t, Peek(1)))
      for (const char* op : kTwo)
        if (t.text[0] == op[0] && Peek(1).text[0] == op[1]) return op;
    return t.text;
  }

  // Binary levels, loosest first.
  bool Level(size_t level, FxValue* out) {
    static const std::vector<std::vector<std::string>> kLevels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}};
    // The index past the last level means the tightest binary operators are done. In "1 + 2 * 3"
    // the level of + reads 1, then asks the next level for its right side, gets 6 and makes 7.
    if (level == kLevels.size()) return Unary(out);
    if (!Level(level + 1, out)) return false;
    // The loop groups to the left: "8 - 3 - 2" is 5 - 2, which is 3.
    for (;;) {
      std::string op = Operator();
      if (std::find(kLevels[level].begin(), kLevels[level].end(), op) == kLevels[level].end()) return true;
      // Each punctuation character is a token of its own, so the operator's length is also its
      // number of tokens.
      pos_ += op.size();
      FxValue right;
      if (!Level(level + 1, &right)) return false;
      if (!Binary(op, *out, right, out)) return false;
    }
  }
  bool LogicalOr(FxValue* out) { return Level(0, out); }

  // One component of a binary operator. integer is true when neither side is a float; *ok becomes
  // false for an integer division by zero or an operator not known here.
  static double Apply(const std::string& op, double a, double b, bool integer, bool* ok) {
    *ok = true;
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") {
      // Integers divide toward zero: 7 / 2 is 3 and -7 / 2 is -3. A float divided by zero is no
      // failure and gives the infinity or NaN of IEEE arithmetic.
      if (integer) {
        if (b == 0) return *ok = false, 0;
        return std::trunc(a / b);
      }
      return a / b;
    }
    if (op == "%") {
      // The comma sets *ok first and then returns the value: an integer fails, a float gives NaN.
      // Otherwise the result has the sign of the left side, so -7 % 3 is -1.
      if (b == 0) return *ok = !integer, integer ? 0 : std::nan("");
      return std::fmod(a, b);
    }
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    // Both sides are computed before this is reached, so there is no short cut: "0 && 1 / 0" still
    // fails.
    if (op == "&&") return a != 0 && b != 0;
    if (op == "||") return a != 0 || b != 0;
    // Bits are worked on as integers and the result is read as an unsigned 32-bit number: -1 | 0
    // is 4294967295. A shift count uses its low five bits, so 1 << 33 is 1 << 1, which is 2.
    int64_t x = (int64_t)a, y = (int64_t)b;
    if (op == "&") return (double)(uint32_t)(x & y);
    if (op == "|") return (double)(uint32_t)(x | y);
    if (op == "^") return (double)(uint32_t)(x ^ y);
    if (op == "<<") return (double)(uint32_t)((uint64_t)x << (y & 31));
    if (op == ">>") return (double)(uint32_t)((uint32_t)x >> (y & 31));
    return *ok = false, 0;
  }

  // Component by component; a scalar meets every component, a longer vector is cut to the shorter.
  bool Binary(const std::string& op, const FxValue& a, const FxValue& b, FxValue* out) {
    // Brace lists, which have elements set, take no part in arithmetic.
    if (!IsNumeric(a.type) || !IsNumeric(b.type) || a.v.empty() || b.v.empty() || a.elements || b.elements)
      return Fail("'" + op + "' needs numbers");
    // Built apart from *out, because Level passes the same object as the left side and as the
    // result.
    FxValue r;
    bool bitwise = op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>";
    bool compare = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=" || op == "&&" ||
                   op == "||";
    bool floats = a.type == FxType::Float || b.type == FxType::Float;
    if (bitwise && floats) return Fail("'" + op + "' needs integers");
    // Comparisons and logic give Bool, one float makes the rest Float, and all else is Int: true +
    // true is the Int 2.
    r.type = compare ? FxType::Bool : floats ? FxType::Float : FxType::Int;
    // The shape comes from the side that is not a single number, or from the shorter one: float4 +
    // float2 has two components.
    const FxValue& shape = a.Count() == 1 ? b : b.Count() == 1 ? a : (a.Count() <= b.Count() ? a : b);
    r.rows = shape.rows;
    r.cols = shape.cols;
    size_t n = (size_t)shape.Count();
    for (size_t i = 0; i < n; ++i) {
      bool ok;
      double x = a.v[a.Count() == 1 ? 0 : i], y = b.v[b.Count() == 1 ? 0 : i];
      r.v.push_back(Apply(op, x, y, !floats, &ok));
      if (!ok) return Fail("division by zero");
    }
    *out = r;
    return true;
  }

  bool Unary(FxValue* out) {
    if (IsPunct("-") || IsPunct("+") || IsPunct("!") || IsPunct("~")) {
      std::string op = Peek().text;
      ++pos_;
      // The operand is a Unary again, so signs can be stacked. Swizzles bind tighter, so "-v.x"
      // negates the component.
      if (!Unary(out)) return false;
      if (!IsNumeric(out->type)) return Fail("'" + op + "' needs a number");
      for (double& x : out->v) {
        if (op == "-") x = -x;
        else if (op == "!") x = x == 0;
        else if (op == "~") x = (double)(uint32_t)~(uint32_t)(int64_t)x;
      }
      // The types follow the operator: ! makes a Bool, and minus turns a Bool into an Int, so
      // -true is the Int -1.
      if (op == "!") out->type = FxType::Bool;
      if (op == "-" && out->type == FxType::Bool) out->type = FxType::Int;
      return true;
    }
    // A cast: (type) value.
    FxTypeInfo cast;
    // The parenthesis may also open a plain expression. "(float3(1, 2, 3))" begins with a type,
    // but no ) follows it, so the position goes back and Primary reads it again.
    size_t save = pos_;
    if (IsPunct("(")) {
      ++pos_;
      if (TypeName(&cast) && IsPunct(")")) {
        ++pos_;
        FxValue v;
        // A cast takes only the next unary value: "(int)1.5 * 2" is 1 * 2, which is 2.
        if (!Unary(&v)) return false;
        return Convert(v, cast, true, out);
      }
      pos_ = save;
    }
    return Postfix(out);
  }

  // A type name at the position (a word, or vector<T, N> / matrix<T, R, C>); moves past it.
  bool TypeName(FxTypeInfo* info) {
    const FxToken& t = Peek();
    if (t.kind != FxToken::Ident) return false;
    if ((t.text == "vector" || t.text == "matrix") && IsPunct("<", 1)) {
      bool matrix = t.text == "matrix";
      size_t save = pos_;
      pos_ += 2;
      FxTypeInfo scalar;
      // The comma restores the position and then returns false, here and below, so a failed
      // attempt leaves no trace.
      if (!FxBuiltinType(Peek().text, &scalar) || scalar.cls != FxClass::Scalar) return pos_ = save, false;
      ++pos_;
      int dims[2] = {1, 1};
      for (int d = 0; d < (matrix ? 2 : 1); ++d) {
        if (!IsPunct(",") || Peek(1).kind != FxToken::Number) return pos_ = save, false;
        dims[d] = (int)FxNumberValue(Peek(1).text);
        pos_ += 2;
      }
      if (!IsPunct(">")) return pos_ = save, false;
      ++pos_;
      *info = scalar;
      info->cls = matrix ? FxClass::Matrix : FxClass::Vector;
      // A matrix gives rows before columns: matrix<float, 2, 3> has 2 rows and 3 columns. A
      // vector's single number is its columns.
      info->rows = matrix ? dims[0] : 1;
      info->cols = matrix ? dims[1] : dims[0];
      return true;
    }
    // The caller's lookup, when there is one, replaces the built-in table. Structs, arrays and
    // objects are refused since no numeric value can be built of them here.
    bool known = names_.type ? names_.type(t.text, info) : FxBuiltinType(t.text, info);
    if (!known || !IsNumeric(info->type) || info->structIndex >= 0 || info->elements) return false;
    ++pos_;
    return true;
  }

  // v as the numeric type `to`: a scalar fills every component; a constructor needs every one,
  // a cast may drop the last ones.
  bool Convert(const FxValue& v, const FxTypeInfo& to, bool cast, FxValue* out) {
    int need = to.rows * to.cols;
    if (!IsNumeric(v.type)) return Fail("not a number");
    FxValue r;
    r.type = to.type;
    r.rows = to.rows;
    r.cols = to.cols;
    // (float3)2 gives 2, 2, 2 and (float2)float4(1, 2, 3, 4) keeps 1, 2. float3(float2(1, 2))
    // fails, as two components are neither one nor enough.
    if (v.Count() == 1) {
      r.v.assign((size_t)need, v.v[0]);
    } else if (v.Count() == need || (cast && v.Count() > need)) {
      r.v.assign(v.v.begin(), v.v.begin() + need);
    } else {
      return Fail("a value of " + std::to_string(v.Count()) + " components for a type of " + std::to_string(need));
    }
    // Int drops the fraction toward zero, so -1.7 becomes -1; Bool makes 1 of any value but zero.
    for (double& x : r.v) {
      if (to.type == FxType::Int) x = std::trunc(x);
      if (to.type == FxType::Bool) x = x != 0;
    }
    *out = r;
    return true;
  }

  bool Postfix(FxValue* out) {
    if (!Primary(out)) return false;
    // Loops so that suffixes can follow one another, as in m[1].xy.y.
    for (;;) {
      if (IsPunct(".") && Peek(1).kind == FxToken::Ident) {
        std::string mask = Peek(1).text;
        pos_ += 2;
        // Matrices and brace lists have no swizzle, and a mask has at most four letters.
        if (out->elements || out->rows != 1 || mask.size() > 4) return Fail("swizzle '." + mask + "' of a non-vector");
        FxValue r;
        r.type = out->type;
        r.cols = (int)mask.size();
        for (char c : mask) {
          const char* xyzw = std::strchr("xyzw", c);
          const char* rgba = std::strchr("rgba", c);
          // x and r both mean component 0, and so on through w and a: float3(1, 2, 3).zx gives 3,
          // 1. A letter of neither set, or one past the value's size, fails.
          int k = xyzw ? (int)(xyzw - "xyzw") : rgba ? (int)(rgba - "rgba") : -1;
          if (k < 0 || k >= out->Count()) return Fail("swizzle '." + mask + "' past the value");
          r.v.push_back(out->v[(size_t)k]);
        }
        *out = r;
        continue;
      }
      if (IsPunct("[")) {
        ++pos_;
        FxValue index;
        if (!Expression(&index) || !Expect("]")) return false;
        if (index.Count() != 1) return Fail("an index needs one number");
        int i = (int)index.v[0];
        FxValue r;
        r.type = out->type;
        // The number of components one index step covers: a whole item of a list, a row of a
        // matrix, or one component of a vector. For a float4x3 the step is 3 and the count 4, so
        // m[2] takes components 6 to 8.
        int step = out->elements ? out->rows * out->cols : out->rows > 1 ? out->cols : 1;
        int count = out->Count() / std::max(1, step);
        if (i < 0 || i >= count) return Fail("index " + std::to_string(i) + " past the value");
        // An item of a list keeps its own shape, and a row of a matrix becomes a vector.
        if (out->elements) r.rows = out->rows, r.cols = out->cols;
        else if (out->rows > 1) r.cols = out->cols;
        r.v.assign(out->v.begin() + (size_t)i * step, out->v.begin() + (size_t)(i + 1) * step);
        *out = r;
        continue;
      }
      return true;
    }
  }

  // Comma-separated values up to the closing punctuation.
  bool Arguments(const char* close, std::vector<FxValue>* args) {
    // The opening punctuation was passed by the caller; the closing one is passed here. An empty
    // list is accepted, and its meaning is left to the caller.
    if (IsPunct(close)) {
      ++pos_;
      return true;
    }
    for (;;) {
      FxValue a;
      if (!Expression(&a)) return false;
      args->push_back(a);
      if (IsPunct(",")) {
        ++pos_;
        if (IsPunct(close)) break;  // a trailing comma in a brace list
        continue;
      }
      break;
    }
    return Expect(close);
  }

  bool Primary(FxValue* out) {
    const FxToken& t = Peek();
    if (AtEnd()) return Fail("unexpected end of the value");
    if (t.kind == FxToken::Number) {
      ++pos_;
      *out = Scalar(FxNumberValue(t.text), FxNumberIsFloat(t.text) ? FxType::Float : FxType::Int);
      return true;
    }
    if (IsPunct("(")) {
      ++pos_;
      return Expression(out) && Expect(")");
    }
    if (IsPunct("{")) {  // a list: its items' components in order
      ++pos_;
      std::vector<FxValue> items;
      if (!Arguments("}", &items)) return false;
      FxValue r;
      r.type = FxType::Int;
      // {float2(1, 2), float2(3, 4)} has 2 elements of 2 columns and {1, 2, 3} has 3 elements of 1
      // column.
      r.elements = (int)items.size();
      for (const FxValue& item : items) {
        if (!IsNumeric(item.type)) return Fail("a list of non-numbers");
        // Float wins over Bool and Bool over Int, in whatever order the items come.
        if (item.type == FxType::Float || (item.type == FxType::Bool && r.type != FxType::Float)) r.type = item.type;
        r.v.insert(r.v.end(), item.v.begin(), item.v.end());
      }
      // Items of one size, at most four components, are the elements. Otherwise each component
      // counts as an element.
      bool even = !items.empty() && items[0].Count() <= 4;
      for (const FxValue& item : items) even = even && item.Count() == items[0].Count();
      if (even) r.cols = items[0].Count();
      else r.elements = r.Count();
      *out = r;
      return true;
    }
    if (t.kind != FxToken::Ident) return Fail("unexpected '" + t.text + "'");
    if (t.text == "true" || t.text == "false") {
      ++pos_;
      *out = Scalar(t.text == "true", FxType::Bool);
      return true;
    }
    FxTypeInfo type;
    size_t save = pos_;
    if (TypeName(&type)) {
      // A type that is not followed by its arguments is no value.
      if (!IsPunct("(")) return Fail("'" + t.text + "' is not a constant");
      ++pos_;
      std::vector<FxValue> args;
      if (!Arguments(")", &args)) return false;
      FxValue all;
      // Any numeric type would do here, since Convert takes the result's type from the
      // constructor. The arguments' components are strung together, so float4(float2(1, 2), 3, 4)
      // is 1, 2, 3, 4.
      all.type = FxType::Int;
      for (const FxValue& a : args) {
        if (!IsNumeric(a.type) || a.elements) return Fail("a constructor of non-numbers");
        all.v.insert(all.v.end(), a.v.begin(), a.v.end());
      }
      return Convert(all, type, false, out);
    }
    pos_ = save;
    std::string name = t.text;
    ++pos_;
    if (IsPunct("(")) {
      static const char* kFunctions[] = {
          "sqrt", "rsqrt", "sin", "cos", "tan", "asin", "acos", "atan", "exp", "exp2", "log", "log2", "log10",
          "abs", "floor", "ceil", "frac", "round", "trunc", "saturate", "sign", "radians", "degrees", "min", "max",
          "pow", "fmod", "atan2", "step", "lerp", "clamp", "smoothstep", "dot", "length", "normalize", "distance",
          "cross"};
      // Tested before the arguments are read, so the error names the unknown function and not
      // something inside its parentheses. A new function needs both an entry in this list and its
      // code in Intrinsic.
      if (std::none_of(std::begin(kFunctions), std::end(kFunctions), [&](const char* f) { return name == f; }))
        return Fail("'" + name + "' is not a constant function");
      ++pos_;
      std::vector<FxValue> args;
      return Arguments(")", &args) && Intrinsic(name, args, out);
    }
    // The lookup may be absent, and null from it means the name is unknown. The value found is
    // copied, so later operators do not change the constant.
    const FxValue* known = names_.value ? names_.value(name) : nullptr;
    if (!known) return Fail("'" + name + "' is not a constant");
    *out = *known;
    return true;
  }

  bool Intrinsic(const std::string& name, const std::vector<FxValue>& args, FxValue* out) {
    for (const FxValue& a : args)
      if (!IsNumeric(a.type) || a.v.empty() || a.elements) return Fail("'" + name + "' of a non-number");
    // Passes the failure on, so a wrong number of arguments is reported with the number wanted.
    auto need = [&](size_t n) {
      return args.size() == n ? true : Fail("'" + name + "' takes " + std::to_string(n) + " values");
    };
    using F1 = double (*)(double);
    // Lambdas without captures turn into plain function pointers and settle which overload of the
    // math function is meant. Domains are not checked: sqrt of -1 is NaN and not a failure. frac
    // uses floor, so frac(-0.25) is 0.75.
    static const struct { const char* name; F1 f; } kOne[] = {
        {"sqrt", [](double x) { return std::sqrt(x); }}, {"rsqrt", [](double x) { return 1.0 / std::sqrt(x); }},
        {"sin", [](double x) { return std::sin(x); }}, {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }}, {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }}, {"atan", [](double x) { return std::atan(x); }},
        {"exp", [](double x) { return std::exp(x); }}, {"exp2", [](double x) { return std::exp2(x); }},
        {"log", [](double x) { return std::log(x); }}, {"log2", [](double x) { return std::log2(x); }},
        {"log10", [](double x) { return std::log10(x); }}, {"abs", [](double x) { return std::fabs(x); }},
        {"floor", [](double x) { return std::floor(x); }}, {"ceil", [](double x) { return std::ceil(x); }},
        {"frac", [](double x) { return x - std::floor(x); }}, {"round", [](double x) { return std::round(x); }},
        {"trunc", [](double x) { return std::trunc(x); }},
        {"saturate", [](double x) { return std::clamp(x, 0.0, 1.0); }},
        {"sign", [](double x) { return (double)((x > 0) - (x < 0)); }},
        {"radians", [](double x) { return x * 3.14159265358979323846 / 180.0; }},
        {"degrees", [](double x) { return x * 180.0 / 3.14159265358979323846; }}};
    for (const auto& f : kOne)
      if (name == f.name) {
        if (!need(1)) return false;
        *out = args[0];
        // abs and sign keep an integer type; the others give Float even for an integer argument.
        if (out->type != FxType::Float && name != "abs" && name != "sign") out->type = FxType::Float;
        for (double& x : out->v) x = f.f(x);
        return true;
      }
    // Applies f to matching components of n arguments. The shortest argument with more than one
    // component sets the count and shape, and single numbers are spread over it: min(float2(1, 5),
    // 3) gives 1, 3. The result is Float, also for integers.
    auto componentwise = [&](double (*f)(double, double, double), size_t n) {
      if (!need(n)) return false;
      size_t count = 1;
      const FxValue* shape = &args[0];
      for (const FxValue& a : args)
        if (a.Count() > 1 && (count == 1 || (size_t)a.Count() < count)) count = (size_t)a.Count(), shape = &a;
      FxValue r = *shape;
      r.type = FxType::Float;
      r.v.clear();
      for (size_t i = 0; i < count; ++i) {
        // Functions of two values get 0 as the third and ignore it.
        double x[3] = {0, 0, 0};
        for (size_t k = 0; k < n; ++k) x[k] = args[k].v[args[k].Count() == 1 ? 0 : i];
        r.v.push_back(f(x[0], x[1], x[2]));
      }
      *out = r;
      return true;
    };
    if (name == "min") return componentwise([](double a, double b, double) { return std::min(a, b); }, 2);
    if (name == "max") return componentwise([](double a, double b, double) { return std::max(a, b); }, 2);
    if (name == "pow") return componentwise([](double a, double b, double) { return std::pow(a, b); }, 2);
    if (name == "fmod") return componentwise([](double a, double b, double) { return std::fmod(a, b); }, 2);
    if (name == "atan2") return componentwise([](double a, double b, double) { return std::atan2(a, b); }, 2);
    // The edge comes first, and a value equal to it already gives 1.
    if (name == "step") return componentwise([](double a, double b, double) { return b >= a ? 1.0 : 0.0; }, 2);
    // lerp(2, 4, 0.25) is 2 + 2 * 0.25, which is 2.5.
    if (name == "lerp") return componentwise([](double a, double b, double s) { return a + (b - a) * s; }, 3);
    if (name == "clamp") return componentwise([](double x, double a, double b) { return std::min(std::max(x, a), b); }, 3);
    if (name == "smoothstep")
      return componentwise(
          [](double a, double b, double x) {
            // The position between the edges, held to 0 to 1 before the curve is applied:
            // smoothstep(0, 2, 1) has t = 0.5 and gives 0.25 * 2 = 0.5.
            double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
            return t * t * (3 - 2 * t);
          },
          3);
    // Runs over the shorter of the two, so it cannot read past either. length, normalize and
    // distance are built on it.
    auto dot = [](const FxValue& a, const FxValue& b) {
      double s = 0;
      for (size_t i = 0; i < std::min(a.v.size(), b.v.size()); ++i) s += a.v[i] * b.v[i];
      return s;
    };
    if (name == "dot") {
      if (!need(2)) return false;
      *out = Scalar(dot(args[0], args[1]));
      return true;
    }
    if (name == "length" || name == "normalize") {
      if (!need(1)) return false;
      double length = std::sqrt(dot(args[0], args[0]));
      if (name == "length") {
        *out = Scalar(length);
        return true;
      }
      // Fails here, as the division below would make every component NaN.
      if (length == 0) return Fail("'normalize' of a zero vector");
      *out = args[0];
      out->type = FxType::Float;
      for (double& x : out->v) x /= length;
      return true;
    }
    if (name == "distance") {
      if (!need(2)) return false;
      FxValue d;
      // Binary does the subtraction with its own rules for spreading and types. distance(float2(0,
      // 0), float2(3, 4)) is the root of 9 + 16, which is 5.
      if (!Binary("-", args[0], args[1], &d)) return false;
      *out = Scalar(std::sqrt(dot(d, d)));
      return true;
    }
    if (name == "cross") {
      // The number of arguments is tested first, so args[1] is not touched when it is missing. In
      // that case the message of need stays, because Fail keeps the first.
      if (!need(2) || args[0].Count() != 3 || args[1].Count() != 3) return Fail("'cross' takes two 3-vectors");
      const std::vector<double>&a = args[0].v, &b = args[1].v;
      *out = args[0];
      out->type = FxType::Float;
      // The references a and b point into args and not into *out, so the result can be written
      // while they are read. The x axis crossed with the y axis gives 0, 0, 1.
      out->v = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      return true;
    }
    // Reached only by a name that Primary's list has and no branch above handles.
    return Fail("'" + name + "' is not a constant function");
  }

  const std::vector<FxToken>& t_;
  size_t pos_, end_;
  const FxEvalNames& names_;
  // Empty as long as nothing has failed.
  std::string why_;
};

}  // namespace

bool FxEvaluate(const std::vector<FxToken>& tokens, size_t begin, size_t end, const FxEvalNames& names, FxValue* out,
                std::string* why) {
  // The end is cut to the number of tokens, and a begin at or past it gives "no value". On failure
  // *why holds the reason, and *out may have been changed by the part that was read.
  Evaluator e(tokens, begin, std::min(end, tokens.size()), names);
  return e.Run(out, why);
}
