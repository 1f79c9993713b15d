// JPEG reading: baseline, progressive and arithmetic-coded files, grey images, 12-bit refusal, damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "image_fixtures.h"
#include "jpeg_fixtures.h"

namespace {

// libjpeg's own decode of a file to R, G, B rows, the reference for our B, G, R, A pixels.
std::vector<uint8_t> LibjpegRgb(const std::vector<uint8_t>& file, uint32_t* w, uint32_t* h) {
  jpeg_decompress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), file.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = JCS_RGB;
  jpeg_start_decompress(&jpeg);
  *w = jpeg.output_width;
  *h = jpeg.output_height;
  std::vector<uint8_t> rgb(size_t{*w} * *h * 3);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = &rgb[size_t{jpeg.output_scanline} * *w * 3];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return rgb;
}

TEST(JpegFiles, BaselineProgressiveAndArithmeticDecode) {
  std::vector<uint8_t> baseline = ReadFileBytes(TestData("jpeg/testorig.jpg"));
  uint32_t bw = 0, bh = 0;
  std::vector<uint8_t> baselineRgb = LibjpegRgb(baseline, &bw, &bh);
  for (const char* name : {"jpeg/testorig.jpg", "jpeg/testimgint.jpg", "jpeg/testimgari.jpg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = ReadFileBytes(TestData(name));
    DecodedImage image;
    ASSERT_EQ(Decode(file, &image), D3D_OK);
    EXPECT_EQ(image.info.Width, 227u);
    EXPECT_EQ(image.info.Height, 149u);
    EXPECT_EQ(image.info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(image.info.ImageFileFormat, D3DXIFF_JPG);
    // Our B, G, R, A equals libjpeg's R, G, B of the same file, and the picture is the baseline's
    // (progressive smoothing makes small differences).
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb = LibjpegRgb(file, &w, &h);
    ASSERT_EQ(w * h, bw * bh);
    int worst = 0;
    long total = 0;
    for (size_t i = 0; i < size_t{w} * h; ++i) {
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(image.pixels[i * 4 + 2 - c] - rgb[i * 3 + c]));
        total += std::abs(image.pixels[i * 4 + 2 - c] - baselineRgb[i * 3 + c]);
      }
      ASSERT_EQ(image.pixels[i * 4 + 3], 255);
    }
    EXPECT_EQ(worst, 0);
    EXPECT_LT(static_cast<double>(total) / (size_t{w} * h * 3), 1.5);
  }
}

TEST(JpegFiles, TwelveBitSamplesAreRefused) {
  std::vector<uint8_t> file = ReadFileBytes(TestData("jpeg/monkey12.jpg"));
  ASSERT_FALSE(file.empty());
  DecodedImage image;
  EXPECT_EQ(Decode(file, &image), D3DXERR_INVALIDDATA);
  EXPECT_TRUE(image.pixels.empty());
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info), D3DXERR_INVALIDDATA);
}

TEST(JpegFiles, GreyImagesReportL8AndSpreadTheLevel) {
  std::vector<uint8_t> samples(16 * 8);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < 64 ? 20 : 230;  // top half dark
  DecodedImage image;
  ASSERT_EQ(Decode(EncodeJpeg(16, 8, JCS_GRAYSCALE, 1, samples), &image), D3D_OK);
  EXPECT_EQ(image.info.Format, D3DFMT_L8);
  uint32_t dark = ArgbAt(image, 3, 1), light = ArgbAt(image, 3, 6);
  EXPECT_NEAR(int(dark & 0xFF), 20, 3);
  EXPECT_NEAR(int(light & 0xFF), 230, 3);
  EXPECT_EQ(dark >> 8 & 0xFF, dark & 0xFF);  // grey: R = G = B
  EXPECT_EQ(dark >> 16 & 0xFF, dark & 0xFF);
  EXPECT_EQ(dark >> 24, 0xFFu);
}

TEST(JpegFiles, CmykImagesBecomeRgb) {
  // libjpeg marks CMYK files as Adobe's, whose samples are stored inverted: full cyan, no other ink.
  std::vector<uint8_t> samples;
  for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {0, 255, 255, 255});
  DecodedImage image;
  ASSERT_EQ(Decode(EncodeJpeg(8, 8, JCS_CMYK, 4, samples), &image), D3D_OK);
  uint32_t p = ArgbAt(image, 4, 4);
  EXPECT_NEAR(int(p >> 16 & 0xFF), 0, 3);
  EXPECT_NEAR(int(p >> 8 & 0xFF), 255, 3);
  EXPECT_NEAR(int(p & 0xFF), 255, 3);
}

TEST(JpegFiles, DamagedFilesFailCleanly) {
  std::vector<uint8_t> good = ReadFileBytes(TestData("jpeg/testorig.jpg"));
  std::vector<uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  DecodedImage image;
  EXPECT_EQ(Decode(half, &image), D3DXERR_INVALIDDATA);  // image data ends early
  std::vector<uint8_t> noFrame = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(Decode(noFrame, &image), D3DXERR_INVALIDDATA);
  std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x13, 0x37, 0x00, 0x00};
  EXPECT_EQ(Decode(garbage, &image), D3DXERR_INVALIDDATA);
  // Every cut and a flipped byte at every 97th place: a result, never a crash.
  for (size_t length = 0; length < good.size(); length += 61) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);
    HRESULT hr = Decode(cut, &image);
    EXPECT_TRUE(hr == D3DXERR_INVALIDDATA || hr == D3D_OK);
  }
  for (size_t at = 2; at < good.size(); at += 97) {
    std::vector<uint8_t> flipped = good;
    flipped[at] ^= 0xA5;
    HRESULT hr = Decode(flipped, &image);
    EXPECT_TRUE(hr == D3DXERR_INVALIDDATA || hr == D3D_OK);
  }
}

}  // namespace
