// One font face of the D3DX font on FreeType: the installed file chosen through fontconfig for a
// Windows face name, sized to a GDI cell height, and the grey bitmaps of its glyphs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GlyphBitmap {
  int width = 0, height = 0;  // pixels of the bitmap (0 for blank glyphs such as the space)
  int left = 0, top = 0;      // bitmap origin relative to the pen on the baseline (top: up)
  int advance = 0;            // pen advance in whole pixels
  std::vector<uint8_t> coverage;  // width x height, 0..255, rows top to bottom
};

struct FontRequest {
  int height = 0;            // GDI height: > 0 cell height, < 0 character (em) height, 0 a default
  int width = 0;             // average character width, 0 for the face's own proportions
  int weight = 400;
  bool italic = false;
  std::string faceUtf8;      // the Windows face name, already decoded to UTF-8
};

class FontFace {
 public:
  static std::unique_ptr<FontFace> Open(const FontRequest& request);  // null when no font file loads
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int CellHeight() const { return cellHeight_; }  // line height in pixels
  int Ascent() const { return ascent_; }          // baseline below the cell's top
  const std::string& FilePath() const { return path_; }
  const std::string& FamilyName() const { return family_; }  // as the font file names itself
  bool Render(uint32_t codePoint, GlyphBitmap* out);  // false when the face cannot render it at all

 private:
  FontFace() = default;
  struct Impl;
  Impl* impl_ = nullptr;
  int cellHeight_ = 0;
  int ascent_ = 0;
  bool bold_ = false;
  std::string path_;
  std::string family_;
};

// The fontconfig family a Windows face name maps to ("ＭＳ 明朝" -> "IPAMincho"); empty for others.
std::string MapWindowsFaceName(const std::string& faceUtf8);
