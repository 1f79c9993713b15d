/*
 * Draws text through ID3DXFont on a small headless device and judges it by the pixels it leaves.
 * The fixture builds a device and a system-memory surface for each test; a test makes a font,
 * draws or measures with it, and then has Ink copy the back buffer and return the bounds of the
 * pixels in one hue. Measured sizes and ink bounds are compared with the 21 or 31 pixel cell
 * height asked for. Each font must be released before TearDown, which expects the device's count
 * to reach zero. The face-name test needs no device and goes straight to the font lookup.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_font.h"
#include "platform/d3d/d3dx_font_face.h"

namespace {

// Starts inside out, so the first pixel found replaces all four bounds through plain min and max.
// One pixel at (5, 7) gives left 5, top 7, right 6, bottom 8. While count is 0 the bounds mean
// nothing, so callers check Empty() first.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive-exclusive ink bounds
  int count = 0;
  bool Empty() const { return count == 0; }
};

// A headless device of 320 x 120 cleared to black, with read-back of the ink of one colour.
class FontTest : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 320, kHeight = 120;

  void SetUp() override {
    D3D9SetPresentPacing(false);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    // GetRenderTargetData copies without scaling or converting, so this surface must match the
    // back buffer in size and format, and it must be in system memory.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback,
                                                  nullptr),
              D3D_OK);
    Clear();
  }

  // Runs even when an assertion stopped SetUp half way, hence the null checks. The surface goes
  // before the device because it holds a reference on it; a font or surface left unreleased by a
  // test shows up here as a device count above 0.
  void TearDown() override {
    if (readback) readback->Release();
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) d3d->Release();
  }

  void Clear() { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0); }

  // The caller owns the font. A failed creation is only recorded here, as a function returning a
  // value can't use ASSERT, so callers check for null themselves.
  ID3DXFont* MakeFont(int height, const char* face, UINT weight = FW_NORMAL) {
    ID3DXFont* font = nullptr;
    EXPECT_EQ(D3DXCreateFontA(device, height, 0, weight, 1, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS, PROOF_QUALITY,
                              FIXED_PITCH | FF_MODERN, face, &font),
              D3D_OK);
    return font;
  }

  // Pixels whose colour is close to a hue of (r, g, b) at any brightness above a threshold.
  Box Ink(int r, int g, int b) {
    // GetBackBuffer adds a reference, which is dropped as soon as the copy is made; keeping it
    // would upset the device count in TearDown.
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, readback), D3D_OK);
    back->Release();
    D3DLOCKED_RECT locked;
    EXPECT_EQ(readback->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    Box box;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
      // Rows are stepped by Pitch, which may be larger than width * 4.
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        // X8R8G8B8 lies in memory as blue, green, red, unused.
        int pr = row[x * 4 + 2], pg = row[x * 4 + 1], pb = row[x * 4 + 0];
        int brightest = std::max(pr, std::max(pg, pb));
        // Faint edge pixels are left out because their hue is too coarse to judge, so the box can
        // be slightly tighter than the glyphs.
        if (brightest < 96) continue;
        // Same hue: each channel is the full one scaled by the coverage.
        bool hue = std::abs(pr * 255 - r * brightest) <= 40 * 255 && std::abs(pg * 255 - g * brightest) <= 40 * 255 &&
                   std::abs(pb * 255 - b * brightest) <= 40 * 255;
        // The test assumes the wanted colour's largest channel is 255. For (64, 128, 255) at half
        // coverage a pixel is about (32, 64, 128): red gives 32 * 255 - 64 * 128 = -32, well
        // within 10200. A white pixel gives 191 * 255 and is refused.
        if (!hue) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
        ++box.count;
      }
    }
    readback->UnlockRect();
    return box;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* readback = nullptr;
};

// "ＭＳ 明朝" and "ＭＳ ゴシック" in CP932 (this test is compiled with the CP932 execution charset).
const char* const kMincho = "ＭＳ 明朝";
const char* const kGothic = "ＭＳ ゴシック";

// The u8 literals stay UTF-8 whatever the execution charset, unlike the CP932 names the drawing
// tests pass.
TEST(FontFaceNames, WindowsFacesMapToInstalledJapaneseFonts) {
  struct Case {
    const char8_t* face;
    const char* family;
  } cases[] = {{u8"ＭＳ 明朝", "IPAMincho"},     {u8"ＭＳ ゴシック", "IPAGothic"}, {u8"ＭＳ Ｐゴシック", "IPAPGothic"},
               {u8"ＭＳ Ｐ明朝", "IPAPMincho"},   {u8"MS Gothic", "IPAGothic"},        {u8"MS PGothic", "IPAPGothic"},
               {u8"MS UI Gothic", "IPAPGothic"},     {u8"Arial", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(MapWindowsFaceName(reinterpret_cast<const char*>(c.face)), c.family) << c.family;
  }
  FontRequest request;
  request.height = 21;
  request.faceUtf8 = reinterpret_cast<const char*>(u8"ＭＳ 明朝");
  // Opens a real font, so this part needs IPAMincho installed on the machine running it.
  std::unique_ptr<FontFace> face = FontFace::Open(request);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->FamilyName(), "IPAMincho") << face->FilePath();
  EXPECT_EQ(face->CellHeight(), 21);
}

// Japanese and ASCII texts land at the rectangle's corner in the colour given, within one line.
TEST_F(FontTest, TextDrawsInkOfItsColourAtTheRectangle) {
  // The rectangles give only a corner: right and bottom are 0, which works because the text is
  // aligned top left and DT_NOCLIP is set. r, g and b repeat the colour for Ink, so 0xFF4080FF is
  // 64, 128, 255.
  struct Case {
    const char* face;
    const char* text;
    D3DCOLOR color;
    int r, g, b;
    RECT rect;
  } cases[] = {
      {kMincho, "日本語のテキスト", 0xFFFF0000u, 255, 0, 0, {20, 30, 0, 0}},
      {kGothic, "Hello, world", 0xFF00FF00u, 0, 255, 0, {100, 60, 0, 0}},
      {"MS Gothic", "ABC", 0xFF4080FFu, 64, 128, 255, {5, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    Clear();
    ID3DXFont* font = MakeFont(21, c.face);
    ASSERT_NE(font, nullptr);
    RECT rect = c.rect;
    int height = font->DrawTextA(nullptr, c.text, -1, &rect, DT_NOPREFIX | DT_NOCLIP, c.color);
    EXPECT_EQ(height, 21) << c.text;
    Box box = Ink(c.r, c.g, c.b);
    ASSERT_FALSE(box.Empty()) << c.text;
    EXPECT_GE(box.left, c.rect.left) << c.text;
    // The 6 pixels allow for the blank space at the left of the first glyph.
    EXPECT_LE(box.left, c.rect.left + 6) << c.text;
    EXPECT_GE(box.top, c.rect.top) << c.text;
    EXPECT_LE(box.bottom, c.rect.top + 21) << c.text;
    EXPECT_GT(box.right - box.left, 21) << c.text;  // more than one character wide
    EXPECT_EQ(font->Release(), 0u);
  }
}

TEST_F(FontTest, CalcRectGrowsWithTheTextAndDrawsNothing) {
  ID3DXFont* font = MakeFont(21, kMincho);
  ASSERT_NE(font, nullptr);
  // Each text begins with the whole of the one before, so the width must grow strictly, across the
  // step from one-byte to two-byte characters too.
  const char* texts[] = {"A", "AB", "ABCD", "ABCD日本", "ABCD日本語語"};
  int lastWidth = 0;
  for (const char* text : texts) {
    RECT rect{10, 10, 10, 10};
    int height = font->DrawTextA(nullptr, text, -1, &rect, DT_CALCRECT | DT_NOCLIP, 0xFFFFFFFFu);
    EXPECT_EQ(height, 21);
    EXPECT_EQ(rect.bottom - rect.top, 21);
    EXPECT_GT(rect.right - rect.left, lastWidth) << text;
    lastWidth = rect.right - rect.left;
  }
  // A fixed-pitch face: a full-width character is about twice a half-width one (each advance is
  // rounded to whole pixels).
  RECT half{0, 0, 0, 0}, full{0, 0, 0, 0};
  // If a half-width advance of 10.5 rounds to 11, four make 44 against 42 for two full-width ones,
  // which is the tolerance of 2.
  font->DrawTextA(nullptr, "AAAA", -1, &half, DT_CALCRECT, 0);
  font->DrawTextA(nullptr, "日本", -1, &full, DT_CALCRECT, 0);
  EXPECT_NEAR(half.right, full.right, 2);
  // Lines: '\n' breaks, DT_SINGLELINE keeps one line, DT_WORDBREAK wraps at the rectangle.
  RECT two{0, 0, 0, 0};
  EXPECT_EQ(font->DrawTextA(nullptr, "AB\nCD", -1, &two, DT_CALCRECT, 0), 42);
  RECT one{0, 0, 0, 0};
  EXPECT_EQ(font->DrawTextA(nullptr, "AB\nCD", -1, &one, DT_CALCRECT | DT_SINGLELINE, 0), 21);
  // The rectangle is exactly as wide as "AAAA", so no two words share a line: three lines of 21
  // make 63.
  RECT wrapped{0, 0, half.right, 0};
  EXPECT_EQ(font->DrawTextA(nullptr, "AAAA AAAA AAAA", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK, 0), 63);
  EXPECT_LE(wrapped.right, half.right);
  RECT count{0, 0, 0, 0};
  font->DrawTextA(nullptr, "ABCDEF", 2, &count, DT_CALCRECT, 0);  // a byte count limits the text
  RECT ab{0, 0, 0, 0};
  font->DrawTextA(nullptr, "AB", -1, &ab, DT_CALCRECT, 0);
  EXPECT_EQ(count.right, ab.right);
  // Only the loop's calls pass white; the later measurements pass colour 0, so this check speaks
  // for the loop.
  EXPECT_TRUE(Ink(255, 255, 255).Empty());
  font->Release();
}

TEST_F(FontTest, AlignmentFlagsMoveTheInk) {
  ID3DXFont* font = MakeFont(21, kGothic);
  ASSERT_NE(font, nullptr);
  const RECT box{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  RECT measured{0, 0, 0, 0};
  font->DrawTextA(nullptr, "WW", -1, &measured, DT_CALCRECT, 0);
  int width = measured.right;
  // Expected corners come from the measured width and the 21 pixel cell: centred top is (120 - 21)
  // / 2 = 49, bottom-aligned top is 99. DT_VCENTER and DT_BOTTOM are paired with DT_SINGLELINE
  // because GDI honours them only for single-line text.
  struct Case {
    DWORD format;
    int left, top;  // expected top-left of the text's cell
  } cases[] = {
      {DT_LEFT | DT_TOP, 0, 0},
      {DT_RIGHT | DT_TOP, static_cast<int>(kWidth) - width, 0},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, (static_cast<int>(kWidth) - width) / 2, (static_cast<int>(kHeight) - 21) / 2},
      {DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 0, static_cast<int>(kHeight) - 21},
  };
  for (const Case& c : cases) {
    Clear();
    RECT rect = box;
    font->DrawTextA(nullptr, "WW", -1, &rect, c.format, 0xFFFFFFFFu);
    Box ink = Ink(255, 255, 255);
    ASSERT_FALSE(ink.Empty()) << c.format;
    EXPECT_GE(ink.left, c.left) << c.format;
    EXPECT_LE(ink.left, c.left + 4) << c.format;
    EXPECT_LE(ink.right, c.left + width + 1) << c.format;
    EXPECT_GE(ink.top, c.top) << c.format;
    EXPECT_LE(ink.bottom, c.top + 21) << c.format;
  }
  font->Release();
}

TEST_F(FontTest, ClippingBatchingAndStateRestore) {
  ID3DXFont* font = MakeFont(21, kGothic);
  ASSERT_NE(font, nullptr);
  // Without DT_NOCLIP the ink stays inside the rectangle.
  RECT clip{10, 10, 30, 20};
  // The rectangle is 20 by 10, smaller than the text both ways, so the right and bottom edges both
  // have to cut.
  font->DrawTextA(nullptr, "WWWWWW", -1, &clip, DT_LEFT, 0xFFFFFFFFu);
  Box ink = Ink(255, 255, 255);
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_LE(ink.bottom, 20);

  // Between Begin and End nothing reaches the target until End.
  Clear();
  // These are the reverse of what blended text normally wants, so a state left behind by the font
  // would be noticed below.
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  ASSERT_EQ(font->Begin(), D3D_OK);
  RECT a{0, 0, 0, 0}, b{0, 50, 0, 0};
  font->DrawTextA(nullptr, "ABC", -1, &a, DT_NOCLIP, 0xFFFF0000u);
  font->DrawTextA(nullptr, "日本", -1, &b, DT_NOCLIP, 0xFFFF0000u);
  EXPECT_TRUE(Ink(255, 0, 0).Empty());
  ASSERT_EQ(font->End(), D3D_OK);
  // Both strings are red and fall into one box: a top above 21 can only come from the first, a
  // bottom below 50 only from the second.
  Box both = Ink(255, 0, 0);
  EXPECT_LT(both.top, 21);
  EXPECT_GT(both.bottom, 50);
  // Each starts at the opposite of the value expected, so a read that wrote nothing would fail
  // too.
  DWORD z = 0, blend = 1;
  device->GetRenderState(D3DRS_ZENABLE, &z);
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(z, static_cast<DWORD>(TRUE));
  EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
  font->Release();
}

TEST_F(FontTest, ReferencesLostDeviceAndGdiFont) {
  HFONT gdi = CreateFontA(31, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, kMincho);
  ASSERT_NE(gdi, nullptr);
  ID3DXFont* font = nullptr;
  ASSERT_EQ(D3DXCreateFont(device, gdi, &font), D3D_OK);
  // The GDI font is deleted before the description is read and text is drawn, so the D3DX font
  // must not depend on the handle.
  EXPECT_TRUE(DeleteObject(gdi));
  D3DXFONT_DESCA desc{};
  font->GetDescA(&desc);
  EXPECT_EQ(desc.Height, 31);
  EXPECT_EQ(desc.CharSet, SHIFTJIS_CHARSET);
  EXPECT_STREQ(desc.FaceName, kMincho);
  EXPECT_EQ(font->AddRef(), 2u);
  EXPECT_EQ(font->Release(), 1u);
  EXPECT_EQ(font->PreloadTextA("あいう", -1), D3D_OK);

  RECT rect{0, 0, 0, 0};
  EXPECT_EQ(font->DrawTextA("あ", -1, &rect, DT_NOCLIP, 0xFFFFFFFFu), 31);
  ASSERT_FALSE(Ink(255, 255, 255).Empty());
  EXPECT_EQ(font->OnLostDevice(), D3D_OK);
  EXPECT_EQ(font->OnResetDevice(), D3D_OK);
  // Wipes the earlier glyph, so ink found afterwards must come from the draw after the reset.
  Clear();
  EXPECT_EQ(font->DrawTextA("あ", -1, &rect, DT_NOCLIP, 0xFFFFFFFFu), 31);
  EXPECT_FALSE(Ink(255, 255, 255).Empty());  // the atlas came back from the cached glyphs
  EXPECT_EQ(font->Release(), 0u);  // the device's own count is checked in TearDown
  // font still holds the released pointer here, so the null check below shows that the failed call
  // itself cleared it.
  EXPECT_EQ(D3DXCreateFont(device, nullptr, &font), D3DERR_INVALIDCALL);
  EXPECT_EQ(font, nullptr);
}

}  // namespace
