// Reading written AVI files back in tests, apart from the writer: a RIFF walk over the bytes, and
// FFmpeg's demuxer and decoder for the frames.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// A path that cannot be opened gives an empty vector, the same as an empty file, so check the size
// before reading at an offset.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// No bounds check: at + 3 must lie inside b. The top byte is cast before its shift because a
// uint8_t promotes to int, and 0x80 << 24 does not fit a signed int. The bytes 10 00 00 80 give
// 0x80000010.
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
inline uint64_t Le64(const std::vector<uint8_t>& b, size_t at) { return Le32(b, at) | uint64_t(Le32(b, at + 4)) << 32; }
inline std::string Four(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// One chunk: "RIFF" and "LIST" carry their list type and children.
struct RiffChunk {
  std::string id, type;
  size_t offset = 0;  // of the chunk header
  uint32_t size = 0;  // of the data
  std::vector<RiffChunk> children;
  size_t data() const { return offset + 8; }
  // Looks at direct children only and returns the first match. A list also matches by its type, so
  // Find("movi") gives the LIST chunk typed movi. The pointer goes into children and dangles once
  // that vector changes.
  const RiffChunk* Find(const std::string& wanted) const {
    for (const RiffChunk& c : children)
      if (c.id == wanted || ((c.id == "LIST" || c.id == "RIFF") && c.type == wanted)) return &c;
    return nullptr;
  }
  // Matches the id alone, unlike Find: lists turn up under "LIST", not under their type.
  std::vector<const RiffChunk*> All(const std::string& wanted) const {
    std::vector<const RiffChunk*> found;
    for (const RiffChunk& c : children)
      if (c.id == wanted) found.push_back(&c);
    return found;
  }
};

// The chunks between begin and end; false when one runs past its parent.
inline bool WalkChunks(const std::vector<uint8_t>& b, size_t begin, size_t end, std::vector<RiffChunk>* out) {
  size_t at = begin;
  while (at + 8 <= end) {
    RiffChunk c;
    c.id = Four(b, at);
    c.offset = at;
    c.size = Le32(b, at + 4);
    // An odd-sized chunk is followed by a pad byte its size does not count: size 5 at offset 0 has
    // data up to 13, and the next chunk starts at 14.
    size_t next = at + 8 + c.size + (c.size & 1);
    // The pad is left out of this test, so a last odd chunk without its pad byte still passes.
    if (at + 8 + c.size > end) return false;
    if (c.id == "RIFF" || c.id == "LIST") {
      // The list type takes the first four data bytes; with less, the children would begin after
      // the chunk's end.
      if (c.size < 4) return false;
      c.type = Four(b, at + 8);
      // Children start after the 8-byte header and the 4-byte type. On failure this chunk is not
      // added, but earlier siblings stay in out.
      if (!WalkChunks(b, at + 12, at + 8 + c.size, &c.children)) return false;
    }
    out->push_back(std::move(c));
    at = next;
  }
  // One past the end is the last odd chunk with no pad byte. One to seven stray bytes, too few for
  // a header, make the walk fail.
  return at == end || at == end + 1;
}

// The top-level RIFF chunks of a file.
inline bool WalkFile(const std::vector<uint8_t>& b, std::vector<RiffChunk>* riffs) {
  return WalkChunks(b, 0, b.size(), riffs);
}

struct DecodedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top first, R G B
  int64_t pts = 0;
  // The tolerance holds for each channel separately and is inclusive. x and y are not checked
  // against the size.
  bool Is(int x, int y, int r, int g, int b, int tolerance = 0) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  }
};

// Every video frame FFmpeg finds in the file, in order; empty packets (skipped frames) are not
// frames. The decoder must give packed BGR24.
inline std::vector<DecodedFrame> DecodeAvi(const std::string& path, std::string* error = nullptr) {
  std::vector<DecodedFrame> frames;
  AVFormatContext* format = nullptr;
  // On failure FFmpeg leaves format null, so there is nothing to close here.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    if (error) *error = "open";
    return frames;
  }
  avformat_find_stream_info(format, nullptr);
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    if (error) *error = "no video stream";
    avformat_close_input(&format);
    return frames;
  }
  const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[index]->codecpar);
  if (!codec || avcodec_open2(context, codec, nullptr) < 0) {
    if (error) *error = "no decoder";
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet can yield no frame or several, so this takes frames until the decoder wants more
  // input or has ended.
  auto receive = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      // Such a frame is dropped and decoding goes on, so a caller must look at error too, not just
      // at the frames returned.
      if (frame->format != AV_PIX_FMT_BGR24) {
        if (error) *error = "not BGR24";
        continue;
      }
      DecodedFrame d;
      d.width = frame->width;
      d.height = frame->height;
      d.pts = frame->pts;
      d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
      for (int y = 0; y < d.height; ++y) {
        // linesize can exceed width * 3, or be negative for an image stored upside down, hence the
        // signed offset.
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < d.width; ++x) {
          uint8_t* out = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
          out[0] = row[x * 3 + 2];
          out[1] = row[x * 3 + 1];
          out[2] = row[x * 3 + 0];
        }
      }
      frames.push_back(std::move(d));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    // A packet without data would tell the decoder that the stream has ended, and later packets
    // would then be refused.
    if (packet->stream_index == index && packet->size > 0) {
      avcodec_send_packet(context, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  // A null packet starts draining: frames the decoder still holds come out in the last receive().
  avcodec_send_packet(context, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return frames;
}
