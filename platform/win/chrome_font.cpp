/*
 * Keeps a bit set of the 16-bit code points the chrome has to draw and builds ImGui's atlas from
 * those alone. Noting a text adds its new glyphs to the set and marks it stale; building turns the
 * set into glyph ranges, rasterises them and clears the mark. The build input and pixels may be
 * dropped only after the renderer has uploaded the texture. Building, dropping and the glyph query
 * work on the current ImGui context, so one must be current.
 */
#include "platform/win/chrome_font.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

constexpr unsigned kCodePoints = 0x10000;
static_assert(sizeof(ImWchar) == sizeof(unsigned short), "the chrome's font ranges are 16-bit code points");

// Bit c & 63 of word c >> 6: U+3042 is bit 2 of word 193. Neither helper checks c, which must be
// below kCodePoints.
bool Has(const std::vector<uint64_t>& bits, unsigned c) { return (bits[c >> 6] >> (c & 63)) & 1; }
void Set(std::vector<uint64_t>* bits, unsigned c) { (*bits)[c >> 6] |= uint64_t{1} << (c & 63); }

// The code points of ImGui's Japanese ranges, the set the chrome's font was made for.
const std::vector<uint64_t>& JapaneseSet() {
  static const std::vector<uint64_t> set = [] {
    std::vector<uint64_t> bits(kCodePoints / 64);
    ImFontAtlas atlas;
    // The ranges are inclusive first/last pairs ended by a 0.
    for (const ImWchar* range = atlas.GetGlyphRangesJapanese(); range[0]; range += 2)
      for (unsigned c = range[0]; c <= range[1] && c < kCodePoints; ++c) Set(&bits, c);
    return bits;
  }();
  return set;
}

// Latin-1 (with the fallback '?') and the replacement character are always held: a fallback glyph
// chosen from them stays the one the whole set would give.
void HoldBase(ChromeGlyphs* glyphs) {
  if (!glyphs->wanted.empty()) return;
  glyphs->wanted.assign(kCodePoints / 64, 0);
  for (unsigned c = 0x20; c <= 0xFF; ++c) Set(&glyphs->wanted, c);
  Set(&glyphs->wanted, 0xFFFD);
}

}  // namespace

bool NoteChromeGlyphs(ChromeGlyphs* glyphs, const char* utf8) {
  HoldBase(glyphs);
  if (!utf8) return false;
  const std::vector<uint64_t>& japanese = JapaneseSet();
  bool added = false;
  const char* end = utf8 + std::char_traits<char>::length(utf8);
  while (utf8 < end) {
    unsigned c = 0;
    utf8 += ImTextCharFromUtf8(&c, utf8, end);
    if (c == 0) break;
    // The bound is tested first because Has would index past the set.
    if (c >= kCodePoints || !Has(japanese, c) || Has(glyphs->wanted, c)) continue;
    Set(&glyphs->wanted, c);
    added = true;
  }
  if (added) glyphs->stale = true;
  return added;
}

void BuildChromeFont(ChromeGlyphs* glyphs, const char* fontFile, float size) {
  HoldBase(glyphs);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  bool built = false;
  if (fontFile && fontFile[0]) {
    ImFontGlyphRangesBuilder builder;
    for (unsigned c = 1; c < kCodePoints; ++c)
      if (Has(glyphs->wanted, c)) builder.AddChar(static_cast<ImWchar>(c));
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    // The terminating 0 is copied too; the atlas keeps only the pointer and reads it in Build.
    glyphs->ranges.assign(ranges.begin(), ranges.end());
    built = atlas->AddFontFromFileTTF(fontFile, size, nullptr, glyphs->ranges.data()) != nullptr;
  }
  if (!built) atlas->AddFontDefault();
  atlas->Build();
  glyphs->stale = false;
}

void DropChromeFontInputs() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->ClearInputData();
  atlas->ClearTexData();
}

bool ChromeFontHasGlyph(unsigned codePoint) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Without the bound the cast would cut 0x10041 to 0x41 and answer for 'A'.
  return !atlas->Fonts.empty() && codePoint < kCodePoints &&
         atlas->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(codePoint)) != nullptr;
}
