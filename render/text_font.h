// The engine's text font and the queue of texts drawn in the 2D overlay. CreateTextFont also
// computes the VirtualScreen scale factors every 2D primitive uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TextEntry {
  char text[256];       // CP932, NUL-terminated, at most 255 bytes
  int32_t x, y;         // window pixels
  int32_t r, g, b, a;
  float size;           // font size factor, 1.0 = 21 units high
};

extern std::vector<TextEntry> g_textQueue;

bool CreateTextFont(float sizeFactor);
void ReleaseTextFont();  // device objects only; re-created when next drawn
float GetTextFontSize();  // the size factor the current font was made for
int32_t GetTextFontHeight();  // the cell height it was made with

void PrintText(int32_t x, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void DrawTextQueue();    // queued texts, then the movie's captions; empties the queue
void SetTextColour(int32_t r, int32_t g, int32_t b, int32_t a);
void DrawTextImmediate(int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b, int32_t a);
void DrawTextImmediateWhite(int32_t x, int32_t y, const char* text);

// Where a movie caption is drawn, in window pixels.
void CaptionPosition(const char* caption, int32_t* x, int32_t* y);

// Cuts a CP932 text to at most maxBytes bytes without splitting a double-byte character.
void CutAtCharacterBoundary(char* text, size_t maxBytes);
