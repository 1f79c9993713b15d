// Picture seeds: BMP, TGA, DDS and PNG layouts from the image tests' byte builders, a few real files
// of the shared test data, qzi images, and psd images from the PSD tests' builder and files written
// by another program.
#include "seeds.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/render_texture/psd_fixtures.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 37 + seed * 11) ^ (i >> 3));
  return out;
}

void BmpSeeds() {
  BmpSpec rgb;  // 3 x 2, 24 bits, bottom-up rows padded to 4 bytes
  rgb.width = 3;
  rgb.height = 2;
  rgb.pixels = Pattern(24, 1);
  WriteSeed("image", "rgb24.bmp", MakeBmp(rgb));
  BmpSpec top = rgb;  // top-down, the engine's colour key (black) in the first pixel
  top.height = -2;
  top.pixels[0] = top.pixels[1] = top.pixels[2] = 0;
  WriteSeed("image", "topdown24.bmp", MakeBmp(top));
  BmpSpec palette;  // 4 x 2, 8 bits
  palette.width = 4;
  palette.height = 2;
  palette.bitCount = 8;
  palette.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  palette.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  WriteSeed("image", "palette8.bmp", MakeBmp(palette));
  BmpSpec rle8 = palette;  // runs, a literal, end of line, end of bitmap
  rle8.compression = 1;
  rle8.pixels = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 1};
  WriteSeed("image", "rle8.bmp", MakeBmp(rle8));
  BmpSpec rle4 = palette;
  rle4.bitCount = 4;
  rle4.compression = 2;
  rle4.pixels = {4, 0x12, 0, 0, 0, 4, 0x30, 0x12, 0, 1};
  WriteSeed("image", "rle4.bmp", MakeBmp(rle4));
  BmpSpec mono = palette;  // 1 bit, the core header
  mono.headerSize = 12;
  mono.bitCount = 1;
  mono.width = 9;
  mono.palette = {0x000000, 0xFFFFFF};
  mono.pixels = {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0};
  WriteSeed("image", "mono1-core.bmp", MakeBmp(mono));
  BmpSpec fields;  // 2 x 2, 32 bits with masks and alpha (a version 4 header)
  fields.headerSize = 108;
  fields.width = fields.height = 2;
  fields.bitCount = 32;
  fields.compression = 3;
  fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  fields.pixels = Pattern(16, 2);
  WriteSeed("image", "bitfields32.bmp", MakeBmp(fields));
  BmpSpec rgb565 = fields;  // 16 bits, 5-6-5 masks after a 40-byte header
  rgb565.headerSize = 40;
  rgb565.bitCount = 16;
  rgb565.masks = {0xF800, 0x07E0, 0x001F};
  rgb565.pixels = Pattern(8, 3);
  WriteSeed("image", "rgb565.bmp", MakeBmp(rgb565));
}

void TgaSeeds() {
  TgaSpec rgb;  // 2 x 2, 24 bits, bottom-up
  rgb.width = rgb.height = 2;
  rgb.pixels = Pattern(12, 4);
  WriteSeed("image", "rgb24.tga", MakeTga(rgb));
  TgaSpec rle;  // 3 x 2, 32 bits, run-length, top-down, alpha
  rle.imageType = 10;
  rle.width = 3;
  rle.height = 2;
  rle.pixelBits = 32;
  rle.descriptor = 0x28;
  rle.pixels = {0x82, 1, 2, 3, 255, 0x02, 9, 8, 7, 128, 0, 0, 0, 0, 5, 5, 5, 5};
  WriteSeed("image", "rle32.tga", MakeTga(rle));
  TgaSpec mapped;  // 2 x 2, 8-bit indices into a 24-bit map
  mapped.imageType = 1;
  mapped.width = mapped.height = 2;
  mapped.pixelBits = 8;
  mapped.mapEntryBits = 24;
  mapped.map = {0, 0, 0, 255, 255, 255, 0, 0, 255};
  mapped.pixels = {0, 1, 2, 1};
  WriteSeed("image", "mapped8.tga", MakeTga(mapped));
  TgaSpec grey;  // 2 x 1, 8-bit grey
  grey.imageType = 3;
  grey.width = 2;
  grey.pixelBits = 8;
  grey.pixels = {0, 200};
  WriteSeed("image", "grey8.tga", MakeTga(grey));
}

