// Names that model files store for the other files they use (textures, parts, grounds), turned into
// the names a reader opens, relative to the current folder. Every reader of such names uses these,
// so that a name behaves the same whichever format it came from. Text is CP932: separators and cuts
// are found by character, because the trail byte of a double-byte character may be 0x5C ('\').
#pragma once
#include <cstddef>
#include <cstdint>

bool IsCp932LeadByte(uint8_t c);

// A drive ("C:...") or rooted ("\..." or "/...") name keeps only its last component: the works were
// made on other machines, and the file sits beside them. Other names stand as they are, ".." parts
// included (works rely on them). False, with name empty, when what is left is empty or longer than
// 255 bytes (it is then not loaded).
bool NameFromFile(const char* stored, char (&name)[256]);

// Copies text into a field of size bytes, always terminated, cut before a character that does not
// fit (never between a lead byte and its trail byte).
void CopyCp932Text(char* field, size_t size, const char* text);
