// Inside the window layer only: the chrome's font atlas holds the glyphs of the text the chrome
// shows, not the whole Japanese set (thousands of glyphs, megabytes of atlas and as much again in
// its GL copy, tens of milliseconds to rasterise). Text is noted as it is shown; a glyph of the set
// that the atlas lacks makes it build again before the next frame, with the glyphs it had and the
// new ones. Glyphs outside the set draw as the fallback, as they would with the whole set.
#pragma once
#include <cstdint>
#include <vector>

struct ChromeGlyphs {
  std::vector<uint64_t> wanted;  // one bit per code point below 0x10000: the glyphs the atlas is to hold
  bool stale = true;             // wanted holds glyphs the built atlas lacks (or none was built)
  std::vector<unsigned short> ranges;  // the atlas's glyph ranges, which must outlive its build input
};

// Notes the glyphs of `utf8` in the Japanese set; true when one of them was not wanted before.
bool NoteChromeGlyphs(ChromeGlyphs* glyphs, const char* utf8);

// Builds the current ImGui context's atlas afresh with the wanted glyphs of `fontFile` at `size`
// (the built-in font when the file is empty) and leaves its pixels for the renderer to upload.
void BuildChromeFont(ChromeGlyphs* glyphs, const char* fontFile, float size);

// Frees what only building and uploading needed (the font file's bytes, the atlas's pixels); the
// glyphs stay usable for drawing.
void DropChromeFontInputs();

bool ChromeFontHasGlyph(unsigned codePoint);  // the current context's font has its own glyph for it