void DdsSeeds() {
  DdsSpec dxt1;  // 4 x 4, one block
  dxt1.fourCc = FourCc("DXT1");
  dxt1.data = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0xE4, 0x1B, 0xE4};
  WriteSeed("image", "dxt1.dds", MakeDds(dxt1));
  DdsSpec dxt5;  // 8 x 4, two blocks
  dxt5.width = 8;
  dxt5.fourCc = FourCc("DXT5");
  dxt5.data = Pattern(32, 5);
  WriteSeed("image", "dxt5.dds", MakeDds(dxt5));
  DdsSpec argb;  // 4 x 2 A8R8G8B8 with its two smaller levels
  argb.width = 4;
  argb.height = 2;
  argb.mipCount = 3;
  argb.pfFlags = 0x41;
  argb.bits = 32;
  argb.r = 0x00FF0000;
  argb.g = 0x0000FF00;
  argb.b = 0x000000FF;
  argb.a = 0xFF000000;
  argb.data = Pattern(32 + 8 + 4, 6);
  WriteSeed("image", "argb-mips.dds", MakeDds(argb));
}

void PngSeeds() {
  WriteSeed("image", "rgba.png", MakePngRgba(3, 3, {0xFF000000, 0x80FF0000, 0x0000FF00, 0xFF0000FF, 0xFFFFFFFF, 0x40404040,
                                                    0xFF123456, 0x00000000, 0xC0FFEE00}));
  for (const char* name : {"basn3p02.png", "basn4a08.png", "basn0g16.png", "ibasn3p01.png", "ftbbn0g01.png"})
    WriteSeed("image", name, ReadFileBytes(TestData(std::string("pngsuite/") + name)));
  WriteSeed("image", "testimgint.jpg", ReadFileBytes(TestData("jpeg/testimgint.jpg")));
}

// qzi: two skipped words, width, height, then B, G, R, A pixels from the top row.
std::vector<uint8_t> Qzi(uint32_t w, uint32_t h, size_t pixelBytes) {
  Bytes f;
  f.u32(0).u32(0).u32(w).u32(h).raw(Pattern(pixelBytes, w * 7 + h));
  return f.b;
}

void QziSeeds() {
  WriteSeed("qzi", "3x2.qzi", Qzi(3, 2, 24));
  WriteSeed("qzi", "1x1.qzi", Qzi(1, 1, 4));
  WriteSeed("qzi", "5x3-cut-short.qzi", Qzi(5, 3, 30));
  WriteSeed("qzi", "4x4.qzi", Qzi(4, 4, 64));
}

void PsdSeeds() {
  WriteSeed("psd", "rgb-packbits.psd", MakePsdImage(5, 3, PsdChannelPatterns(5, 3, 3), true));
  WriteSeed("psd", "rgba-raw.psd", MakePsdImage(4, 2, PsdChannelPatterns(4, 2, 4), false));
  WriteSeed("psd", "five-channels-packbits.psd", MakePsdImage(3, 3, PsdChannelPatterns(3, 3, 5), true));
  std::vector<uint8_t> cut = MakePsdImage(6, 4, PsdChannelPatterns(6, 4, 4), true);
  cut.resize(cut.size() - 20);
  WriteSeed("psd", "rgba-packbits-cut-short.psd", cut);
  PsdSpec headers;  // a run, a skipped header, literals, a run past the plane
  headers.width = 4;
  headers.height = 2;
  headers.channels = 1;
  headers.compression = 1;
  headers.resources = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16, 0, 72, 0, 0, 0, 1, 0, 1,
                       0, 72, 0, 0, 0, 1, 0, 1};
  headers.data = {0, 0, 0, 0, 254, 0x40, 128, 2, 0x0A, 0x0B, 0x0C, 129, 0x07};
  WriteSeed("psd", "packbits-headers.psd", MakePsd(headers));
  for (const char* name : {"convert-rgb-raw.psd", "convert-rgba-rle.psd"})
    WriteSeed("psd", name, ReadFileBytes(std::string(QZ_SOURCE_DIR) + "/tests/render_texture/psd/" + name));
}

}  // namespace

void WritePictureSeeds() {
  BmpSeeds();
  TgaSeeds();
  DdsSeeds();
  PngSeeds();
  QziSeeds();
  PsdSeeds();
}
