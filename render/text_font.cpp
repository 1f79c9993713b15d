/*
 * Collects formatted texts during a step and draws them later in one pass, followed by the loaded
 * movie's captions. PrintText stores window position, colour and size in each entry, so a later
 * SetTextColour leaves queued texts alone. DrawTextQueue draws with one shared font and remakes it
 * whenever an entry's size differs from the current one. CreateTextFont also refreshes
 * g_virtualScreenScale, which PrintText multiplies into its positions. DrawTextImmediate skips the
 * queue and draws nothing until a font exists.
 */
#include "render/text_font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/frame_timing.h"
#include "platform/d3d/d3dx_font.h"
#include "play/movie.h"
#include "render/immediate_draw.h"
#include "render/scene_light.h"

// 256 text bytes, two position words, four colour words and the size: 256 + 8 + 16 + 4 = 284,
// without padding.
static_assert(sizeof(TextEntry) == 284);

std::vector<TextEntry> g_textQueue;

namespace {

struct TextFont {
  HFONT gdiFont = nullptr;
  ID3DXFont* font = nullptr;
  float size = 1.0f;
  int32_t height = 0;
};
TextFont g_textFont;

struct TextColour {
  int32_t r = 255, g = 255, b = 255, a = 255;
};
TextColour g_textColour;

constexpr int32_t kBaseFontHeight = 21;

// The two lead-byte ranges of CP932. The gap 0xA0 to 0xDF between them holds single-byte
// characters, so it must not count.
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Opens its own Begin and End, so call it only outside a batch and with a font present.
void DrawOne(const char* text, int32_t x, int32_t y, D3DCOLOR color) {
  // Only left and top matter: DT_NOCLIP lets the text run past the empty right and bottom.
  RECT rect{x, y, 0, 0};
  g_textFont.font->Begin();
  g_textFont.font->DrawTextA(nullptr, text, -1, &rect, DT_NOPREFIX | DT_NOCLIP, color);
  g_textFont.font->End();
}

void DrawCaptions() {
  if (!MovieIsLoaded()) return;
  int32_t count = MovieTrackCount();
  for (int32_t t = 0; t < count; ++t) {
    MovieTrackView track{};
    if (!MovieGetTrack(t, &track) || track.kind != kTrackCaption) continue;
    // The font stays at 2.0 afterwards; DrawTextQueue remakes it when an entry asks for another
    // size.
    if (g_textFont.size != 2.0f) CreateTextFont(2.0f);
    // A caption number outside the movie's 16 captions shows nothing.
    const char* caption = track.currentKeyValue >= 0 && track.currentKeyValue < 16
                              ? MovieCaption(track.currentKeyValue) : nullptr;
    if (!caption || !g_textFont.font) continue;
    int32_t x = 0, y = 0;
    CaptionPosition(caption, &x, &y);
    DrawOne(caption, x, y, 0xFFFFFFFFu);
  }
}

}  // namespace

bool CreateTextFont(float sizeFactor) {
  // Recorded before anything can fail, so a later attempt by DrawTextQueue uses the size last
  // asked for.
  g_textFont.size = sizeFactor;
  if (g_textFont.gdiFont) DeleteObject(g_textFont.gdiFont);
  g_textFont.gdiFont = nullptr;
  if (g_engineMain.virtualScreenScaling) {
    g_virtualScreenScale.x = static_cast<float>(GetWindowWidth()) / static_cast<float>(kVirtualScreenWidth);
    g_virtualScreenScale.y = static_cast<float>(GetWindowHeight()) / static_cast<float>(kVirtualScreenHeight);
  } else {
    g_virtualScreenScale = VirtualScreenScale{};
  }
  // The cell height follows the horizontal factor, also for the height.
  g_textFont.height = static_cast<int32_t>(g_virtualScreenScale.x * kBaseFontHeight * sizeFactor);
  g_textFont.gdiFont = CreateFontA(g_textFont.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                   OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH,
                                   "ＭＳ 明朝");
  if (g_textFont.font) g_textFont.font->Release();
  g_textFont.font = nullptr;
  if (!g_framework.device) return false;
  return SUCCEEDED(D3DXCreateFont(g_framework.device, g_textFont.gdiFont, &g_textFont.font));
}

