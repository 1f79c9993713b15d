/*
 * Steps through CP932 text one character at a time, so that neither the search for separators nor
 * a cut to size is misled by a trail byte. Both functions share one measure of character length,
 * which counts a lead byte right before the terminator as 1 and so cannot step over the end.
 */
#include "model/names_from_files.h"

#include <cstring>

bool IsCp932LeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

namespace {

// The length of the character at s: 2 for a lead byte with its trail, else 1.
size_t CharacterLength(const unsigned char* s) { return IsCp932LeadByte(s[0]) && s[1] != '\0' ? 2 : 1; }

}  // namespace

bool NameFromFile(const char* stored, char (&name)[256]) {
  name[0] = '\0';
  if (!stored) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(stored);
  const bool drive = ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
  const bool rooted = s[0] == '\\' || s[0] == '/';
  const unsigned char* start = s;
  if (drive || rooted) {
    // "C:tex\a.bmp" starts after the colon and ends up as "a.bmp"; "tex\a.bmp" skips this branch
    // and stays whole.
    start = s + (drive ? 2 : 0);
    for (const unsigned char* c = start; *c;) {
      const size_t n = CharacterLength(c);
      if (n == 1 && (*c == '\\' || *c == '/')) start = c + 1;
      c += n;
    }
  }
  const size_t length = std::strlen(reinterpret_cast<const char*>(start));
  if (length == 0 || length > sizeof name - 1) return false;
  std::memcpy(name, start, length + 1);
  return true;
}

void CopyCp932Text(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t at = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (s[at]) {
    const size_t n = CharacterLength(s + at);
    if (at + n > size - 1) break;
    at += n;
  }
  std::memcpy(field, s, at);
  field[at] = '\0';
}
