/*
 * The three steps run in order on one RGBA frame: it gets its buffer at the source's size, a
 * conversion fills it, and the visible rows are then copied out. The scaler context stays with the
 * caller, who passes it in again for the next frame.
 */
#include "platform/audio/video_scale.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

bool AllocScaleTarget(AVFrame* rgba, int width, int height) {
  rgba->format = AV_PIX_FMT_RGBA;
  rgba->width = width;
  rgba->height = height;
  // Alignment 0: libavutil picks what the CPU's vector code needs, and pads after the last row.
  return av_frame_get_buffer(rgba, 0) == 0;
}

bool ScaleToRgba(SwsContext** scaler, const AVFrame* source, AVFrame* target) {
  if (source->width <= 0 || source->height <= 0 || target->width != source->width ||
      target->height != source->height || !target->data[0])
    return false;
  *scaler = sws_getCachedContext(*scaler, source->width, source->height, (AVPixelFormat)source->format,
                                 source->width, source->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
  // The old context may already have been freed by the call above, so the caller's pointer is
  // overwritten even on failure.
  if (!*scaler) return false;
  // sws_scale returns the number of rows it wrote, so a partial conversion counts as a failure.
  return sws_scale(*scaler, source->data, source->linesize, 0, source->height, target->data, target->linesize) ==
         source->height;
}

void CopyVisibleRows(const AVFrame* rgba, std::vector<uint8_t>* tight) {
  const int rowBytes = rgba->width * 4;
  tight->resize((size_t)rowBytes * (size_t)rgba->height);
  av_image_copy_plane(tight->data(), rowBytes, rgba->data[0], rgba->linesize[0], rowBytes, rgba->height);
}
