/*
 * Follows a text from PrintText, which formats it, cuts it to the entry, scales its position to
 * the window and queues it with its size, to DrawScene or DrawTextQueue, which draws the queue and
 * empties it. Queue, font, text size and device are globals, so a test that changes them has to
 * tidy up. The kana literals count two bytes per character, as in CP932.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "render_fixture.h"

#include "core/device_state.h"
#include "core/frame_timing.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/text_code.h"
#include "render/immediate_draw.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/text_font.h"

namespace {

TEST(TextLayout, EntryIs284BytesInItsFieldOrder) {
  // The text has the 256 bytes before x: 255 for characters and one for the terminator.
  EXPECT_EQ(sizeof(TextEntry), 284u);
  EXPECT_EQ(offsetof(TextEntry, x), 256u);
  EXPECT_EQ(offsetof(TextEntry, y), 260u);
  EXPECT_EQ(offsetof(TextEntry, r), 264u);
  EXPECT_EQ(offsetof(TextEntry, a), 276u);
  EXPECT_EQ(offsetof(TextEntry, size), 280u);
}

TEST(TextLayout, CutsNeverSplitADoubleByteCharacter) {
  // The second byte of a pair can look like ASCII (0x40 is '@'), so a boundary cannot be told from
  // the byte at the limit alone; the pairs have to be followed from the start.
  struct Case {
    std::string text;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"ABCDEF", 4, 4},
      {"Aあい", 4, 3},     // 'A' + one two-byte character; the next would need bytes 4 and 5
      {"Aあい", 5, 5},
      {"あいう", 5, 4},
      {"ｱｲｳ", 2, 2},      // half-width katakana are single bytes
      {"あ", 1, 0},
      {"A\xE0\x40\xFC\x4B", 4, 3},  // the second range of lead bytes, from 0xE0 to 0xFC
      {"\xFC\x40\x41", 2, 2},
      {"\xDF\xE0\x40", 2, 1},        // 0xDF is half-width katakana, 0xE0 leads a pair
      {"\xFD\x40", 1, 1},             // 0xFD leads nothing
  };
  for (const Case& c : cases) {
    std::string buffer = c.text;
    CutAtCharacterBoundary(buffer.data(), c.limit);
    // The cut ends the text inside the buffer, while std::string keeps its old size, hence strlen.
    EXPECT_EQ(std::strlen(buffer.c_str()), c.kept) << c.limit;
  }
}

class TextFrame : public EngineFrame {};

TEST_F(TextFrame, PrintTextQueuesScaledEntriesAndTheFrameDrawsThemOnce) {
  SetBackground(0, 0, 0);
  PrintText(100, 50, "A%d", 7);
  PrintText(300, 200, "%s", "日本語のテキスト");
  ASSERT_EQ(g_textQueue.size(), 2u);
  EXPECT_STREQ(g_textQueue[0].text, "A7");
  EXPECT_EQ(g_textQueue[0].x, 100);
  EXPECT_EQ(g_textQueue[0].y, static_cast<int>(50 * g_virtualScreenScale.y));
  EXPECT_EQ(g_textQueue[0].a, 255);
  EXPECT_FLOAT_EQ(g_textQueue[0].size, 1.0f);
  DrawScene();
  EXPECT_TRUE(g_textQueue.empty());
  ReadBack();
  int top1 = static_cast<int>(50 * g_virtualScreenScale.y), top2 = static_cast<int>(200 * g_virtualScreenScale.y);
  struct Box {
    int left, top, right, bottom;
  } boxes[] = {{100, top1, 140, top1 + 21}, {300, top2, 480, top2 + 21}};
  for (const Box& b : boxes) {
    int ink = 0;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) ink += Pixel(x, y).r > 128 ? 1 : 0;
    EXPECT_GT(ink, 10) << b.left;
  }
  // Nothing outside the two boxes.
  InkBox white = Ink({255, 255, 255}, 100);
  EXPECT_GE(white.left, 100);
  EXPECT_GE(white.top, top1);
  EXPECT_LE(white.bottom, top2 + 21);
  // The next frame draws nothing: the queue was emptied.
  DrawScene();
  ReadBack();
  EXPECT_EQ(Ink({255, 255, 255}, 100).count, 0);
}

TEST_F(TextFrame, SkipFlagLongLinesAndTheScaledFont) {
  SetSkipFlag(1);
  PrintText(0, 0, "skipped");
  EXPECT_TRUE(g_textQueue.empty());
  SetSkipFlag(0);

  std::string line;
  for (int i = 0; i < 200; ++i) line += "あ";  // 400 bytes
  PrintText(0, 0, "X%s", line.c_str());
  ASSERT_EQ(g_textQueue.size(), 1u);
  // Of the 401 formatted bytes, 1 + 127 x 2 = 255 fill the entry exactly. The conversion below
  // checks that the kept bytes still decode.
  size_t length = std::strlen(g_textQueue[0].text);
  EXPECT_EQ(length, 255u);  // 'X' and 127 whole characters
  std::string utf8;
  EXPECT_TRUE(Cp932ToUtf8(g_textQueue[0].text, utf8));
  g_textQueue.clear();

  ResizeClient(960, 540);
  CreateTextFont(1.0f);
  EXPECT_FLOAT_EQ(g_virtualScreenScale.x, 0.75f);
  EXPECT_EQ(GetTextFontHeight(), 15);  // trunc(0.75 x 21)
  PrintText(100, 50, "A");
  ASSERT_EQ(g_textQueue.size(), 1u);
  EXPECT_EQ(g_textQueue[0].x, 75);
  // 50 x 540 / 720 is 37.5, cut to 37.
  EXPECT_EQ(g_textQueue[0].y, static_cast<int>(50.0f * static_cast<float>(height) / 720.0f));
  g_textQueue.clear();
}

TEST_F(TextFrame, CaptionsCentreByTheirByteCount) {
  // A caption starts 10 virtual units left of 640 per byte: ten digits at 540, eight two-byte
  // characters at 640 - 160 = 480.
  struct Case {
    const char* caption;
    int32_t virtualX;
  } cases[] = {{"0123456789", 540}, {"字幕のテキスト。", 480}, {"", 640}};
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    CaptionPosition(c.caption, &x, &y);
    EXPECT_EQ(x, static_cast<int32_t>(static_cast<float>(width * c.virtualX) / 1280.0f)) << c.virtualX;
    EXPECT_EQ(y, static_cast<int32_t>(static_cast<float>(height * 640) / 720.0f));
  }
}

TEST_F(TextFrame, OneSizeOfTextsCostsOneDraw) {
  IRecordingDevice9* recorder = CreateRecordingDevice(1280, 720);
  IDirect3DDevice9* real = g_framework.device;
  // A font belongs to the device it was made on, so it is dropped before each swap of the device.
  ReleaseTextFont();
  g_framework.device = recorder;
  for (int i = 0; i < 100; ++i) PrintText(0, i * 7, "TEXT %d", i);
  DrawTextQueue();
  EXPECT_EQ(recorder->Draws().size(), 1u);
  EXPECT_TRUE(g_textQueue.empty());
  ReleaseTextFont();
  g_framework.device = real;
  recorder->Release();
}

TEST_F(TextFrame, EntrySizesRecreateTheFontAndSizeZeroDrawsNothing) {
  SetBackground(0, 0, 0);
  SetTextSize(2.0f);
  PrintText(10, 10, "BIG");
  SetTextSize(0.0f);
  PrintText(10, 300, "NONE");
  SetTextSize(1.0f);
  DrawScene();
  // The entries keep the size set when they were queued. The font ends at 0, the size of the last
  // entry, not at the 1 set after it.
  EXPECT_FLOAT_EQ(GetTextFontSize(), 0.0f);
  ReadBack();
  InkBox ink = Ink({255, 255, 255}, 100);
  ASSERT_GT(ink.count, 0);
  // BIG covers about 2 x 21 = 42 rows from 10; ink from NONE would push the bound past 300.
  EXPECT_LT(ink.bottom, 10 + 43);
  EXPECT_GT(ink.bottom - ink.top, 21);  // a 42-unit font
}

TEST_F(TextFrame, ReleasedFontComesBackAtTheNextFrame) {
  ReleaseTextFont();
  SetBackground(0, 0, 0);
  // Queuing works without a font; the frame makes one when it draws.
  PrintText(20, 20, "W");
  DrawScene();
  ReadBack();
  EXPECT_GT(Ink({255, 255, 255}, 100).count, 0);
}

}  // namespace
