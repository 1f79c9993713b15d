// The tokens of preprocessed effect text, each with the file and line it came from (the
// preprocessor's #line directives name the headers). Punctuation is one character a token; an
// operator of two characters is two tokens that touch (Touches).
#pragma once
#include <string>
#include <vector>

struct FxToken {
  enum Kind { End, Ident, Number, String, Punct } kind = End;
  std::string text;           // a string's text without its quotes
  size_t begin = 0, end = 0;  // bytes of the source the token stands for
  int line = 1;
  int file = 0;               // index into FxTokens::files
};

struct FxTokens {
  std::vector<FxToken> tokens;     // ends with one End token
  std::vector<std::string> files;  // files[0] is the effect's own
};

FxTokens TokenizeEffect(const std::string& text, const std::string& fileName);
// Two punctuation tokens written without a space between them ("<=", "+=", "&&").
bool Touches(const FxToken& a, const FxToken& b);
// "name(line): error: message".
std::string FxLineError(const std::string& file, int line, const std::string& message);
// The value of a number token: 0x hex, suffixes f h l u dropped.
double FxNumberValue(const std::string& text);
bool FxNumberIsFloat(const std::string& text);
