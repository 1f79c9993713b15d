// BMP, TGA and DDS reading from files built from their byte layouts, the real BMP files, and damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_fixtures.h"

namespace {

// What the BMP writer writes for the image, through a memory stream.
std::vector<uint8_t> WrittenBmp(const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  if (!stream) return {};
  const bool written = WriteBmp24(stream, bgra, width, height, pitch);
  std::fclose(stream);
  std::vector<uint8_t> bytes;
  if (written) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

struct ImageCase {
  std::string name;
  std::vector<uint8_t> file;
  uint32_t width, height;
  D3DFORMAT format;
  D3DXIMAGE_FILEFORMAT fileFormat;
  std::vector<uint32_t> argb;  // every pixel, rows from the top
};

void ExpectImage(const ImageCase& c) {
  SCOPED_TRACE(c.name);
  DecodedImage image;
  ASSERT_EQ(Decode(c.file, &image), D3D_OK);
  EXPECT_EQ(image.info.Width, c.width);
  EXPECT_EQ(image.info.Height, c.height);
  EXPECT_EQ(image.info.Format, c.format);
  EXPECT_EQ(image.info.ImageFileFormat, c.fileFormat);
  EXPECT_EQ(image.info.ResourceType, D3DRTYPE_TEXTURE);
  ASSERT_EQ(c.argb.size(), size_t{c.width} * c.height);
  for (uint32_t y = 0; y < c.height; ++y)
    for (uint32_t x = 0; x < c.width; ++x)
      EXPECT_EQ(ArgbAt(image, x, y), c.argb[y * c.width + x]) << std::hex << "pixel " << x << "," << y;
  // The information alone agrees with the full read.
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), static_cast<UINT>(c.file.size()), &info), D3D_OK);
  EXPECT_EQ(info.Format, c.format);
  EXPECT_EQ(info.Width, c.width);
}

// Two rows of three pixels: red, green, blue over white, black, grey (as 0xAARRGGBB).
const std::vector<uint32_t> kSix = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};

