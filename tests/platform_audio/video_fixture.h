// Small AVI clips made with FFmpeg's own MPEG-4 encoder for media tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The Y, U and V planes of frame `index` to fill (limited range); rows `linesize` bytes apart.
using FramePainter = std::function<void(AVFrame* frame, int index)>;

// A clip of width x height frames (even sizes) at `fps` a second, every frame a key frame; false when
// FFmpeg has no encoder for it.
inline bool WriteVideo(const std::string& path, int width, int height, int frames, int fps, const FramePainter& paint) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return false;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, fps};
  context->framerate = AVRational{fps, 1};
  context->gop_size = 1;
  context->bit_rate = 4000000;
  bool ok = avcodec_open2(context, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, context) >= 0 &&
            avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  stream->time_base = context->time_base;
  if (ok) ok = avformat_write_header(format, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  frame->format = context->pix_fmt;
  frame->width = width;
  frame->height = height;
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(context, packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    av_frame_make_writable(frame);
    paint(frame, i);
    frame->pts = i;
    ok = avcodec_send_frame(context, frame) == 0;
    drain();
  }
  avcodec_send_frame(context, nullptr);
  drain();
  if (ok) av_write_trailer(format);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

// Limited-range YUV of an RGB colour.
struct Yuv {
  uint8_t y, u, v;
};
inline Yuv ToYuv(uint8_t r, uint8_t g, uint8_t b) {
  return {(uint8_t)(16 + 0.257 * r + 0.504 * g + 0.098 * b), (uint8_t)(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          (uint8_t)(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

inline void PaintSolid(AVFrame* frame, Yuv c) {
  for (int row = 0; row < frame->height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], c.y, frame->width);
  for (int row = 0; row < (frame->height + 1) / 2; ++row) {
    std::memset(frame->data[1] + row * frame->linesize[1], c.u, (frame->width + 1) / 2);
    std::memset(frame->data[2] + row * frame->linesize[2], c.v, (frame->width + 1) / 2);
  }
}

// 64 x 48 frames of one colour at 10 a second.
inline bool WriteColourVideo(const std::string& path, int frames, uint8_t r, uint8_t g, uint8_t b) {
  return WriteVideo(path, 64, 48, frames, 10, [c = ToYuv(r, g, b)](AVFrame* frame, int) { PaintSolid(frame, c); });
}
