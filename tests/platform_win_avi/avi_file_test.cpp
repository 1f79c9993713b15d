/*
 * Writes small AVI files through the AVIFile calls and checks the result in two ways: by walking
 * the RIFF chunks byte by byte, and by decoding the frames again. The fixture opens a file, a raw
 * stream and a compressed stream over it, and tests write through the compressed one. The headers
 * and indexes can be read only after Close, since the last release completes the file. Two test
 * hooks shrink the RIFF limit and make frame writes fail. The last test covers the compressor
 * chooser, which needs no file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/avi_file.h"
#include "platform/win/avi_test_hooks.h"
#include "platform/win/video_compressor.h"
#include "tests/platform_win_avi/avi_reading.h"

namespace {

constexpr DWORD kDib = mmioFOURCC('D', 'I', 'B', ' ');

BITMAPINFOHEADER FormatOf(int width, int height, WORD bits = 24, DWORD compression = BI_RGB) {
  BITMAPINFOHEADER f{};
  f.biSize = sizeof f;
  f.biWidth = width;
  f.biHeight = height;
  f.biPlanes = 1;
  f.biBitCount = bits;
  f.biCompression = compression;
  // Rows are padded to 4 bytes: 33 pixels are 792 bits, (792 + 31) / 32 gives 25 words, so 100
  // bytes a row and 700 for 7 rows. The size assumes 24 bits whatever `bits` says, which suffices
  // for the headers that are meant to be refused.
  f.biSizeImage = static_cast<DWORD>(((width * 24 + 31) / 32) * 4 * height);
  return f;
}

AVISTREAMINFOA InfoOf(int width, int height, DWORD rate) {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = kDib;
  // With a scale of 1 the rate is simply the frames per second.
  info.dwScale = 1;
  info.dwRate = rate;
  info.dwQuality = static_cast<DWORD>(-1);
  info.rcFrame = RECT{0, 0, width, height};
  std::snprintf(info.szName, sizeof info.szName, "%s", "QZ Studio AVI");
  return info;
}

// A bottom-up 24-bit frame: the top half (the last rows in memory) in one colour, the bottom half
// in another, so that the row order shows.
std::vector<uint8_t> Frame(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t bottomR = 0) {
  // The same padded stride as in FormatOf, so a frame's size equals biSizeImage; the padding bytes
  // stay zero.
  int stride = ((width * 24 + 31) / 32) * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
  for (int row = 0; row < height; ++row) {
    bool top = row >= height / 2;  // memory row 0 is the image's bottom row
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bits[static_cast<size_t>(row) * stride + x * 3];
      // A 24-bit DIB stores blue first. Only red differs between the halves, so a flipped image
      // shows in the red value alone.
      p[0] = b;
      p[1] = g;
      p[2] = top ? r : bottomR;
    }
  }
  return bits;
}

// Gives each test its own temporary folder and the handles of one recording. A test calls Open,
// Write and Close, then Walk or DecodeAvi on path_.
class AviFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qz_avi_XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/clip.avi";
    AVIFileInit();
  }
  void TearDown() override {
    AVIFileExit();
    // The hooks' settings live outside the fixture, and gtest runs TearDown even after a failed
    // ASSERT, so the next test does not inherit a tiny limit or a pending write failure.
    AviSetRiffLimitForTest(0);
    AviFailFrameWritesForTest(0);
    std::system(("rm -rf " + folder_).c_str());
  }

  // The streams as the recorder makes them: a file stream and the DIB codec's stream over it.
  bool Open(int width, int height, DWORD rate) {
    if (AVIFileOpenA(&file_, path_.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) return false;
    AVISTREAMINFOA info = InfoOf(width, height, rate);
    if (AVIFileCreateStreamA(file_, &raw_, &info) != AVIERR_OK) return false;
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = kDib;
    if (AVIMakeCompressedStream(&compressed_, raw_, &options, nullptr) != AVIERR_OK) return false;
    // The format goes to the compressed stream, the one Write uses; frames sent before it is set
    // are refused, as RefusedCalls shows.
    BITMAPINFOHEADER format = FormatOf(width, height);
    return AVIStreamSetFormat(compressed_, 0, &format, sizeof format) == AVIERR_OK;
  }
  HRESULT Write(LONG position, std::vector<uint8_t>& frame) {
    return AVIStreamWrite(compressed_, position, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME,
                          nullptr, nullptr);
  }
  void Close() {
    // Releases run in the reverse order of Open, and each must report that no reference is left. A
    // reference still held on the file would keep it from being completed before Walk reads it.
    EXPECT_EQ(AVIStreamRelease(compressed_), 0u);
    EXPECT_EQ(AVIStreamRelease(raw_), 0u);
    EXPECT_EQ(AVIFileRelease(file_), 0u);  // the last reference completes the file
  }
  std::vector<RiffChunk> Walk() {
    // The chunks hold offsets into bytes_ and not copies, so they describe this read of the file
    // and go stale once Walk runs again.
    bytes_ = ReadBytes(path_);
    std::vector<RiffChunk> riffs;
    EXPECT_TRUE(WalkFile(bytes_, &riffs)) << "chunks run past their parents";
    return riffs;
  }

  std::string folder_, path_;
  PAVIFILE file_ = nullptr;
  PAVISTREAM raw_ = nullptr, compressed_ = nullptr;
  std::vector<uint8_t> bytes_;
};

TEST_F(AviFile, HeadersAndBothIndexesDescribeTheFrames) {
  const int w = 33, h = 7;  // rows of 99 bytes padded to 100
  ASSERT_TRUE(Open(w, h, 30));
  std::vector<std::vector<uint8_t>> frames = {Frame(w, h, 255, 0, 0), Frame(w, h, 0, 255, 0), Frame(w, h, 0, 0, 255)};
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(Write(i, frames[i]), AVIERR_OK);
  Close();
  std::vector<RiffChunk> riffs = Walk();
  ASSERT_EQ(riffs.size(), 1u);
  const RiffChunk& avi = riffs[0];
  EXPECT_EQ(avi.id, "RIFF");
  EXPECT_EQ(avi.type, "AVI ");
  // A chunk's size leaves out its own 8-byte id and size, so this equality proves that nothing
  // follows the RIFF.
  EXPECT_EQ(avi.offset + 8 + avi.size, bytes_.size());

  const RiffChunk* hdrl = avi.Find("hdrl");
  ASSERT_NE(hdrl, nullptr);
  const RiffChunk* avih = hdrl->Find("avih");
  ASSERT_NE(avih, nullptr);
  ASSERT_EQ(avih->size, 56u);
  size_t a = avih->data();
  // 1000000 / 30 is 33333.3, stored without the fraction.
  EXPECT_EQ(Le32(bytes_, a), 33333u);        // microseconds per frame
  EXPECT_EQ(Le32(bytes_, a + 12) & 0x10, 0x10u);  // has an index
  EXPECT_EQ(Le32(bytes_, a + 16), 3u);       // frames
  EXPECT_EQ(Le32(bytes_, a + 24), 1u);       // streams
  EXPECT_EQ(Le32(bytes_, a + 32), 33u);
  EXPECT_EQ(Le32(bytes_, a + 36), 7u);

  const RiffChunk* strl = hdrl->Find("strl");
  ASSERT_NE(strl, nullptr);
  const RiffChunk* strh = strl->Find("strh");
  ASSERT_NE(strh, nullptr);
  ASSERT_EQ(strh->size, 56u);
  size_t s = strh->data();
  EXPECT_EQ(Four(bytes_, s), "vids");
  EXPECT_EQ(Four(bytes_, s + 4), "DIB ");
  EXPECT_EQ(Le32(bytes_, s + 20), 1u);   // scale
  EXPECT_EQ(Le32(bytes_, s + 24), 30u);  // rate
  EXPECT_EQ(Le32(bytes_, s + 32), 3u);   // length
  EXPECT_EQ(Le32(bytes_, s + 40), 0xFFFFFFFFu);  // default quality
  // The stream header keeps its frame rectangle as four 16-bit values from byte 48, so right and
  // bottom, here the width and height, are at 52 and 54.
  EXPECT_EQ(Le16(bytes_, s + 52), 33u);
  EXPECT_EQ(Le16(bytes_, s + 54), 7u);

  const RiffChunk* strf = strl->Find("strf");
  ASSERT_NE(strf, nullptr);
  ASSERT_EQ(strf->size, 40u);
  EXPECT_EQ(Le32(bytes_, strf->data() + 4), 33u);
  EXPECT_EQ(Le16(bytes_, strf->data() + 14), 24u);
  EXPECT_EQ(Le32(bytes_, strf->data() + 16), 0u);  // BI_RGB
  // 100 bytes a row times 7 rows, padding included.
  EXPECT_EQ(Le32(bytes_, strf->data() + 20), 700u);

  const RiffChunk* strn = strl->Find("strn");
  ASSERT_NE(strn, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes_[strn->data()]), "QZ Studio AVI");

  const RiffChunk* dmlh = hdrl->Find("odml") ? hdrl->Find("odml")->Find("dmlh") : nullptr;
  ASSERT_NE(dmlh, nullptr);
  EXPECT_EQ(Le32(bytes_, dmlh->data()), 3u);

  // The movi list: three frames, then its ix00.
  const RiffChunk* movi = avi.Find("movi");
  ASSERT_NE(movi, nullptr);
  std::vector<const RiffChunk*> chunks = movi->All("00db");
  ASSERT_EQ(chunks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Each chunk holds the frame exactly as passed in, with its row padding and bottom-up order,
    // since the DIB codec stores frames uncompressed.
    ASSERT_EQ(chunks[i]->size, 700u);
    EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), bytes_.begin() + chunks[i]->data())) << i;
  }
  const size_t moviCode = movi->data();  // where both indexes count from
  const RiffChunk* idx1 = avi.Find("idx1");
  ASSERT_NE(idx1, nullptr);
  // 16 bytes an entry: chunk id, flags, offset and size. The offset leads to the chunk's header,
  // whereas the ix00 entries below lead to the data 8 bytes further on.
  ASSERT_EQ(idx1->size, 48u);
  for (size_t i = 0; i < 3; ++i) {
    size_t e = idx1->data() + 16 * i;
    EXPECT_EQ(Four(bytes_, e), "00db");
    EXPECT_EQ(Le32(bytes_, e + 4), 0x10u);  // key frame
    EXPECT_EQ(moviCode + Le32(bytes_, e + 8), chunks[i]->offset);
    EXPECT_EQ(Le32(bytes_, e + 12), 700u);
  }

  const RiffChunk* ix00 = movi->Find("ix00");
  ASSERT_NE(ix00, nullptr);
  size_t x = ix00->data();
  // Two 32-bit words make an entry, an offset from the 64-bit base and a size. Entries start after
  // a 24-byte header, so frame i is at x + 24 + 8 * i. The top bit of the size would mark a delta
  // frame, so a plain 700 also shows that it is clear.
  EXPECT_EQ(Le16(bytes_, x), 2u);
  EXPECT_EQ(bytes_[x + 3], 1u);  // index of chunks
  ASSERT_EQ(Le32(bytes_, x + 4), 3u);
  EXPECT_EQ(Four(bytes_, x + 8), "00db");
  uint64_t base = Le64(bytes_, x + 12);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(base + Le32(bytes_, x + 24 + 8 * i), chunks[i]->data());
    EXPECT_EQ(Le32(bytes_, x + 28 + 8 * i), 700u);  // no delta bit: key frames
  }

  const RiffChunk* indx = strl->Find("indx");
  ASSERT_NE(indx, nullptr);
  size_t n = indx->data();
  // Four 32-bit words make an entry here: the 64-bit offset of an ix00 chunk, its size and the
  // frames it covers. Unlike a chunk's own size field, this size includes the 8-byte header, hence
  // the + 8 below.
  EXPECT_EQ(Le16(bytes_, n), 4u);
  EXPECT_EQ(bytes_[n + 3], 0u);  // index of indexes
  ASSERT_EQ(Le32(bytes_, n + 4), 1u);
  EXPECT_GE(indx->size, 24u + 16u * 256u);  // room for 256 RIFF chunks
  EXPECT_EQ(Le64(bytes_, n + 24), ix00->offset);
  EXPECT_EQ(Le32(bytes_, n + 32), ix00->size + 8);
  EXPECT_EQ(Le32(bytes_, n + 36), 3u);
}

TEST_F(AviFile, FFmpegDecodesEveryFrameTopSideUp) {
  const int w = 16, h = 8;
  ASSERT_TRUE(Open(w, h, 30));
  std::vector<std::vector<uint8_t>> frames = {Frame(w, h, 200, 10, 20, 50), Frame(w, h, 30, 40, 250, 90)};
  for (LONG i = 0; i < 2; ++i) ASSERT_EQ(Write(i, frames[i]), AVIERR_OK);
  Close();
  std::string error;
  std::vector<DecodedFrame> decoded = DecodeAvi(path_, &error);
  ASSERT_EQ(decoded.size(), 2u) << error;
  EXPECT_EQ(decoded[0].width, 16);
  EXPECT_EQ(decoded[0].height, 8);
  // Image row 1 is memory row 8 - 1 - 1 = 6, in the upper half with red 200; image row 6 is memory
  // row 1, in the lower half with red 50. A decoder fed the wrong row order would swap the two.
  EXPECT_TRUE(decoded[0].Is(3, 1, 200, 10, 20));  // the top rows, stored last
  EXPECT_TRUE(decoded[0].Is(3, 6, 50, 10, 20));
  EXPECT_TRUE(decoded[1].Is(15, 0, 30, 40, 250));
  EXPECT_TRUE(decoded[1].Is(0, 7, 90, 40, 250));
}

TEST_F(AviFile, FramesBeyondTheLimitGoIntoAvixChunksWithOpenDmlIndexes) {
  const int w = 16, h = 16;  // 768 bytes a frame
  const uint64_t limit = 12000;
  AviSetRiffLimitForTest(limit);
  ASSERT_TRUE(Open(w, h, 25));
  // With its 8-byte chunk header a frame takes 776 bytes, so 40 frames need 31040, more than two
  // RIFFs of 12000 can hold.
  const int count = 40;
  for (LONG i = 0; i < count; ++i) {
    // Red climbs to 234 and blue falls to 216 without wrapping, so each frame has a colour of its
    // own and the decoded order can be checked.
    std::vector<uint8_t> frame = Frame(w, h, static_cast<uint8_t>(i * 6), 100, static_cast<uint8_t>(255 - i));
    ASSERT_EQ(Write(i, frame), AVIERR_OK) << i;
  }
  Close();
  std::vector<RiffChunk> riffs = Walk();
  ASSERT_GE(riffs.size(), 4u);
  EXPECT_EQ(riffs[0].type, "AVI ");
  uint32_t framesSeen = 0;
  std::vector<uint32_t> perRiff;
  for (size_t r = 0; r < riffs.size(); ++r) {
    if (r > 0) {
      EXPECT_EQ(riffs[r].type, "AVIX");
    }
    // The limit covers the whole RIFF, its 8-byte header and its indexes included, and not just
    // the frames.
    EXPECT_LE(riffs[r].size + 8u, limit) << r;
    const RiffChunk* movi = riffs[r].Find("movi");
    ASSERT_NE(movi, nullptr) << r;
    ASSERT_NE(movi->Find("ix00"), nullptr) << r;
    uint32_t frames = static_cast<uint32_t>(movi->All("00db").size());
    EXPECT_EQ(Le32(bytes_, movi->Find("ix00")->data() + 4), frames);
    perRiff.push_back(frames);
    framesSeen += frames;
  }
  EXPECT_EQ(framesSeen, static_cast<uint32_t>(count));
  // The limit is used closely: the first frame of the next RIFF would not have fitted in the first.
  EXPECT_GT(riffs[0].size + 8u + (8 + 768) + 8 + 16, limit);
  // One more frame would cost the first RIFF these 16 bytes, 8 in ix00 and 776 for its chunk,
  // which is the sum tested above.
  EXPECT_EQ(riffs[0].Find("idx1")->size, 16u * perRiff[0]);  // idx1 covers the first RIFF only

  const RiffChunk* hdrl = riffs[0].Find("hdrl");
  // The main header counts only the first RIFF's frames, which is all that idx1 reaches, while the
  // stream header and dmlh count the frames of the whole file.
  EXPECT_EQ(Le32(bytes_, hdrl->Find("avih")->data() + 16), perRiff[0]);
  EXPECT_EQ(Le32(bytes_, hdrl->Find("strl")->Find("strh")->data() + 32), uint32_t(count));
  EXPECT_EQ(Le32(bytes_, hdrl->Find("odml")->Find("dmlh")->data()), uint32_t(count));
  const RiffChunk* indx = hdrl->Find("strl")->Find("indx");
  // The top index has one entry for each RIFF, in file order, giving the place of its ix00 and its
  // number of frames.
  ASSERT_EQ(Le32(bytes_, indx->data() + 4), riffs.size());
  for (size_t r = 0; r < riffs.size(); ++r) {
    size_t e = indx->data() + 24 + 16 * r;
    EXPECT_EQ(Le64(bytes_, e), riffs[r].Find("movi")->Find("ix00")->offset) << r;
    EXPECT_EQ(Le32(bytes_, e + 12), perRiff[r]) << r;
  }

  std::string error;
  std::vector<DecodedFrame> decoded = DecodeAvi(path_, &error);
  ASSERT_EQ(decoded.size(), size_t(count)) << error;
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(decoded[i].Is(8, 2, i * 6, 100, 255 - i)) << "frame " << i << " out of order";
}

TEST_F(AviFile, AFailedWriteLeavesTheFileAsItWasAndTheGapEmpty) {
  const int w = 8, h = 4;
  ASSERT_TRUE(Open(w, h, 30));
  std::vector<uint8_t> frame = Frame(w, h, 10, 20, 30);
  ASSERT_EQ(Write(0, frame), AVIERR_OK);
  struct stat before{}, after{};
  stat(path_.c_str(), &before);
  // Only the next frame write fails; the one after it has to succeed.
  AviFailFrameWritesForTest(1);
  EXPECT_EQ(Write(1, frame), AVIERR_FILEWRITE);
  stat(path_.c_str(), &after);
  EXPECT_EQ(after.st_size, before.st_size);  // the part written before the failure is cut off
  // Position 1 was never stored, so writing position 2 first fills the gap with an empty chunk.
  // The length becomes 3 and later frames keep their time, though only two frames decode.
  ASSERT_EQ(Write(2, frame), AVIERR_OK);
  EXPECT_EQ(Write(2, frame), AVIERR_BADPARAM);  // no position is written twice
  Close();
  std::vector<RiffChunk> riffs = Walk();
  ASSERT_EQ(riffs.size(), 1u);
  std::vector<const RiffChunk*> chunks = riffs[0].Find("movi")->All("00db");
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0]->size, 96u);
  EXPECT_EQ(chunks[1]->size, 0u);
  EXPECT_EQ(chunks[2]->size, 96u);
  const RiffChunk* idx1 = riffs[0].Find("idx1");
  // Entries are 16 bytes long, so + 16 selects the second one and + 4 its flags.
  EXPECT_EQ(Le32(bytes_, idx1->data() + 16 + 4), 0u);  // the empty chunk is no key frame
  EXPECT_EQ(Le32(bytes_, riffs[0].Find("hdrl")->Find("strl")->Find("strh")->data() + 32), 3u);
  std::string error;
  EXPECT_EQ(DecodeAvi(path_, &error).size(), 2u) << error;
}

TEST_F(AviFile, RefusedCalls) {
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenA(&file, path_.c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
  // This undoes the init from SetUp to reach the uninitialised state; the init two lines down
  // restores the balance for TearDown.
  AVIFileExit();
  EXPECT_EQ(AVIFileOpenA(&file, path_.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_ERROR);  // not initialised
  AVIFileInit();
  EXPECT_EQ(AVIFileOpenA(&file, (folder_ + "/missing/clip.avi").c_str(), OF_WRITE | OF_CREATE, nullptr),
            AVIERR_FILEOPEN);

  ASSERT_EQ(AVIFileOpenA(&file_, path_.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info = InfoOf(8, 8, 30);
  info.dwRate = 0;
  EXPECT_EQ(AVIFileCreateStreamA(file_, &raw_, &info), AVIERR_BADPARAM);
  info.dwRate = 30;
  // The refused call above must not use up the file's single stream, so the corrected info is
  // accepted on the same file.
  ASSERT_EQ(AVIFileCreateStreamA(file_, &raw_, &info), AVIERR_OK);
  PAVISTREAM second = nullptr;
  EXPECT_EQ(AVIFileCreateStreamA(file_, &second, &info), AVIERR_UNSUPPORTED);  // one stream a file

  AVICOMPRESSOPTIONS options{};
  options.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
  EXPECT_EQ(AVIMakeCompressedStream(&compressed_, raw_, &options, nullptr), AVIERR_NOCOMPRESSOR);
  options.fccHandler = kDib;
  // Likewise, a refused codec leaves the raw stream usable for a second try.
  ASSERT_EQ(AVIMakeCompressedStream(&compressed_, raw_, &options, nullptr), AVIERR_OK);

  std::vector<uint8_t> frame = Frame(8, 8, 1, 2, 3);
  EXPECT_EQ(Write(0, frame), AVIERR_BADFORMAT);  // no format yet
  // The cases run in order on one stream. A refused format leaves it without one, so the first
  // plain 8 by 8 sets it; the last two cases then depend on it being set.
  struct {
    BITMAPINFOHEADER format;
    HRESULT expected;
  } formats[] = {
      {FormatOf(8, 8, 32), AVIERR_BADFORMAT},
      {FormatOf(8, 8, 24, 1), AVIERR_BADFORMAT},
      {FormatOf(0, 8), AVIERR_BADFORMAT},
      {FormatOf(8, 0), AVIERR_BADFORMAT},
      {FormatOf(40000, 8), AVIERR_BADFORMAT},
      {FormatOf(8, 8), AVIERR_OK},
      {FormatOf(8, 8), AVIERR_OK},          // the same again
      {FormatOf(16, 8), AVIERR_UNSUPPORTED},  // a change once set
  };
  for (auto& c : formats)
    EXPECT_EQ(AVIStreamSetFormat(compressed_, 0, &c.format, sizeof c.format), c.expected) << c.format.biWidth;
  // An 8 by 8 frame is 24 bytes a row times 8 rows, 192 in all, and 100 bytes do not match the
  // format.
  EXPECT_EQ(AVIStreamWrite(compressed_, 0, 1, frame.data(), 100, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADSIZE);
  EXPECT_EQ(AVIStreamWrite(compressed_, 0, 2, frame.data(), 192, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADPARAM);
  LONG samples = 0, bytes = 0;
  EXPECT_EQ(AVIStreamWrite(compressed_, 0, 1, frame.data(), 192, AVIIF_KEYFRAME, &samples, &bytes), AVIERR_OK);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(bytes, 192);
  EXPECT_EQ(Write(1000000, frame), AVIERR_BADPARAM);  // a gap no recording makes
  Close();
  // Close leaves the old handle values in the members, so this write and the release below pass
  // handles that are already released.
  EXPECT_EQ(AVIStreamWrite(compressed_, 1, 1, frame.data(), 192, 0, nullptr, nullptr), AVIERR_BADHANDLE);
  EXPECT_EQ(AVIFileRelease(file_), 0u);
}

// Passes no window and checks the values that the chooser fills in without asking: the DIB codec,
// no key frame interval or data rate, and default quality.
TEST(CompressorChooser, PicksTheDibCodecWithoutADialogAndCanBeCancelled) {
  COMPVARS vars{};
  vars.cbSize = sizeof vars;
  BITMAPINFO input{};
  input.bmiHeader = FormatOf(1280, 720);
  ASSERT_TRUE(ICCompressorChoose(nullptr, ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_KEYFRAME, &input, nullptr, &vars, nullptr));
  EXPECT_EQ(vars.fccHandler, kDib);
  EXPECT_EQ(vars.fccType, ICTYPE_VIDEO);
  EXPECT_EQ(vars.lKey, 0);
  EXPECT_EQ(vars.lDataRate, 0);
  EXPECT_EQ(vars.lQ, ICQUALITY_DEFAULT);
  EXPECT_TRUE(vars.dwFlags & ICMF_COMPVARS_VALID);
  ICCompressorFree(&vars);
  EXPECT_FALSE(vars.dwFlags & ICMF_COMPVARS_VALID);

  // The hook turns only the next choice into a cancel, which the caller sees as a false result.
  ICCompressorCancelNextForTest();
  EXPECT_FALSE(ICCompressorChoose(nullptr, 0, &input, nullptr, &vars, nullptr));
  EXPECT_TRUE(ICCompressorChoose(nullptr, 0, &input, nullptr, &vars, nullptr));  // the cancel was one answer

  input.bmiHeader = FormatOf(8, 8, 32);
  EXPECT_FALSE(ICCompressorChoose(nullptr, 0, &input, nullptr, &vars, nullptr));  // the codec takes 24-bit frames
  vars.cbSize = 40;
  EXPECT_FALSE(ICCompressorChoose(nullptr, 0, nullptr, nullptr, &vars, nullptr));
}

}  // namespace