TEST(BmpReader, LayoutsAndDepths) {
  std::vector<ImageCase> cases;
  {  // 24-bit, bottom-up: the bottom row comes first, rows padded to 4 bytes.
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0,
                0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    cases.push_back({"24-bit bottom-up", MakeBmp(s), 3, 2, D3DFMT_R8G8B8, D3DXIFF_BMP, kSix});
    s.height = -2;  // top-down: the same bytes, rows the other way
    cases.push_back({"24-bit top-down", MakeBmp(s), 3, 2, D3DFMT_R8G8B8, D3DXIFF_BMP,
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
  }
  {  // 32-bit without bit fields: the fourth byte is not alpha.
    BmpSpec s;
    s.width = 2;
    s.bitCount = 32;
    s.pixels = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x7F};
    cases.push_back({"32-bit plain", MakeBmp(s), 2, 1, D3DFMT_X8R8G8B8, D3DXIFF_BMP, {0xFF302010, 0xFF605040}});
    // A 124-byte header with an alpha mask: alpha is kept.
    s.headerSize = 124;
    s.compression = 3;
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    cases.push_back({"32-bit with alpha mask", MakeBmp(s), 2, 1, D3DFMT_A8R8G8B8, D3DXIFF_BMP,
                     {0x00302010, 0x7F605040}});
  }
  {  // 16-bit: 5-5-5 without fields, 5-6-5 with fields after a 40-byte header.
    BmpSpec s;
    s.width = 2;
    s.bitCount = 16;
    s.pixels = {0x00, 0x7C, 0x1F, 0x00};  // 0x7C00 red, 0x001F blue
    cases.push_back({"16-bit 555", MakeBmp(s), 2, 1, D3DFMT_X1R5G5B5, D3DXIFF_BMP, {0xFFFF0000, 0xFF0000FF}});
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    s.pixels = {0xE0, 0x07, 0x00, 0xF8};  // 0x07E0 green, 0xF800 red
    cases.push_back({"16-bit 565", MakeBmp(s), 2, 1, D3DFMT_R5G6B5, D3DXIFF_BMP, {0xFF00FF00, 0xFFFF0000}});
  }
  {  // Palettes: 8, 4 and 1 bit; the core header's 3-byte entries.
    BmpSpec s;
    s.width = 3;
    s.bitCount = 8;
    s.palette = {0x000000, 0x112233, 0xABCDEF};
    s.pixels = {2, 1, 0, 0};
    cases.push_back({"8-bit", MakeBmp(s), 3, 1, D3DFMT_P8, D3DXIFF_BMP, {0xFFABCDEF, 0xFF112233, 0xFF000000}});
    s.bitCount = 4;
    s.pixels = {0x21, 0x00, 0, 0};
    cases.push_back({"4-bit", MakeBmp(s), 3, 1, D3DFMT_P8, D3DXIFF_BMP, {0xFFABCDEF, 0xFF112233, 0xFF000000}});
    s.bitCount = 1;
    s.palette = {0x000000, 0xFFFFFF};
    s.pixels = {0xA0, 0, 0, 0};  // 1 0 1
    cases.push_back({"1-bit", MakeBmp(s), 3, 1, D3DFMT_P8, D3DXIFF_BMP, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
    s.headerSize = 12;
    cases.push_back({"core header", MakeBmp(s), 3, 1, D3DFMT_P8, D3DXIFF_BMP, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
  }
  {  // RLE8: a run, end of line, a literal group (odd, padded), end of bitmap. Rows from the bottom.
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bitCount = 8;
    s.compression = 1;
    s.palette = {0x000000, 0xFF0000, 0x00FF00};
    s.pixels = {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1};
    cases.push_back({"RLE8", MakeBmp(s), 3, 2, D3DFMT_P8, D3DXIFF_BMP,
                     {0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}});
    // A delta skips to (1, 1); skipped pixels keep entry 0.
    s.pixels = {0, 2, 1, 1, 2, 2, 0, 1};
    cases.push_back({"RLE8 delta", MakeBmp(s), 3, 2, D3DFMT_P8, D3DXIFF_BMP,
                     {0xFF000000, 0xFF00FF00, 0xFF00FF00, 0xFF000000, 0xFF000000, 0xFF000000}});
    // RLE4: a run alternates its two nibbles.
    s.compression = 2;
    s.bitCount = 4;
    s.pixels = {3, 0x12, 0, 0, 3, 0x22, 0, 1};
    cases.push_back({"RLE4", MakeBmp(s), 3, 2, D3DFMT_P8, D3DXIFF_BMP,
                     {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000}});
  }
  for (const ImageCase& c : cases) ExpectImage(c);
}

// The real 24-bit files: our pixels written back as a BMP give the file's own pixel bytes.
TEST(BmpReader, RealFilesRoundTripThroughTheWriter) {
  for (const char* name : {"jpeg/shira_bird8.bmp", "jpeg/vgl_6434_0018a.bmp", "jpeg/vgl_6548_0026a.bmp"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = ReadFileBytes(TestData(name));
    DecodedImage image;
    ASSERT_EQ(Decode(file, &image), D3D_OK);
    EXPECT_EQ(image.info.Format, D3DFMT_R8G8B8);
    std::vector<uint8_t> written = WrittenBmp(image.pixels.data(), image.info.Width, image.info.Height, 0);
    ASSERT_EQ(written.size(), file.size());
    EXPECT_TRUE(std::equal(written.begin() + 54, written.end(), file.begin() + 54));
  }
  DecodedImage bird;
  ASSERT_EQ(Decode(ReadFileBytes(TestData("jpeg/shira_bird8.bmp")), &bird), D3D_OK);
  EXPECT_EQ(bird.info.Width, 192u);
  EXPECT_EQ(bird.info.Height, 144u);
}

// The writer's bytes against the 24-bit layout: the 14-byte file header and the 40-byte info
// header, then rows bottom first as B, G, R padded with zeros to four bytes; the source rows may lie
// further apart than the width (a part of a larger image). Widths around the four pixels the writer
// packs at a time, and an image of several of the blocks the writer writes at once.
TEST(BmpWriter, HeadersRowsBottomUpPaddingAndPitch) {
  auto le = [](std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  struct Size {
    uint32_t width, height;
  };
  std::vector<Size> sizes;
  for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u}) sizes.push_back({width, 3});
  sizes.push_back({1001, 300});  // about 0.9 MB of rows
  for (const Size& size : sizes)
    for (uint32_t extra : {0u, 12u}) {
      const uint32_t width = size.width, height = size.height, pitch = width * 4 + extra;
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", pitch " << pitch);
      std::vector<uint8_t> source(static_cast<size_t>(pitch) * height, 0xEE);  // 0xEE between the rows
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          for (uint32_t c = 0; c < 4; ++c)
            source[static_cast<size_t>(y) * pitch + x * 4 + c] = static_cast<uint8_t>(y * 64 + x * 4 + c);
      const uint32_t stride = (width * 3 + 3) / 4 * 4, image = stride * height;
      std::vector<uint8_t> want = {'B', 'M'};
      le(want, 54 + image, 4);
      le(want, 0, 4);   // reserved
      le(want, 54, 4);  // pixel offset
      le(want, 40, 4);
      le(want, width, 4);
      le(want, height, 4);  // positive: bottom-up
      le(want, 1, 2);
      le(want, 24, 2);
      le(want, 0, 4);  // BI_RGB
      le(want, image, 4);
      le(want, 2835, 4);
      le(want, 2835, 4);
      le(want, 0, 4);
      le(want, 0, 4);
      for (uint32_t y = height; y-- > 0;) {
        for (uint32_t x = 0; x < width; ++x)
          for (uint32_t c = 0; c < 3; ++c) want.push_back(static_cast<uint8_t>(y * 64 + x * 4 + c));
        for (uint32_t p = width * 3; p < stride; ++p) want.push_back(0);
      }
      const std::vector<uint8_t> written = WrittenBmp(source.data(), width, height, extra ? pitch : 0);
      ASSERT_EQ(written.size(), want.size());
      EXPECT_TRUE(written == want);
    }
}

TEST(BmpReader, MalformedFilesAreRefused) {
  BmpSpec s;
  s.width = 4;
  s.height = 4;
  s.pixels.assign(48, 0x40);
  std::vector<uint8_t> good = MakeBmp(s);
  DecodedImage image;
  ASSERT_EQ(Decode(good, &image), D3D_OK);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"pixel rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)});
  BmpSpec bad = s;
  bad.headerSize = 20;
  cases.push_back({"unknown header size", MakeBmp(bad)});
  bad = s;
  bad.bitCount = 7;
  cases.push_back({"7 bits per pixel", MakeBmp(bad)});
  bad = s;
  bad.width = 0;
  cases.push_back({"width 0", MakeBmp(bad)});
  bad = s;
  bad.width = 1 << 24;
  cases.push_back({"width beyond any texture", MakeBmp(bad)});
  bad = s;
  bad.height = 16000;  // an acceptable size, far more rows than the file holds
  bad.width = 60;
  cases.push_back({"more rows than bytes", MakeBmp(bad)});
  bad = s;
  bad.compression = 4;
  cases.push_back({"JPEG inside BMP", MakeBmp(bad)});
  bad = s;
  bad.bitCount = 8;
  bad.compression = 1;
  bad.height = -4;
  cases.push_back({"top-down RLE", MakeBmp(bad)});
  bad = s;
  bad.bitCount = 8;
  bad.compression = 1;
  bad.palette = {0};
  bad.pixels = {4, 0, 0, 0, 4, 0};  // no end of bitmap, stops mid-image
  cases.push_back({"RLE without its end", MakeBmp(bad)});
  bad.pixels = {0, 200, 1, 2};  // a literal group longer than the file
  cases.push_back({"RLE literal past the end", MakeBmp(bad)});
  std::vector<uint8_t> offset = good;
  offset[10] = 0xF0;  // pixel data offset past the end
  offset[11] = 0xFF;
  cases.push_back({"pixel offset past the end", offset});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.file, &image), D3DXERR_INVALIDDATA);
  }
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);
    EXPECT_NE(Decode(cut, &image), D3D_OK) << length;
  }
}

