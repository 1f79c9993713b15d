// CP932 (Shift-JIS) <-> UTF-8 at the Linux boundary. The engine itself never converts text.
#pragma once
#include <string>

bool Cp932ToUtf8(const char* cp932, std::string& utf8);   // false when a byte sequence is not CP932
bool Utf8ToCp932(const char* utf8, std::string& cp932);   // false when a character has no CP932 form
std::string Cp932ToUtf8Lossy(const char* cp932);          // for diagnostics: bad bytes become '?'
