// JPEG files through libjpeg-turbo: baseline, progressive and arithmetic-coded, grey, colour and CMYK,
// decoded to B, G, R, A. Samples of more than 8 bits are refused. A file that ends before its image
// data does is refused too, where the library would fill the rest with grey. libjpeg reports errors
// by longjmp, so the function that calls setjmp holds no object with a destructor across the jump.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

#include "platform/d3d/d3dx_texture_image.h"

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool endedEarly;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

void JpegMessage(j_common_ptr info, int level) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
}

void JpegOutputQuiet(j_common_ptr) {}

void CmykToBgra(const uint8_t* cmyk, uint8_t* bgra, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgra += 4) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgra[0] = static_cast<uint8_t>(y * k / 255);
    bgra[1] = static_cast<uint8_t>(m * k / 255);
    bgra[2] = static_cast<uint8_t>(c * k / 255);
    bgra[3] = 255;
  }
}

// Runs under the caller's setjmp; cmykRow is the caller's scratch row.
HRESULT ReadJpeg(jpeg_decompress_struct* jpeg, JpegErrors* errors, const uint8_t* data, size_t size,
                 DecodeDepth depth, DecodedImage* out, std::vector<uint8_t>* cmykRow) {
  jpeg_mem_src(jpeg, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK) return D3DXERR_INVALIDDATA;
  if (!ImageSizeAcceptable(jpeg->image_width, jpeg->image_height)) return D3DXERR_INVALIDDATA;
  bool grey = jpeg->jpeg_color_space == JCS_GRAYSCALE;
  bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
  out->info.Width = jpeg->image_width;
  out->info.Height = jpeg->image_height;
  out->info.Depth = 1;
  out->info.MipLevels = 1;
  out->info.Format = grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8;
  out->info.ResourceType = D3DRTYPE_TEXTURE;
  out->info.ImageFileFormat = D3DXIFF_JPG;
  if (depth == DecodeDepth::InfoOnly) return D3D_OK;

  jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(jpeg);
  JDIMENSION width = jpeg->output_width;
  if (jpeg->output_components != 4 || width != jpeg->image_width || jpeg->output_height != jpeg->image_height)
    return D3DXERR_INVALIDDATA;
  out->BeginRows();
  if (cmyk) cmykRow->assign(static_cast<size_t>(width) * 4, 0);
  while (jpeg->output_scanline < jpeg->output_height) {
    JDIMENSION y = jpeg->output_scanline;
    uint8_t* target = out->Row(y);
    JSAMPROW row = cmyk ? cmykRow->data() : target;
    if (jpeg_read_scanlines(jpeg, &row, 1) != 1) return D3DXERR_INVALIDDATA;
    if (cmyk) CmykToBgra(cmykRow->data(), target, width, jpeg->saw_Adobe_marker);
    out->RowDone(y);
  }
  jpeg_finish_decompress(jpeg);
  return errors->endedEarly ? D3DXERR_INVALIDDATA : D3D_OK;
}

}  // namespace

HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorExit;
  errors.manager.emit_message = JpegMessage;
  errors.manager.output_message = JpegOutputQuiet;
  std::vector<uint8_t> cmykRow;
  volatile HRESULT result = D3DXERR_INVALIDDATA;
  volatile bool created = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&jpeg);
    created = true;
    result = ReadJpeg(&jpeg, &errors, data, size, depth, out, &cmykRow);
  }
  if (created) jpeg_destroy_decompress(&jpeg);
  if (result != D3D_OK) out->Reset();
  return result;
}
