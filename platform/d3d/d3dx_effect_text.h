// Effect text as works store it, made into what the preprocessor and our front end read: UTF-8
// with LF line ends. The engine's side (file names, string annotations, messages) stays CP932.
#pragma once
#include <string>

// UTF-8 when the text carries a byte-order mark (dropped) or is valid UTF-8 already, otherwise
// CP932 decoded to UTF-8 (a byte that is not CP932 becomes '?'); CR LF and lone CR become LF.
// Decoding first keeps a trail byte 0x5C ("ソ", "表") from reading as a backslash that continues a
// comment line or escapes a string's closing quote.
std::string DecodeEffectText(const std::string& bytes);
bool IsValidUtf8(const std::string& text);
// A CP932 name (a path the caller gave) as UTF-8; bytes that are not CP932 become '?'.
std::string EffectCp932ToUtf8(const std::string& cp932);
// UTF-8 back to CP932 for the engine; a text with a character that has no CP932 form stays UTF-8.
std::string EffectUtf8ToCp932(const std::string& utf8);
