// PNG files through libpng: every colour type and bit depth, interlaced or not, expanded to 8-bit
// B, G, R, A. libpng reports errors by longjmp, so the function that calls setjmp holds no object
// with a destructor between the jump and its target.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "truncated");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

void PngErrorQuiet(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningQuiet(png_structp, png_const_charp) {}

D3DFORMAT SourceFormat(int colourType, int bitDepth, bool hasTransparency) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
      if (hasTransparency) return D3DFMT_A8L8;
      return bitDepth == 16 ? D3DFMT_L16 : D3DFMT_L8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return bitDepth == 16 ? D3DFMT_A16B16G16R16 : D3DFMT_A8L8;
    case PNG_COLOR_TYPE_PALETTE:
      return D3DFMT_P8;
    case PNG_COLOR_TYPE_RGB:
      if (bitDepth == 16) return D3DFMT_A16B16G16R16;
      return hasTransparency ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    default:
      return bitDepth == 16 ? D3DFMT_A16B16G16R16 : D3DFMT_A8R8G8B8;
  }
}

// Runs under the caller's setjmp; rows is the caller's so that a jump leaves nothing to destroy here.
HRESULT ReadPng(png_structp png, png_infop info, DecodeDepth depth, DecodedImage* out,
                std::vector<png_bytep>* rows) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (!ImageSizeAcceptable(width, height)) return D3DXERR_INVALIDDATA;
  bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  out->info.Width = width;
  out->info.Height = height;
  out->info.Depth = 1;
  out->info.MipLevels = 1;
  out->info.Format = SourceFormat(colourType, bitDepth, transparency);
  out->info.ResourceType = D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = D3DXIFF_PNG;
  if (depth == DecodeDepth::InfoOnly) return D3D_OK;

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return D3DXERR_INVALIDDATA;

  if (interlace == PNG_INTERLACE_NONE) {
    // Row by row, straight to where the caller wants each row.
    out->BeginRows();
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out->Row(y), nullptr);
      out->RowDone(y);
    }
  } else {
    // The passes revisit every row: the whole image first.
    out->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = out->pixels.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows->data());
  }
  png_read_end(png, nullptr);
  return D3D_OK;
}

}  // namespace

HRESULT DecodePng(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorQuiet, PngWarningQuiet);
  if (!png) return E_OUTOFMEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return E_OUTOFMEMORY;
  }
  PngSource source{data, size, 0};
  std::vector<png_bytep> rows;
  volatile HRESULT result = D3DXERR_INVALIDDATA;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, ReadFromMemory);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 8u << 20);  // no ancillary chunk of a picture needs more
    result = ReadPng(png, info, depth, out, &rows);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (result != D3D_OK) out->Reset();
  return result;
}
