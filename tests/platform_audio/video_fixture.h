// A small AVI of solid colour frames, made with FFmpeg's own MPEG-4 encoder for media tests.
#pragma once
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// 64 x 48 frames at 10 a second; false when FFmpeg has no encoder for them.
inline bool WriteColourVideo(const std::string& path, int frames, uint8_t r, uint8_t g, uint8_t b) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return false;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = 64;
  context->height = 48;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, 10};
  context->framerate = AVRational{10, 1};
  context->gop_size = 1;
  context->bit_rate = 400000;
  bool ok = avcodec_open2(context, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, context) >= 0 &&
            avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  stream->time_base = context->time_base;
  if (ok) ok = avformat_write_header(format, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  frame->format = context->pix_fmt;
  frame->width = 64;
  frame->height = 48;
  av_frame_get_buffer(frame, 0);
  // RGB to limited-range YUV.
  int y = (int)(16 + 0.257 * r + 0.504 * g + 0.098 * b);
  int u = (int)(128 - 0.148 * r - 0.291 * g + 0.439 * b);
  int v = (int)(128 + 0.439 * r - 0.368 * g - 0.071 * b);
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
    for (int row = 0; row < 48; ++row) std::memset(frame->data[0] + row * frame->linesize[0], y, 64);
    for (int row = 0; row < 24; ++row) {
      std::memset(frame->data[1] + row * frame->linesize[1], u, 32);
      std::memset(frame->data[2] + row * frame->linesize[2], v, 32);
    }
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

