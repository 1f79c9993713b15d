/*
 * Cuts effect source into tokens in one forward pass and gives number text its value.
 * TokenizeEffect skips white space and comments while counting lines, hands a '#' that opens a
 * line to LineDirective, and stamps the current line and file on each token. LineDirective moves
 * that position and registers file names through FileIndex, so a token carries an index rather
 * than a name. Number text stays as written until FxNumberIsFloat and FxNumberValue read it.
 */
#include "platform/d3d/d3dx_effect_tokens.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reuses the entry of a name already seen, so coming back from a header to the effect's own file
// gives the old index again.
int FileIndex(FxTokens* out, const std::string& name) {
  for (size_t i = 0; i < out->files.size(); ++i)
    if (out->files[i] == name) return (int)i;
  out->files.push_back(name);
  return (int)out->files.size() - 1;
}

// `#line N` or `#line N "file"`: the next line is line N (of that file).
void LineDirective(const std::string& directive, FxTokens* out, int* line, int* file) {
  size_t i = 1;
  auto skipSpace = [&] {
    while (i < directive.size() && (directive[i] == ' ' || directive[i] == '\t')) ++i;
  };
  skipSpace();
  if (directive.compare(i, 4, "line") != 0) return;
  i += 4;
  skipSpace();
  if (i >= directive.size() || !std::isdigit((unsigned char)directive[i])) return;
  long n = std::strtol(directive.c_str() + i, nullptr, 10);
  while (i < directive.size() && std::isdigit((unsigned char)directive[i])) ++i;
  skipSpace();
  if (i < directive.size() && directive[i] == '"') {
    size_t close = directive.find('"', i + 1);
    if (close != std::string::npos) *file = FileIndex(out, directive.substr(i + 1, close - i - 1));
  }
  // The directive's own newline follows and counts one.
  *line = (int)std::clamp(n, 1L, 1L << 30) - 1;
}

}  // namespace

std::string FxLineError(const std::string& file, int line, const std::string& message) {
  char at[32];
  std::snprintf(at, sizeof at, "(%d): error: ", line);
  return file + at + message;
}

bool Touches(const FxToken& a, const FxToken& b) {
  return a.kind == FxToken::Punct && b.kind == FxToken::Punct && a.end == b.begin;
}

bool FxNumberIsFloat(const std::string& t) {
  // Hex digits include e and f, so 0x1F would pass for a float without this test.
  if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return false;
  return t.find_first_of(".eEfFhH") != std::string::npos;
}

double FxNumberValue(const std::string& text) {
  std::string t = text;
  // Hex is read before suffixes are stripped, since the last F of 0xFF is a digit; strtoull itself
  // stops at the u of 0x10u and gives 16.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return (double)std::strtoull(t.c_str(), nullptr, 16);
  while (!t.empty() && std::strchr("fFhHlLuU", t.back())) t.pop_back();
  return std::strtod(t.c_str(), nullptr);
}

FxTokens TokenizeEffect(const std::string& text, const std::string& fileName) {
  FxTokens out;
  out.files.push_back(fileName);
  size_t i = 0;
  int line = 1, file = 0;
  bool lineStart = true;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (std::isspace((unsigned char)c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The newline stays for the branch above, which counts it and sets lineStart.
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i += 2;
      while (i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/')) line += text[i++] == '\n';
      i = std::min(text.size(), i + 2);
      continue;
    }
    if (c == '#' && lineStart) {  // what the preprocessor leaves: #line, #pragma
      size_t start = i;
      while (i < text.size() && text[i] != '\n') ++i;
      LineDirective(text.substr(start, i - start), &out, &line, &file);
      continue;
    }
    lineStart = false;
    FxToken t;
    t.begin = i;
    t.line = line;
    t.file = file;
    if (std::isalpha((unsigned char)c) || c == '_') {
      while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '_')) ++i;
      t.kind = FxToken::Ident;
    } else if (std::isdigit((unsigned char)c) ||
               (c == '.' && i + 1 < text.size() && std::isdigit((unsigned char)text[i + 1]))) {
      bool hex = c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
      while (i < text.size()) {
        char d = text[i];
        // A sign belongs to the number only right after an exponent letter: 1e-5 is one token, 1-5
        // is three, and so is 0xE+1, where E is a digit. The first character is never a sign, so
        // text[i - 1] stays inside the token.
        bool exponentSign = !hex && (d == '+' || d == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E');
        if (std::isalnum((unsigned char)d) || d == '.' || exponentSign) ++i;
        else break;
      }
      t.kind = FxToken::Number;
    } else if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') ++i;
      i = std::min(text.size(), i + 1);
      t.kind = FxToken::String;
    } else {
      ++i;
      t.kind = FxToken::Punct;
    }
    t.end = i;
    t.text = text.substr(t.begin, t.end - t.begin);
    if (t.kind == FxToken::String) {
      bool closed = t.text.size() >= 2 && t.text.back() == '"';
      t.text = t.text.substr(1, t.text.size() - (closed ? 2 : 1));
    }
    out.tokens.push_back(std::move(t));
  }
  // The End token sits past the last byte and keeps the final line and file, so an error at the
  // end of the text still has a place.
  FxToken end;
  end.begin = end.end = text.size();
  end.line = line;
  end.file = file;
  out.tokens.push_back(end);
  return out;
}
