// PNG reading: the PNG suite's colour types, bit depths, interlacing and transparency, and broken files.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>

#include "image_fixtures.h"

namespace {

std::vector<std::string> SuiteFiles(const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(TestData("pngsuite").c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// libpng's own expansion of a file (its simplified reading interface) to 8-bit B, G, R, A, with a mask
// of the samples to compare. 16-bit files are read as 16-bit linear values, which that interface
// premultiplies by alpha: their colour is compared only where alpha is 0 or full, and scaled to 8 bits
// as libpng scales.
bool LibpngReference(const std::vector<uint8_t>& file, bool sixteen, std::vector<uint8_t>* out,
                     std::vector<bool>* compare) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  size_t count = size_t{image.width} * image.height;
  out->assign(count * 4, 0);
  compare->assign(count * 4, true);
  if (!sixteen) {
    image.format = PNG_FORMAT_BGRA;
    return png_image_finish_read(&image, nullptr, out->data(), 0, nullptr) != 0;
  }
  image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  std::vector<uint16_t> wide(count * 4);
  if (!png_image_finish_read(&image, nullptr, wide.data(), 0, nullptr)) return false;
  auto scale = [](uint32_t v) { return static_cast<uint8_t>((v * 255 + 32895) >> 16); };
  for (size_t i = 0; i < count; ++i) {
    const uint16_t* p = &wide[i * 4];  // R, G, B, A
    uint8_t* o = &(*out)[i * 4];
    o[0] = scale(p[2]);
    o[1] = scale(p[1]);
    o[2] = scale(p[0]);
    o[3] = scale(p[3]);
    bool colour = p[3] == 65535;
    (*compare)[i * 4] = (*compare)[i * 4 + 1] = (*compare)[i * 4 + 2] = colour;
  }
  return true;
}

int BitDepthOf(const std::string& name) { return std::stoi(name.substr(name.size() - 6, 2)); }

// Every basic and transparency file decodes; the interlaced copy ("i" + name) gives the same pixels.
TEST(PngSuite, InterlacedAndPlainFilesDecodeToTheSamePixels) {
  std::vector<std::string> files = SuiteFiles("basn");
  for (const std::string& n : SuiteFiles("ftb")) files.push_back(n);
  for (const std::string& n : SuiteFiles("ftp")) files.push_back(n);
  ASSERT_GE(files.size(), 30u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    DecodedImage plain, interlaced;
    ASSERT_EQ(Decode(ReadFileBytes(TestData("pngsuite/" + name)), &plain), D3D_OK);
    ASSERT_EQ(Decode(ReadFileBytes(TestData("pngsuite/i" + name)), &interlaced), D3D_OK);
    EXPECT_EQ(plain.info.Width, 32u);
    EXPECT_EQ(plain.info.Height, 32u);
    EXPECT_EQ(plain.info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(plain.info.MipLevels, 1u);
    EXPECT_EQ(plain.pixels.size(), 32u * 32 * 4);
    EXPECT_TRUE(plain.pixels == interlaced.pixels);
  }
}

// The interlaced copies carry no gamma chunk, so libpng's own expansion is the reference for every
// 8-bit and lower depth; 16-bit samples are scaled to 8 bits (libpng may round the other way).
TEST(PngSuite, PixelsMatchLibpngsOwnExpansion) {
  std::vector<std::string> files = SuiteFiles("ibasn");
  for (const std::string& n : SuiteFiles("iftb")) files.push_back(n);
  for (const std::string& n : SuiteFiles("iftp")) files.push_back(n);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = ReadFileBytes(TestData("pngsuite/" + name));
    DecodedImage ours;
    ASSERT_EQ(Decode(file, &ours), D3D_OK);
    bool sixteen = BitDepthOf(name) == 16;
    std::vector<uint8_t> reference;
    std::vector<bool> compare;
    ASSERT_TRUE(LibpngReference(file, sixteen, &reference, &compare));
    ASSERT_EQ(reference.size(), ours.pixels.size());
    int tolerance = sixteen ? 1 : 0;
    int worst = 0;
    size_t compared = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      // Fully transparent pixels may differ in colour.
      if (!compare[i] || (reference[i | 3] == 0 && ours.pixels[i | 3] == 0)) continue;
      worst = std::max(worst, std::abs(int(reference[i]) - int(ours.pixels[i])));
      ++compared;
    }
    EXPECT_GT(compared, reference.size() / 16);
    EXPECT_LE(worst, tolerance);
  }
}

struct KnownPixel {
  const char* file;
  uint32_t x, y;
  uint32_t argb;
  D3DFORMAT format;
};

// A few pixels whose values follow from the files' bytes (IDAT rows, PLTE and tRNS entries).
TEST(PngSuite, KnownPixelsAndReportedFormats) {
  const KnownPixel cases[] = {
      {"basn0g01.png", 0, 0, 0xFFFFFFFF, D3DFMT_L8},        // 1-bit grey: white corner
      {"basn0g01.png", 31, 0, 0xFF000000, D3DFMT_L8},
      {"basn0g08.png", 0, 0, 0xFF000000, D3DFMT_L8},        // grey ramp from black
      {"basn0g08.png", 1, 0, 0xFF010101, D3DFMT_L8},
      {"basn0g16.png", 0, 0, 0xFF000000, D3DFMT_L16},
      {"basn2c08.png", 0, 0, 0xFFFFFFFF, D3DFMT_X8R8G8B8},
      {"basn3p08.png", 0, 0, 0xFF010000, D3DFMT_P8},       // index 0xA5 of the palette
      {"basn4a08.png", 0, 0, 0x00FFFFFF, D3DFMT_A8L8},      // grey with alpha: transparent white corner
      {"basn6a08.png", 0, 0, 0x00FF0008, D3DFMT_A8R8G8B8},
      {"basn6a16.png", 0, 0, 0x00FFFF00, D3DFMT_A16B16G16R16},
      {"ftbrn2c08.png", 0, 0, 0x00FFFFFF, D3DFMT_A8R8G8B8},  // the tRNS colour (white) is transparent
      {"ftbbn3p08.png", 0, 0, 0x00FFFFFF, D3DFMT_P8},       // entry 0 white, tRNS 0
  };
  for (const KnownPixel& c : cases) {
    SCOPED_TRACE(c.file);
    DecodedImage image;
    ASSERT_EQ(Decode(ReadFileBytes(TestData(std::string("pngsuite/") + c.file)), &image), D3D_OK);
    EXPECT_EQ(image.info.Format, c.format);
    EXPECT_EQ(ArgbAt(image, c.x, c.y), c.argb) << std::hex << ArgbAt(image, c.x, c.y);
  }
}

// A valid 2 x 2 RGBA file, then the same file broken in the ways the suite's x*.png files are.
std::vector<uint8_t> GoodPng() { return MakePngRgba(2, 2, {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF}); }

std::vector<uint8_t> WithChunks(const std::vector<uint8_t>& ihdr, const std::vector<uint8_t>& idat, bool iend = true) {
  Bytes f;
  f.text("\x89PNG\r\n\x1a\n");
  PngChunk(f, "IHDR", ihdr);
  if (!idat.empty()) PngChunk(f, "IDAT", idat);
  if (iend) PngChunk(f, "IEND", {});
  return f.b;
}

TEST(PngBroken, EveryDamagedFileIsRefused) {
  std::vector<uint8_t> good = GoodPng();
  DecodedImage image;
  ASSERT_EQ(Decode(good, &image), D3D_OK);
  EXPECT_EQ(ArgbAt(image, 1, 0), 0x80405060u);

  std::vector<uint8_t> rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* name, auto change) {
    std::vector<uint8_t> f = good;
    change(f);
    cases.push_back({name, f});
  };
  damaged("signature byte changed", [](std::vector<uint8_t>& f) { f[1] = 'Q'; });
  damaged("CR LF turned into LF", [](std::vector<uint8_t>& f) { f.erase(f.begin() + 4); });
  damaged("IHDR CRC wrong", [](std::vector<uint8_t>& f) { f[29] ^= 0xFF; });
  damaged("IDAT data flipped", [](std::vector<uint8_t>& f) { f[45] ^= 0x55; });
  damaged("cut in the IDAT", [](std::vector<uint8_t>& f) { f.resize(50); });
  damaged("cut after the header", [](std::vector<uint8_t>& f) { f.resize(33); });
  cases.push_back({"bit depth 0", WithChunks(PngIhdr(2, 2, 0, 2), Deflate(rows))});
  cases.push_back({"colour type 1", WithChunks(PngIhdr(2, 2, 8, 1), Deflate(rows))});
  cases.push_back({"colour type 2 at depth 4", WithChunks(PngIhdr(2, 2, 4, 2), Deflate(rows))});
  cases.push_back({"width 0", WithChunks(PngIhdr(0, 2, 8, 2), Deflate(rows))});
  cases.push_back({"width beyond the limit", WithChunks(PngIhdr(1u << 20, 1, 8, 2), Deflate(rows))});
  cases.push_back({"no IDAT", WithChunks(PngIhdr(2, 2, 8, 2), {})});
  cases.push_back({"IDAT too short for the rows", WithChunks(PngIhdr(2, 2, 8, 2), Deflate({0, 1, 2}))});
  cases.push_back({"palette image without PLTE", WithChunks(PngIhdr(2, 2, 8, 3), Deflate({0, 0, 0, 0, 0, 0}))});
  cases.push_back({"unknown filter type", WithChunks(PngIhdr(2, 2, 8, 2), Deflate({9, 1, 2, 3, 4, 5, 6, 9, 1, 2, 3, 4, 5, 6}))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage broken;
    EXPECT_EQ(Decode(c.file, &broken), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(broken.pixels.empty());
  }
  // Every cut of the good file fails cleanly or (once the image data is complete) decodes.
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);
    DecodedImage partial;
    HRESULT hr = Decode(cut, &partial);
    EXPECT_TRUE(hr == D3DXERR_INVALIDDATA || hr == D3D_OK) << length;
  }
}

}  // namespace