TEST(TgaReader, LayoutsAndDepths) {
  std::vector<ImageCase> cases;
  {  // 24-bit from the bottom left (the default origin).
    TgaSpec s;
    s.width = 3;
    s.height = 2;
    s.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0};
    cases.push_back({"24-bit bottom-up", MakeTga(s), 3, 2, D3DFMT_R8G8B8, D3DXIFF_TGA, kSix});
    s.descriptor = 0x20;  // rows from the top
    cases.push_back({"24-bit top-down", MakeTga(s), 3, 2, D3DFMT_R8G8B8, D3DXIFF_TGA,
                     {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
    s.descriptor = 0x30;  // and columns from the right
    cases.push_back({"24-bit top-down right-to-left", MakeTga(s), 3, 2, D3DFMT_R8G8B8, D3DXIFF_TGA,
                     {0xFF808080, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}});
  }
  {  // 32-bit with 8 alpha bits keeps alpha; without them alpha is opaque.
    TgaSpec s;
    s.width = 2;
    s.pixelBits = 32;
    s.descriptor = 8;
    s.pixels = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80};
    cases.push_back({"32-bit alpha", MakeTga(s), 2, 1, D3DFMT_A8R8G8B8, D3DXIFF_TGA, {0x00302010, 0x80605040}});
    s.descriptor = 0;
    cases.push_back({"32-bit no alpha bits", MakeTga(s), 2, 1, D3DFMT_X8R8G8B8, D3DXIFF_TGA, {0xFF302010, 0xFF605040}});
  }
  {  // RLE 24-bit: a run packet that crosses into the next row, then a raw packet.
    TgaSpec s;
    s.imageType = 10;
    s.width = 2;
    s.height = 2;
    s.descriptor = 0x20;
    s.pixels = {0x82, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00};
    cases.push_back({"RLE 24-bit", MakeTga(s), 2, 2, D3DFMT_R8G8B8, D3DXIFF_TGA,
                     {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00}});
  }
  {  // 16-bit with an alpha bit; 8-bit grey; colour-mapped with a 24-bit map starting at index 5.
    TgaSpec s;
    s.width = 2;
    s.pixelBits = 16;
    s.descriptor = 1;
    s.pixels = {0x00, 0xFC, 0x1F, 0x00};  // 0xFC00 opaque red, 0x001F transparent blue
    cases.push_back({"16-bit", MakeTga(s), 2, 1, D3DFMT_A1R5G5B5, D3DXIFF_TGA, {0xFFFF0000, 0x000000FF}});
    TgaSpec g;
    g.imageType = 3;
    g.width = 2;
    g.pixelBits = 8;
    g.pixels = {0x00, 0x7F};
    cases.push_back({"grey", MakeTga(g), 2, 1, D3DFMT_L8, D3DXIFF_TGA, {0xFF000000, 0xFF7F7F7F}});
    TgaSpec m;
    m.imageType = 1;
    m.width = 3;
    m.pixelBits = 8;
    m.mapEntryBits = 24;
    m.mapFirst = 5;
    m.map = {0xFF, 0, 0, 0, 0xFF, 0};
    m.pixels = {6, 5, 9};  // 9 is outside the map: black
    cases.push_back({"colour-mapped", MakeTga(m), 3, 1, D3DFMT_P8, D3DXIFF_TGA, {0xFF00FF00, 0xFF0000FF, 0xFF000000}});
  }
  for (const ImageCase& c : cases) ExpectImage(c);
}

TEST(TgaReader, MalformedFilesAreRefused) {
  TgaSpec s;
  s.width = 4;
  s.height = 4;
  s.pixels.assign(48, 0x40);
  std::vector<uint8_t> good = MakeTga(s);
  DecodedImage image;
  ASSERT_EQ(Decode(good, &image), D3D_OK);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  cases.push_back({"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  TgaSpec bad = s;
  bad.imageType = 4;
  cases.push_back({"image type 4", MakeTga(bad)});
  bad = s;
  bad.pixelBits = 12;
  cases.push_back({"12-bit pixels", MakeTga(bad)});
  bad = s;
  bad.width = 65535;
  bad.height = 65535;
  cases.push_back({"65535 x 65535 in 66 bytes", MakeTga(bad)});
  bad = s;
  bad.imageType = 10;
  bad.pixels = {0x83, 1, 2, 3, 0x7F, 1, 2};  // a raw packet of 128 pixels with 2 bytes
  cases.push_back({"RLE packet past the end", MakeTga(bad)});
  bad = s;
  bad.imageType = 1;
  bad.pixelBits = 8;
  cases.push_back({"colour-mapped without a map", MakeTga(bad)});
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Decode(file, &image), D3DXERR_INVALIDDATA);
  }
}

// One DXT1 block of a 4 x 4 image: colour 0 red, colour 1 blue, indices by row 0, 1, 2, 3.
std::vector<uint8_t> Dxt1Block() { return {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF}; }

TEST(DdsReader, UncompressedLayouts) {
  std::vector<ImageCase> cases;
  DdsSpec s;
  s.width = 2;
  s.height = 1;
  s.pfFlags = 0x41;  // RGB with alpha
  s.bits = 32;
  s.r = 0xFF0000;
  s.g = 0xFF00;
  s.b = 0xFF;
  s.a = 0xFF000000;
  s.data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  cases.push_back({"A8R8G8B8", MakeDds(s), 2, 1, D3DFMT_A8R8G8B8, D3DXIFF_DDS, {0x40302010, 0x80706050}});
  s.pfFlags = 0x40;
  s.a = 0;
  cases.push_back({"X8R8G8B8", MakeDds(s), 2, 1, D3DFMT_X8R8G8B8, D3DXIFF_DDS, {0xFF302010, 0xFF706050}});
  s.r = 0xFF;
  s.b = 0xFF0000;
  cases.push_back({"X8B8G8R8", MakeDds(s), 2, 1, D3DFMT_X8B8G8R8, D3DXIFF_DDS, {0xFF102030, 0xFF506070}});
  s.bits = 16;
  s.r = 0xF800;
  s.g = 0x07E0;
  s.b = 0x001F;
  s.data = {0x00, 0xF8, 0x1F, 0x00};
  cases.push_back({"R5G6B5", MakeDds(s), 2, 1, D3DFMT_R5G6B5, D3DXIFF_DDS, {0xFFFF0000, 0xFF0000FF}});
  DdsSpec l;
  l.width = 2;
  l.height = 1;
  l.pfFlags = 0x20000;
  l.bits = 8;
  l.r = 0xFF;
  l.data = {0x00, 0x99};
  cases.push_back({"L8", MakeDds(l), 2, 1, D3DFMT_L8, D3DXIFF_DDS, {0xFF000000, 0xFF999999}});
  for (const ImageCase& c : cases) ExpectImage(c);
}

TEST(DdsReader, DxtBlocksAreKeptAndDecode) {
  struct Case {
    const char* fourCc;
    D3DFORMAT format;
    std::vector<uint8_t> block;
    uint32_t pixel00, pixel01;  // rows 0 and 1: colour 0 (red), colour 1 (blue)
    uint8_t alphaRow3;
  };
  std::vector<uint8_t> dxt1 = Dxt1Block();
  std::vector<uint8_t> dxt3 = {0x00, 0x00, 0xFF, 0xFF, 0x88, 0x88, 0xFF, 0xFF};  // alpha rows 0, 15, 8, 15
  dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.end());
  std::vector<uint8_t> dxt5 = {0xFF, 0x00, 0, 0, 0, 0x49, 0x92, 0x24};  // rows 0, 1: index 0 (255); rows 2, 3: index 1 (0)
  dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
  const Case cases[] = {
      {"DXT1", D3DFMT_DXT1, dxt1, 0xFFFF0000, 0xFF0000FF, 255},
      {"DXT3", D3DFMT_DXT3, dxt3, 0x00FF0000, 0xFF0000FF, 255},
      {"DXT5", D3DFMT_DXT5, dxt5, 0xFFFF0000, 0xFF0000FF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourCc);
    DdsSpec s;
    s.fourCc = FourCc(c.fourCc);
    s.data = c.block;
    DecodedImage image;
    ASSERT_EQ(Decode(MakeDds(s), &image), D3D_OK);
    EXPECT_EQ(image.info.Format, c.format);
    ASSERT_EQ(image.blockLevels.size(), 1u);
    EXPECT_TRUE(image.blockLevels[0] == c.block);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(DecodeDxtLevel(c.format, c.block.data(), c.block.size(), 4, 4, &pixels));
    image.pixels = pixels;
    EXPECT_EQ(ArgbAt(image, 0, 0), c.pixel00) << std::hex << ArgbAt(image, 0, 0);
    EXPECT_EQ(ArgbAt(image, 0, 1), c.pixel01) << std::hex << ArgbAt(image, 0, 1);
    EXPECT_EQ(ArgbAt(image, 0, 3) >> 24, c.alphaRow3);
    // Row 2 is two thirds red and one third blue, row 3 the other way (four-colour mode).
    EXPECT_EQ(ArgbAt(image, 2, 2) & 0xFFFFFF, 0xAA0055u) << std::hex << ArgbAt(image, 2, 2);
    EXPECT_EQ(ArgbAt(image, 2, 3) & 0xFFFFFF, 0x5500AAu) << std::hex << ArgbAt(image, 2, 3);
  }
  // DXT1 with colour 0 <= colour 1: index 3 is transparent black.
  std::vector<uint8_t> threeColour = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0, 0, 0};
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(DecodeDxtLevel(D3DFMT_DXT1, threeColour.data(), threeColour.size(), 4, 4, &pixels));
  EXPECT_EQ(pixels[3], 0);
  EXPECT_EQ(pixels[4 * 4 + 3], 255);  // row 1: index 0
}

