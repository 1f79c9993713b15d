/*
 * Runs memory contexts, DIB sections, BitBlt and bitmap file loading through the GDI calls and
 * compares the resulting bytes with values worked out in the tests. Canvas pairs a context with a
 * selected bitmap and hides the row order, so that patterns can be written and compared by
 * position. The Gdi fixture counts live GDI objects before and after a test, so a test must give
 * back what it creates. LoadImage adds a temporary folder for BMP files built byte by byte.
 * Failures are armed through a hook just before the call they should hit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/gdi_dib.h"
#include "platform/win/gdi_test_hooks.h"
#include "tests/platform_win_avi/avi_reading.h"

namespace {

// Bytes per 24-bit row, rounded up to a multiple of 4. Width 5: (120 + 31) / 32 = 4 words, so 16
// bytes, of which 15 are pixels and 1 is padding.
int StrideOf(int width) { return ((width * 24 + 31) / 32) * 4; }

// The sign of height passes straight through: positive asks for bottom-up rows, negative for
// top-down. The image size stays 0, which BI_RGB allows.
BITMAPINFO InfoOf(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A memory context with a DIB section selected; released by the destructor.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  int width, height;  // height negative: top-down
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = InfoOf(w, h);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    // Keeps the bitmap the context came with, which has to go back in before ours can be deleted.
    previous = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The order matters: DeleteObject refuses a bitmap that is still selected into a context.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int rows() const { return height < 0 ? -height : height; }
  // The pixel at x, y counted from the top, whatever the row order in memory.
  uint8_t* At(int x, int y) const {
    // With 3 rows, y 0 is memory row 2 in a bottom-up bitmap and row 0 in a top-down one.
    int row = height > 0 ? rows() - 1 - y : y;
    return bits + static_cast<size_t>(row) * StrideOf(width) + x * 3;
  }
  // Blue follows the column, green the row, and red holds the seed alone, so a pixel shows both
  // its place and the canvas it came from. Values wrap at 256, and padding bytes are not written.
  void FillPattern(int seed) {
    for (int y = 0; y < rows(); ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = At(x, y);
        p[0] = static_cast<uint8_t>(x + seed);
        p[1] = static_cast<uint8_t>(y * 3 + seed);
        p[2] = static_cast<uint8_t>(seed);
      }
  }
};

class Gdi : public ::testing::Test {
 protected:
  // Compares against a count taken at the start rather than zero, so objects alive before the test
  // do not matter.
  void SetUp() override { baseline_ = GdiObjectCountForTest(); }
  void TearDown() override {
    // A failure armed but not used up would otherwise hit a call in the next test.
    GdiClearFailuresForTest();
    EXPECT_EQ(GdiObjectCountForTest(), baseline_) << "a context or bitmap was left behind";
  }
  size_t baseline_ = 0;
};

TEST_F(Gdi, DibSectionsStartBlackInTheirOwnRowOrder) {
  Canvas bottomUp(5, 3), topDown(5, -3);
  ASSERT_NE(bottomUp.bits, nullptr);
  ASSERT_NE(topDown.bits, nullptr);
  // Covers 16 * 3 = 48 bytes, row padding included.
  for (int i = 0; i < StrideOf(5) * 3; ++i) ASSERT_EQ(bottomUp.bits[i], 0) << i;
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bottomUp.bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(info.bmWidthBytes, 16);
  EXPECT_EQ(info.bmBitsPixel, 24);
  EXPECT_EQ(info.bmBits, bottomUp.bits);
  // The top row of a bottom-up bitmap is the last one in memory.
  topDown.FillPattern(7);
  ASSERT_TRUE(BitBlt(bottomUp.dc, 0, 0, 5, 1, topDown.dc, 0, 0, SRCCOPY));
  // Row 2 starts at byte 32. Only 15 bytes are compared because the 16th is padding.
  EXPECT_EQ(std::memcmp(bottomUp.bits + 2 * 16, topDown.bits, 15), 0);
  EXPECT_EQ(bottomUp.bits[0], 0);
}

TEST_F(Gdi, BitBltCopiesTheBlockClippedToBothBitmaps) {
  struct Case {
    int dw, dh, sw, sh;           // destination and source sizes (negative height: top-down)
    int x, y, w, h, sx, sy;
  } cases[] = {
      {8, 6, 8, 6, 0, 0, 8, 6, 0, 0},        // whole
      {8, 6, 8, 6, 2, 1, 3, 2, 4, 3},        // inside both
      {8, 6, 4, 3, 0, 0, 8, 6, 0, 0},        // source smaller: the rest untouched
      {4, 3, 8, 6, 0, 0, 8, 6, 2, 2},        // destination smaller
      {8, 6, 8, -6, -3, -2, 8, 6, 0, 0},     // off the destination's top left
      {8, -6, 8, 6, 1, 1, 8, 6, -2, -1},     // off the source's top left
      {8, 6, 8, 6, 6, 4, 10, 10, 5, 5},      // past both right and bottom edges
      {8, 6, 8, 6, 9, 0, 4, 4, 0, 0},        // wholly outside: nothing
      {8, 6, 8, 6, 0, 0, -3, 4, 0, 0},       // a negative width: nothing
      {1280, 720, 1024, 600, 0, 0, 1280, 720, 0, 0},
  };
  // The expected image is built pixel by pixel, with its own clipping test, and then compared with
  // what BitBlt made. Both destinations start from seed 1, so pixels outside the clipped block
  // must keep that pattern, while copied ones carry red 100.
  for (const Case& c : cases) {
    Canvas to(c.dw, c.dh), from(c.sw, c.sh);
    to.FillPattern(1);
    from.FillPattern(100);
    Canvas expected(c.dw, c.dh);
    expected.FillPattern(1);
    for (int y = 0; y < expected.rows(); ++y)
      for (int x = 0; x < c.dw; ++x) {
        // Maps a destination pixel back to its source. With x = -3 and sx = 0, column 0 reads
        // source column 3; with x = 1 and sx = -2, columns 1 and 2 map to -2 and -1 and stay
        // untouched.
        int u = x - c.x + c.sx, v = y - c.y + c.sy;
        bool inBlock = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        if (inBlock && u >= 0 && u < c.sw && v >= 0 && v < from.rows()) std::memcpy(expected.At(x, y), from.At(u, v), 3);
      }
    // Success is expected even where clipping leaves nothing to copy, as with the negative width.
    ASSERT_TRUE(BitBlt(to.dc, c.x, c.y, c.w, c.h, from.dc, c.sx, c.sy, SRCCOPY));
    // The destination widths are multiples of 4, so their rows have no padding and the whole
    // buffer is pixels.
    size_t bytes = static_cast<size_t>(StrideOf(c.dw)) * expected.rows();
    EXPECT_EQ(std::memcmp(to.bits, expected.bits, bytes), 0)
        << c.dw << "x" << c.dh << " <- " << c.sw << "x" << c.sh << " at " << c.x << "," << c.y << " size " << c.w
        << "x" << c.h << " from " << c.sx << "," << c.sy;
  }
  Canvas a(4, 4), b(4, 4);
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 0x00EE0086));  // only SRCCOPY
}

TEST_F(Gdi, ABitmapLivesInOneContextAtATime) {
  HDC first = CreateCompatibleDC(nullptr), second = CreateCompatibleDC(first);
  ASSERT_NE(second, nullptr);
  BITMAPINFO info = InfoOf(4, 4);
  void* bits = nullptr;
  // No context is needed here, since DIB_RGB_COLORS does not use a palette from one.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // SelectObject returns what was selected before: in a new context, the stock bitmap. It is kept
  // to take ours out again below.
  HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);  // already selected into the first
  EXPECT_FALSE(DeleteObject(bitmap));                 // still selected
  // Putting the stock bitmap back returns ours and frees it for deletion, which was refused a
  // moment ago.
  EXPECT_EQ(SelectObject(first, stock), bitmap);
  EXPECT_TRUE(DeleteObject(stock));                   // stock objects survive deletion
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));                 // a stale handle
  EXPECT_EQ(SelectObject(first, bitmap), nullptr);
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_TRUE(DeleteDC(second));
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(screen));  // contexts of GetDC go back with ReleaseDC
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // The handle was already given back, so a second release reports 0.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);

  // The last two are about size. 100000 x 4 needs only 300000 * 4 = 1200000 bytes, so the width
  // itself must be refused; 30000 x 30000 needs 90000 * 30000 = 2700000000 bytes, more than a
  // signed 32-bit size can hold.
  struct {
    WORD bits;
    DWORD compression;
    LONG width, height;
  } refused[] = {{32, BI_RGB, 4, 4}, {8, BI_RGB, 4, 4}, {24, 1, 4, 4}, {24, BI_RGB, 0, 4}, {24, BI_RGB, 4, 0},
                 {24, BI_RGB, 100000, 4}, {24, BI_RGB, 30000, 30000}};
  for (auto& r : refused) {
    info = InfoOf(r.width, r.height);
    info.bmiHeader.biBitCount = r.bits;
    info.bmiHeader.biCompression = r.compression;
    // Starts non-null, so the check below proves that the refused call cleared it.
    bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << r.width;
    EXPECT_EQ(bits, nullptr);
  }
}

// A BMP file from its byte layout: file header, 40-byte info header, rows padded to 4 bytes.
std::vector<uint8_t> BmpFile(int width, int height, WORD bits, DWORD compression, uint8_t seed) {
  int rows = height < 0 ? -height : height;
  // 7 pixels of 24 bits: (168 + 31) / 32 = 6 words, so 24 bytes with 3 of padding.
  int stride = ((width * bits + 31) / 32) * 4;
  std::vector<uint8_t> b(54 + static_cast<size_t>(stride) * rows);
  // memcpy because the header fields sit at unaligned offsets. It writes the host's byte order,
  // which must be little-endian to match the format.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  // Pixels follow the two headers directly, 14 + 40 bytes. No colour table is written, even for 8
  // bits.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A negative height is stored as two's complement: -5 becomes 0xFFFFFFFB and marks a top-down
  // file.
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, bits);
  put32(30, compression);
  // Fills padding as well, so tests can compare whole rows. The values repeat only after 256
  // bytes, which makes shifted rows show up.
  for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

class LoadImage : public Gdi {
 protected:
  void SetUp() override {
    Gdi::SetUp();
    // mkdtemp replaces the X characters in place, so it needs a writable array, not a literal.
    char pattern[] = "/tmp/qz_gdi_XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    std::system(("rm -rf " + folder_).c_str());
    Gdi::TearDown();
  }
  // The counter gives each file its own name, so a path saved earlier in a test stays valid after
  // later saves.
  std::string Save(const std::vector<uint8_t>& bytes) {
    std::string path = folder_ + "/image" + std::to_string(saved_++) + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // A cx and cy of 0 take the size from the file.
  static HBITMAP Load(const std::string& path, int cx = 0, int cy = 0, UINT flags = LR_LOADFROMFILE | LR_CREATEDIBSECTION) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, cx, cy, flags));
  }
  // The loaded pixels, in memory order, through GetObjectA.
  static std::vector<uint8_t> Bits(HBITMAP bitmap) {
    // Returns a copy, padding included, that outlives the bitmap. A handle GetObjectA rejects
    // gives an empty vector.
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info)) return {};
    const auto* p = static_cast<const uint8_t*>(info.bmBits);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(info.bmWidthBytes) * info.bmHeight);
  }
  std::string folder_;
  int saved_ = 0;
};

TEST_F(LoadImage, RealBmpFilesLoadWithTheirPixelsUnchanged) {
  for (const char* name : {"shira_bird8.bmp", "vgl_6434_0018a.bmp", "vgl_6548_0026a.bmp"}) {
    std::string path = std::string(QZ_TESTDATA) + "/jpeg/" + name;
    std::vector<uint8_t> file = ReadBytes(path);
    // Also keeps the header reads below, at offsets 10, 18 and 22, inside the buffer.
    ASSERT_GT(file.size(), 54u) << name;
    HBITMAP bitmap = Load(path);
    ASSERT_NE(bitmap, nullptr) << name;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, static_cast<LONG>(Le32(file, 18))) << name;
    EXPECT_EQ(info.bmHeight, static_cast<LONG>(Le32(file, 22))) << name;
    std::vector<uint8_t> bits = Bits(bitmap);
    // Offset 10 holds where the pixels begin. Whole rows are compared, padding too, and bytes
    // after the pixels are ignored.
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), file.begin() + Le32(file, 10))) << name;
    EXPECT_TRUE(DeleteObject(bitmap));
  }
}

TEST_F(LoadImage, TopDownFilesAndFilesCutShort) {
  std::vector<uint8_t> file = BmpFile(7, -5, 24, BI_RGB, 3);
  HBITMAP bitmap = Load(Save(file));
  ASSERT_NE(bitmap, nullptr);
  // Copied into a bottom-up bitmap, the file's first row becomes the top row.
  Canvas target(7, 5);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Going through BitBlt checks the picture's orientation without assuming how the loaded bitmap
  // orders its rows in memory.
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 7, 5, dc, 0, 0, SRCCOPY));
  // 7 pixels are 21 bytes; the other 3 of the row are padding.
  EXPECT_EQ(std::memcmp(target.At(0, 0), &file[54], 21), 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);

  // Two whole rows and part of a third: the whole ones are kept, the rest is black.
  file = BmpFile(7, 5, 24, BI_RGB, 9);
  // Leaves 112 of the 174 bytes: headers, two 24-byte rows and 10 bytes of the third.
  file.resize(54 + 24 * 2 + 10);
  bitmap = Load(Save(file));
  ASSERT_NE(bitmap, nullptr);
  std::vector<uint8_t> bits = Bits(bitmap);
  EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + 48, file.begin() + 54));
  // Those 10 stray bytes must not show up: the remaining 72 bytes, three rows, are all zero.
  EXPECT_TRUE(std::all_of(bits.begin() + 48, bits.end(), [](uint8_t v) { return v == 0; }));
  DeleteObject(bitmap);
}

TEST_F(LoadImage, RefusedFiles) {
  std::string good = Save(BmpFile(4, 4, 24, BI_RGB, 0));
  EXPECT_EQ(Load(good, 8, 0), nullptr);  // no stretching
  EXPECT_EQ(Load(good, 0, 0, LR_CREATEDIBSECTION), nullptr);  // no resources, only files
  EXPECT_EQ(Load(folder_ + "/missing.bmp"), nullptr);
  EXPECT_EQ(Load(Save(BmpFile(4, 4, 32, BI_RGB, 0))), nullptr);
  EXPECT_EQ(Load(Save(BmpFile(4, 4, 8, BI_RGB, 0))), nullptr);
  std::vector<uint8_t> notBmp = BmpFile(4, 4, 24, BI_RGB, 0);
  notBmp[0] = 'X';
  EXPECT_EQ(Load(Save(notBmp)), nullptr);
  std::vector<uint8_t> header = BmpFile(4, 4, 24, BI_RGB, 0);
  // Ends inside the info header, which runs from byte 14 to 54.
  header.resize(40);
  EXPECT_EQ(Load(Save(header)), nullptr);
  // Run-length coded files from a fuzzing run, declaring huge sizes: refused at once.
  for (const char* name : {"hang_afl_rle8_7684x2835.bmp", "slow_rle8_16384x4096.bmp"})
    EXPECT_EQ(Load(std::string(QZ_TESTDATA) + "/slow-inputs/" + name), nullptr) << name;
  // The file is complete, with a single row of 120000 bytes, so the refusal is about its width and
  // not missing data.
  EXPECT_EQ(Load(Save(BmpFile(40000, 1, 24, BI_RGB, 0))), nullptr);
  GdiFailNextForTest(GdiCall::LoadImage);
  EXPECT_EQ(Load(good), nullptr);
  // Loading here also shows that the earlier refusals of this same file came from the arguments,
  // not its contents.
  HBITMAP loaded = Load(good);  // the failure was one answer
  EXPECT_NE(loaded, nullptr);
  DeleteObject(loaded);
}

// Each step arms one call, expects it to fail, and for the creating calls repeats it with the same
// arguments. The repeat shows that the failure came from the hook and was used up by one answer.
TEST_F(Gdi, EachCreationCanBeMadeToFailOnce) {
  GdiFailNextForTest(GdiCall::GetDC);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  GdiFailNextForTest(GdiCall::CreateCompatibleDC);
  EXPECT_EQ(CreateCompatibleDC(screen), nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_NE(memory, nullptr);
  GdiFailNextForTest(GdiCall::ReleaseDC);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  BITMAPINFO info = InfoOf(4, 4);
  void* bits = nullptr;
  GdiFailNextForTest(GdiCall::CreateDIBSection);
  EXPECT_EQ(CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // The bitmap was never selected into memory, so it can be deleted directly, before the context.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(memory));
}

}  // namespace
