// JPEG files written by libjpeg for the reader and texture tests (link libjpeg).
#pragma once
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// A JPEG written by libjpeg at the best quality from samples of `components` bytes a pixel in the
// colour space given (grey, RGB, CMYK), rows from the top.
inline std::vector<uint8_t> EncodeJpeg(uint32_t w, uint32_t h, J_COLOR_SPACE space, int components,
                                const std::vector<uint8_t>& samples) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = w;
  jpeg.image_height = h;
  jpeg.input_components = components;
  jpeg.in_color_space = space;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 100, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < h) {
    JSAMPROW row = const_cast<uint8_t*>(&samples[size_t{jpeg.next_scanline} * w * components]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  std::vector<uint8_t> file(buffer, buffer + size);
  jpeg_destroy_compress(&jpeg);
  std::free(buffer);
  return file;
}
