/*
 * Turns a Windows face name and a GDI size into a sized FreeType face, then renders single glyphs
 * to 8-bit coverage. Opening maps the name, asks fontconfig for a file, loads it and derives pixel
 * metrics from the font's own units. It also fixes the bold strength and the italic shear that
 * later renders rely on. Rendering works in the one glyph slot of the face, so concurrent calls on
 * the same object need outside locking.
 */
#include "platform/d3d/d3dx_font_face.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Folds ASCII only; the bytes of multi-byte UTF-8 characters lie outside A-Z and pass through
// unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The file fontconfig picks for a family, preferring fonts that cover Japanese.
bool FindFontFile(const std::string& family, std::string* path, int* index) {
  static std::mutex lock;  // fontconfig's default configuration is shared process-wide
  std::lock_guard<std::mutex> guard(lock);
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // This is a nearest match, not an exact one, so an absent family still tends to yield some other
  // font. Both substitution steps have to run before it.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  // The string belongs to the matched pattern, so it is copied before that pattern is destroyed.
  if (found) {
    *path = reinterpret_cast<const char*>(file);
    int i = 0;
    *index = FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace

// "MS PGothic" contains " p" and "gothic" and gives IPAPGothic, while "MS Gothic" gives IPAGothic.
// An empty result makes Open ask for the original name.
std::string MapWindowsFaceName(const std::string& faceUtf8) {
  std::string lower = Lower(faceUtf8);
  // A proportional face is marked by a "P" (full-width or not) before the style word.
  bool proportional = Contains(faceUtf8, "Ｐ") || Contains(lower, " p") || Contains(lower, "ui gothic") ||
                      Contains(lower, "meiryo") || Contains(faceUtf8, "メイリオ");
  if (Contains(faceUtf8, "明朝") || Contains(lower, "mincho")) return proportional ? "IPAPMincho" : "IPAMincho";
  if (Contains(faceUtf8, "ゴシック") || Contains(lower, "gothic") || Contains(lower, "meiryo") ||
      Contains(faceUtf8, "メイリオ"))
    return proportional ? "IPAPGothic" : "IPAGothic";
  return {};
}

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Pos embolden = 0;  // 26.6 pixels added around outlines for bold weights
};

FontFace::~FontFace() {
  if (impl_) {
    // The face goes before the library that owns it. Either may still be null when Open gave up
    // halfway.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
    delete impl_;
  }
}

std::unique_ptr<FontFace> FontFace::Open(const FontRequest& request) {
  std::string family = MapWindowsFaceName(request.faceUtf8);
  if (family.empty()) family = request.faceUtf8;
  std::string path;
  int index = 0;
  if (!FindFontFile(family, &path, &index)) return nullptr;

  std::unique_ptr<FontFace> font(new FontFace);
  font->impl_ = new Impl;
  font->path_ = path;
  if (FT_Init_FreeType(&font->impl_->library) != 0) return nullptr;
  if (FT_New_Face(font->impl_->library, path.c_str(), index, &font->impl_->face) != 0) return nullptr;
  FT_Face face = font->impl_->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  if (face->family_name) font->family_ = face->family_name;

  // GDI measures a positive height as the cell (Windows ascent plus descent), a negative one as
  // the em; the OS/2 table holds the Windows metrics, the horizontal header the fallback.
  double units = face->units_per_EM;
  // FreeType's descender is negative below the baseline, hence the sign change.
  double ascentUnits = face->ascender, descentUnits = -face->descender, averageWidth = units / 2;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) averageWidth = os2->xAvgCharWidth;
  }
  double cellUnits = std::max(1.0, ascentUnits + descentUnits);
  int height = request.height == 0 ? 16 : request.height;
  // With 2048 units per em and a cell of 2560 units, height 20 gives an em of 16 pixels, while
  // height -20 gives an em of 20 and a cell of 25.
  double em = height > 0 ? height * units / cellUnits : -height;
  double emWidth = request.width > 0 ? request.width * units / averageWidth : em;
  em = std::clamp(em, 1.0, 1024.0);
  emWidth = std::clamp(emWidth, 1.0, 1024.0);
  FT_Size_RequestRec size{};
  size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  // Sizes are 26.6 fixed point, so 16 pixels become 1024.
  size.width = static_cast<FT_Long>(std::lround(emWidth * 64));
  size.height = static_cast<FT_Long>(std::lround(em * 64));
  if (FT_Request_Size(face, &size) != 0) return nullptr;
  font->cellHeight_ = height > 0 ? height : static_cast<int>(std::lround(em * cellUnits / units));
  font->ascent_ = static_cast<int>(std::lround(em * ascentUnits / units));
  font->bold_ = request.weight >= 600;
  // The strength is em/24 but at least one pixel (64): an em of 48 gives 128, or two pixels.
  font->impl_->embolden = font->bold_ ? static_cast<FT_Pos>(std::max(64.0, em * 64 / 24)) : 0;
  if (request.italic) {
    // The values are 16.16 fixed point. FreeType applies the transform at each glyph load, so
    // Render needs no italic case.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // a slant of 0.2, as synthesised italics lean
    FT_Set_Transform(face, &shear, nullptr);
  }
  return font;
}

bool FontFace::Render(uint32_t codePoint, GlyphBitmap* out) {
  FT_Face face = impl_->face;
  // An unmapped code point gives index 0, the font's missing-glyph shape, rather than a failure.
  FT_UInt glyph = FT_Get_Char_Index(face, codePoint);
  // Embedded bitmaps are refused because emboldening needs an outline.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (impl_->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, impl_->embolden);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  out->width = static_cast<int>(bitmap.width);
  out->height = static_cast<int>(bitmap.rows);
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  // Rounds 26.6 to whole pixels: 672 (10.5) becomes 11. Bold adds one pixel whatever its strength.
  out->advance = static_cast<int>((slot->advance.x + 32) >> 6) + (impl_->embolden ? 1 : 0);
  out->coverage.assign(static_cast<size_t>(out->width) * out->height, 0);
  for (int y = 0; y < out->height; ++y) {
    // Rows are stepped by pitch, since they may be padded beyond the width.
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(row, row + out->width, out->coverage.begin() + static_cast<ptrdiff_t>(y) * out->width);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Bits run from the highest down: x = 10 reads byte 1 with mask 0x20.
      for (int x = 0; x < out->width; ++x)
        out->coverage[static_cast<size_t>(y) * out->width + x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
  }
  return true;
}
