// Video frames into RGBA: libswscale writes whole vector blocks, so widths whose rows do not end on a
// block (426, 440, 472, 1918) must not write past the destination. The destination here ends at a
// page the process may not touch, so a write past it stops the test; the pixels must match a
// conversion into a destination with room to spare, and the colours of the clip.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/audio/media_stream.h"
#include "platform/audio/video_scale.h"
#include "tests/platform_audio/audio_fixtures.h"
#include "tests/platform_audio/video_fixture.h"

namespace {

constexpr int kHeight = 24;

// `size` bytes, 64-byte aligned, whose end is the start of an inaccessible page.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t rounded = (size + 63) / 64 * 64;
    usable_ = (rounded + page - 1) / page * page;
    mapped_ = usable_ + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_ + usable_, page, PROT_NONE);
    data_ = base_ + usable_ - rounded;
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, mapped_);
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t usable_ = 0, mapped_ = 0;
};

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Every frame of the file, decoded.
std::vector<FramePtr> DecodeAll(const std::string& path) {
  std::vector<FramePtr> frames;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(format, nullptr);
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (context && avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) == 0) {
    AVPacket* packet = av_packet_alloc();
    auto receive = [&] {
      for (FramePtr f(av_frame_alloc()); avcodec_receive_frame(context, f.get()) == 0; f.reset(av_frame_alloc()))
        frames.push_back(std::move(f));
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(context, packet) == 0) receive();
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return frames;
}

// The reference: the same conversion into rows with a wide margin and room after the last.
std::vector<uint8_t> ReferenceRgba(const AVFrame* source) {
  const int w = source->width, h = source->height, stride = w * 4 + 256;
  std::vector<uint8_t> padded((size_t)stride * h + 65536), tight((size_t)w * 4 * h);
  SwsContext* context = sws_getContext(w, h, (AVPixelFormat)source->format, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
  uint8_t* planes[1] = {padded.data()};
  int strides[1] = {stride};
  sws_scale(context, source->data, source->linesize, 0, h, planes, strides);
  sws_freeContext(context);
  for (int row = 0; row < h; ++row)
    std::memcpy(tight.data() + (size_t)row * w * 4, padded.data() + (size_t)row * stride, (size_t)w * 4);
  return tight;
}

// Frame 0: red left half, blue right half; frame 1: green.
void PaintHalves(AVFrame* frame, int index) {
  const Yuv red = ToYuv(255, 0, 0), blue = ToYuv(0, 0, 255), green = ToYuv(0, 255, 0);
  if (index > 0) return PaintSolid(frame, green);
  const int half = frame->width / 2;
  for (int row = 0; row < frame->height; ++row)
    for (int x = 0; x < frame->width; ++x) frame->data[0][row * frame->linesize[0] + x] = x < half ? red.y : blue.y;
  for (int row = 0; row < frame->height / 2; ++row)
    for (int x = 0; x < frame->width / 2; ++x) {
      frame->data[1][row * frame->linesize[1] + x] = 2 * x < half ? red.u : blue.u;
      frame->data[2][row * frame->linesize[2] + x] = 2 * x < half ? red.v : blue.v;
    }
}

const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  return rgba.data() + ((size_t)y * width + x) * 4;
}

class VideoScaleTest : public ::testing::TestWithParam<int> {
 protected:
  AudioTempFolder folder;
};

TEST_P(VideoScaleTest, WritesInsideItsTargetAndCopiesTheVisibleRows) {
  const int width = GetParam();
  const std::string path = folder.path + "/clip.avi";
  if (!WriteVideo(path, width, kHeight, 2, 10, PaintHalves)) GTEST_SKIP() << "no MPEG-4 encoder";
  std::vector<FramePtr> frames = DecodeAll(path);
  ASSERT_EQ(frames.size(), 2u);
  SwsContext* scaler = nullptr;
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const AVFrame* source = frames[i].get();
    // The layout the target gets, rebuilt in a buffer that ends at the guard page.
    FramePtr laidOut(av_frame_alloc());
    ASSERT_TRUE(AllocScaleTarget(laidOut.get(), width, kHeight));
    ASSERT_GE(laidOut->linesize[0], width * 4);
    const size_t offset = (size_t)(laidOut->data[0] - laidOut->buf[0]->data);
    GuardedBytes guarded(laidOut->buf[0]->size);
    ASSERT_NE(guarded.data(), nullptr);
    FramePtr target(av_frame_alloc());
    target->format = AV_PIX_FMT_RGBA;
    target->width = width;
    target->height = kHeight;
    target->data[0] = guarded.data() + offset;
    target->linesize[0] = laidOut->linesize[0];
    ASSERT_TRUE(ScaleToRgba(&scaler, source, target.get()));
    std::vector<uint8_t> tight;
    CopyVisibleRows(target.get(), &tight);
    ASSERT_EQ(tight.size(), (size_t)width * kHeight * 4);
    EXPECT_EQ(tight, ReferenceRgba(source));
    // The clip's own colours, in the middle of each half and at the last column.
    const uint8_t* left = Pixel(tight, width, width / 4, kHeight / 2);
    const uint8_t* right = Pixel(tight, width, width - 1, kHeight - 1);
    if (i == 0) {
      EXPECT_GT(left[0], 200);
      EXPECT_LT(left[2], 60);
      EXPECT_LT(right[0], 60);
      EXPECT_GT(right[2], 200);
    } else {
      EXPECT_GT(right[1], 200);
      EXPECT_LT(right[0], 60);
    }
    EXPECT_EQ(right[3], 255);
  }
  sws_freeContext(scaler);
}

// The widths that end a row inside a vector block, and one that does not.
INSTANTIATE_TEST_SUITE_P(Widths, VideoScaleTest, ::testing::Values(426, 440, 472, 1918, 448));

// The media stream hands out the same pixels as its own frames.
TEST(VideoScaleStreamTest, AStreamsFramesAreTheVisibleRows) {
  AudioUsePullBackend(true);
  AudioTempFolder folder;
  const std::string path = folder.path + "/clip.avi";
  if (!WriteVideo(path, 426, kHeight, 2, 10, PaintHalves)) GTEST_SKIP() << "no MPEG-4 encoder";
  std::vector<FramePtr> frames = DecodeAll(path);
  ASSERT_EQ(frames.size(), 2u);
  MediaStream stream;
  ASSERT_TRUE(stream.Open(path));
  stream.Play();
  Pull(kMixRate / 20);
  VideoFrame frame;
  ASSERT_TRUE(stream.TakeDueFrame(&frame));
  EXPECT_EQ(frame.width, 426);
  EXPECT_EQ(frame.height, kHeight);
  EXPECT_EQ(frame.rgba, ReferenceRgba(frames[0].get()));
  Pull(kMixRate / 10);
  ASSERT_TRUE(stream.TakeDueFrame(&frame));
  EXPECT_EQ(frame.rgba, ReferenceRgba(frames[1].get()));
}

}  // namespace