void ReleaseTextFont() {
  if (g_textFont.font) g_textFont.font->Release();
  g_textFont.font = nullptr;
}

float GetTextFontSize() { return g_textFont.size; }
int32_t GetTextFontHeight() { return g_textFont.height; }

// The terminator may land at text[maxBytes], so the buffer needs maxBytes + 1 bytes. With maxBytes
// 3 and two double-byte characters, the second would end at 4, so the text is cut at 2.
void CutAtCharacterBoundary(char* text, size_t maxBytes) {
  size_t i = 0;
  while (text[i] && i < maxBytes) {
    // A lead byte right before the terminator counts as one byte, which keeps the loop from
    // stepping over the end.
    size_t width = IsLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1] ? 2 : 1;
    if (i + width > maxBytes) break;
    i += width;
  }
  text[i] = '\0';
}

void PrintText(int32_t x, int32_t y, const char* format, ...) {
  if (!IsStepAllowed() || !format) return;
  TextEntry entry{};
  char buffer[512];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return;
  CutAtCharacterBoundary(buffer, sizeof entry.text - 1);
  std::memcpy(entry.text, buffer, std::strlen(buffer) + 1);
  entry.x = static_cast<int32_t>(static_cast<float>(x) * g_virtualScreenScale.x);
  entry.y = static_cast<int32_t>(static_cast<float>(y) * g_virtualScreenScale.y);
  entry.r = g_textColour.r;
  entry.g = g_textColour.g;
  entry.b = g_textColour.b;
  entry.a = g_textColour.a;
  entry.size = GetTextSize();
  g_textQueue.push_back(entry);
}

// Entries of one size are collected between one Begin and End, so a frame of texts costs one
// draw per atlas page; a change of size ends the batch before the font is made again.
void DrawTextQueue() {
  if (!g_textFont.font) CreateTextFont(g_textFont.size);
  bool begun = false;
  for (const TextEntry& entry : g_textQueue) {
    if (entry.size != g_textFont.size) {
      // begun is set only after the font was found present, so the pointer is valid here.
      if (begun) g_textFont.font->End();
      begun = false;
      CreateTextFont(entry.size);
    }
    if (g_textFont.size <= 0 || !g_textFont.font) continue;
    if (!begun) g_textFont.font->Begin();
    begun = true;
    RECT rect{entry.x, entry.y, 0, 0};
    g_textFont.font->DrawTextA(nullptr, entry.text, -1, &rect, DT_NOPREFIX | DT_NOCLIP,
                               PackColor(entry.r, entry.g, entry.b, entry.a));
  }
  if (begun) g_textFont.font->End();
  // Must follow the End above, since each caption opens its own pair.
  DrawCaptions();
  g_textQueue.clear();
}

// Centred by its byte count (ten virtual pixels a byte) on the line at 640.
void CaptionPosition(const char* caption, int32_t* x, int32_t* y) {
  // A 20-byte caption starts at (64 - 20) * 10 = 440; one longer than 64 bytes starts left of the
  // window.
  int32_t n = static_cast<int32_t>(strnlen(caption, 256));
  *x = (64 - n) * 10;
  *y = 640;
  if (g_engineMain.virtualScreenScaling) {
    *x = static_cast<int32_t>(static_cast<float>(GetWindowWidth() * *x) / 1280.0f);
    *y = static_cast<int32_t>(static_cast<float>(GetWindowHeight() * *y) / 720.0f);
  }
}

void SetTextColour(int32_t r, int32_t g, int32_t b, int32_t a) { g_textColour = {r, g, b, a}; }

void DrawTextImmediate(int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b, int32_t a) {
  if (!g_textFont.font || !text) return;
  DrawOne(text, x, y, PackColor(r, g, b, a));
}

void DrawTextImmediateWhite(int32_t x, int32_t y, const char* text) {
  DrawTextImmediate(x, y, text, 255, 255, 255, 255);
}