TEST(DdsReader, MipLevelsCubesAndDamage) {
  DdsSpec s;
  s.width = 8;
  s.height = 8;
  s.mipCount = 4;
  s.fourCc = FourCc("DXT1");
  for (int block = 0; block < 4 + 1 + 1 + 1; ++block) {
    std::vector<uint8_t> b = Dxt1Block();
    s.data.insert(s.data.end(), b.begin(), b.end());
  }
  DecodedImage image;
  ASSERT_EQ(Decode(MakeDds(s), &image), D3D_OK);
  EXPECT_EQ(image.info.MipLevels, 4u);
  ASSERT_EQ(image.blockLevels.size(), 4u);
  EXPECT_EQ(image.blockLevels[0].size(), 32u);
  EXPECT_EQ(image.blockLevels[3].size(), 8u);

  std::vector<uint8_t> cut = MakeDds(s);
  cut.resize(cut.size() - 1);  // the last level is one byte short
  EXPECT_EQ(Decode(cut, &image), D3DXERR_INVALIDDATA);

  DdsSpec cube = s;
  cube.caps2 = 0x200 | 0xFC00;
  std::vector<uint8_t> cubeFile = MakeDds(cube);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(cubeFile.data(), static_cast<UINT>(cubeFile.size()), &info), D3D_OK);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(Decode(cubeFile, &image), D3DXERR_INVALIDDATA);  // not a 2D texture

  DdsSpec unknown = s;
  unknown.fourCc = FourCc("ATI2");
  EXPECT_EQ(Decode(MakeDds(unknown), &image), D3DXERR_INVALIDDATA);
  std::vector<uint8_t> badSize = MakeDds(s);
  badSize[4] = 100;  // header size must be 124
  EXPECT_EQ(Decode(badSize, &image), D3DXERR_INVALIDDATA);
  DdsSpec huge = s;
  huge.width = 1u << 30;
  EXPECT_EQ(Decode(MakeDds(huge), &image), D3DXERR_INVALIDDATA);
}

TEST(ImageKinds, ContentDecidesNotTheName) {
  // Unknown leading bytes that are no consistent TGA header are refused; empty input too.
  std::vector<uint8_t> text(64, 'x');
  DecodedImage image;
  EXPECT_EQ(Decode(text, &image), D3DXERR_INVALIDDATA);
  EXPECT_EQ(DecodeImage(nullptr, 0, DecodeDepth::Pixels, &image), D3DXERR_INVALIDDATA);
  // A PNG whose first bytes say PNG is read as PNG whatever it is called (files carry no name here),
  // and a TGA header is only tried when no signature matched.
  EXPECT_EQ(Decode(MakePngRgba(1, 1, {0xFF123456}), &image), D3D_OK);
  EXPECT_EQ(image.info.ImageFileFormat, D3DXIFF_PNG);
}

}  // namespace
