// The PSD reader: fixtures from the format's byte layout (channel counts, raw and PackBits, the
// PackBits headers, runs past the plane), files written by another program, refusals, every
// truncation, and the resolution block walk.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/psd_reader.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"
#include "tests/render_texture/psd_fixtures.h"

namespace {

int OpenFileCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class PsdReaderTest : public ::testing::Test {
 protected:
  // Reads the bytes as a file of the temporary folder; the planes as one vector (empty for null).
  std::vector<int32_t> Read(const std::vector<uint8_t>& bytes, PsdImage* header = nullptr) {
    folder.Write("picture.psd", std::string(bytes.begin(), bytes.end()));
    PsdImage* image = ReadPsdImage((folder.Windows() + "\\picture.psd").c_str());
    if (!image) return {};
    std::vector<int32_t> planes(image->planes, image->planes + size_t{4} * image->width * image->height);
    if (header) *header = {nullptr, image->width, image->height, image->channels};
    FreePsdImage(image);
    return planes;
  }

  // The four planes a file of these channels should give: the first four channels' bytes, and
  // 0xFF000000 in a missing alpha plane.
  static std::vector<int32_t> Expected(const std::vector<std::vector<uint8_t>>& channels, size_t count) {
    std::vector<int32_t> planes(count * 4, 0);
    for (size_t i = 0; i < 4; ++i)
      for (size_t k = 0; k < count; ++k)
        planes[i * count + k] = i < channels.size() ? channels[i][k] : (i == 3 ? static_cast<int32_t>(0xFF000000u) : 0);
    return planes;
  }

  // A PackBits file of these sides and channels whose data (row counts first) is given.
  static std::vector<uint8_t> PackBitsFile(uint32_t w, uint32_t h, uint16_t channels, std::vector<uint8_t> data) {
    PsdSpec s;
    s.width = w;
    s.height = h;
    s.channels = channels;
    s.compression = 1;
    s.data = std::move(data);
    return MakePsd(s);
  }

  TempFolder folder;
};

TEST_F(PsdReaderTest, ChannelCountsRawAndPackBitsGiveTheChannelBytes) {
  const uint32_t w = 7, h = 3;
  struct Case {
    int channels;
    bool packBits;
  };
  const Case cases[] = {{4, true}, {4, false}, {3, true}, {3, false}, {5, true}, {5, false}, {1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + (c.packBits ? " PackBits" : " raw"));
    const auto channels = PsdChannelPatterns(w, h, static_cast<uint32_t>(c.channels));
    PsdImage header;
    std::vector<int32_t> planes = Read(MakePsdImage(w, h, channels, c.packBits), &header);
    ASSERT_FALSE(planes.empty());
    EXPECT_EQ(header.width, 7);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.channels, c.channels);
    EXPECT_EQ(planes, Expected(channels, w * h));
  }
  // Raw and PackBits files of one image give the same planes.
  const auto rgb = PsdChannelPatterns(w, h, 3);
  EXPECT_EQ(Read(MakePsdImage(w, h, rgb, true)), Read(MakePsdImage(w, h, rgb, false)));
}

TEST_F(PsdReaderTest, PackBitsHeadersRepeatCopyAndSkip) {
  // Row counts (ignored), then: 254 0x40 = three 0x40; 128 skipped; 2 a b c copies three bytes;
  // 129 0x07 = 128 times 0x07, past the plane's last two values: it stops at the end of the plane.
  std::vector<int32_t> planes = Read(PackBitsFile(4, 2, 1, {0, 0, 0, 0, 254, 0x40, 128, 2, 0x0A, 0x0B, 0x0C, 129, 0x07}));
  ASSERT_EQ(planes.size(), 32u);
  const std::vector<int32_t> red(planes.begin(), planes.begin() + 8);
  EXPECT_EQ(red, (std::vector<int32_t>{0x40, 0x40, 0x40, 0x0A, 0x0B, 0x0C, 0x07, 0x07}));
  for (size_t k = 8; k < 24; ++k) EXPECT_EQ(planes[k], 0);
  for (size_t k = 24; k < 32; ++k) EXPECT_EQ(static_cast<uint32_t>(planes[k]), 0xFF000000u);
}

TEST_F(PsdReaderTest, ARunPastThePlaneIsConsumedAndTheNextChannelStartsAfterIt) {
  std::vector<int32_t> planes = Read(PackBitsFile(3, 1, 3,
                                                 {0, 0, 0, 0, 0, 0,
                                                  251, 0x11,             // six 0x11 for a plane of three
                                                  5, 1, 2, 3, 4, 5, 6,   // six literals: three kept
                                                  0, 0x33, 253, 0x44}));  // one literal, then a run of four
  ASSERT_EQ(planes.size(), 12u);
  EXPECT_EQ(std::vector<int32_t>(planes.begin(), planes.begin() + 9),
            (std::vector<int32_t>{0x11, 0x11, 0x11, 1, 2, 3, 0x33, 0x44, 0x44}));
}

TEST_F(PsdReaderTest, FilesWrittenByAnotherProgramGiveTheirPixels) {
  // 5 x 3, written by ImageMagick from these pixels (R, G, B) and alphas.
  const uint8_t rgb[15][3] = {{0, 0, 0},     {255, 0, 0},     {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                              {10, 20, 30},  {200, 100, 50},  {1, 0, 0},     {0, 0, 0},     {128, 128, 128},
                              {255, 255, 0}, {0, 255, 255},   {255, 0, 255}, {64, 32, 16},  {90, 90, 90}};
  const uint8_t alpha[15] = {255, 128, 0, 255, 64, 255, 255, 200, 0, 255, 17, 255, 255, 255, 100};
  for (const char* name : {"convert-rgb-raw.psd", "convert-rgb-rle.psd", "convert-rgba-raw.psd", "convert-rgba-rle.psd"}) {
    SCOPED_TRACE(name);
    const bool withAlpha = std::string(name).find("rgba") != std::string::npos;
    PsdImage header;
    std::vector<int32_t> planes = Read(ReadFileBytes(std::string(QZ_SOURCE_DIR) + "/tests/render_texture/psd/" + name), &header);
    ASSERT_EQ(planes.size(), 60u);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.channels, withAlpha ? 4 : 3);
    for (size_t k = 0; k < 15; ++k) {
      EXPECT_EQ(planes[k], rgb[k][0]) << k;
      EXPECT_EQ(planes[15 + k], rgb[k][1]) << k;
      EXPECT_EQ(planes[30 + k], rgb[k][2]) << k;
      EXPECT_EQ(static_cast<uint32_t>(planes[45 + k]), withAlpha ? alpha[k] : 0xFF000000u) << k;
    }
  }
}

TEST_F(PsdReaderTest, FilesOfOtherKindsOrSizesAreRefusedAndClosed) {
  auto psdFile = [](auto change) {
    PsdSpec s;
    s.width = s.height = 2;
    s.data.assign(12, 0x55);
    change(s);
    return MakePsd(s);
  };
  const std::vector<uint8_t> valid = psdFile([](PsdSpec&) {});
  std::vector<uint8_t> sectionPastTheEnd = valid;
  sectionPastTheEnd[26 + 3] = 0x40;  // the colour-mode length claims 64 bytes of a 26 + 4 + ... file
  std::vector<uint8_t> hugeSection = psdFile([](PsdSpec& s) { s.resources = {1, 2, 3, 4}; });
  hugeSection[30] = hugeSection[31] = hugeSection[32] = hugeSection[33] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"wrong signature", psdFile([](PsdSpec& s) { s.signature = 0x38425054; })},
      {"version 2", psdFile([](PsdSpec& s) { s.version = 2; })},
      {"17 channels", psdFile([](PsdSpec& s) { s.channels = 17; })},
      {"depth 16", psdFile([](PsdSpec& s) { s.depth = 16; })},
      {"grey-scale mode 1", psdFile([](PsdSpec& s) { s.mode = 1; })},
      {"compression 2", psdFile([](PsdSpec& s) { s.compression = 2; })},
      {"width 0", psdFile([](PsdSpec& s) { s.width = 0; })},
      {"height 0", psdFile([](PsdSpec& s) { s.height = 0; })},
      {"30001 x 30001", psdFile([](PsdSpec& s) { s.width = s.height = 30001; })},
      {"a 2^31 side", psdFile([](PsdSpec& s) { s.width = 0x80000000u; })},
      {"16384 x 16385 past 2^26 pixels", psdFile([](PsdSpec& s) { s.width = 16384, s.height = 16385; })},
      {"a section past the end", sectionPastTheEnd},
      {"a 4 GB section", hugeSection},
      {"row counts past the end", psdFile([](PsdSpec& s) { s.compression = 1, s.height = 4000, s.data.clear(); })},
      {"cut in the header", std::vector<uint8_t>(valid.begin(), valid.begin() + 20)},
      {"empty", {}},
  };
  const int open = OpenFileCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Read(c.file).empty());
    EXPECT_EQ(OpenFileCount(), open);
  }
  EXPECT_EQ(ReadPsdImage((folder.Windows() + "\\missing.psd").c_str()), nullptr);
  EXPECT_EQ(ReadPsdImage(nullptr), nullptr);
  EXPECT_EQ(OpenFileCount(), open);
  // The longest side the texture path takes is read (zero-filled planes, the data missing).
  std::vector<int32_t> wide = Read(psdFile([](PsdSpec& s) { s.width = 16384, s.data.clear(); }));
  EXPECT_EQ(wide.size(), size_t{4} * 16384 * 2);
}

// Every truncation returns: null while the header or a section is cut, otherwise the planes with
// what was read and 0 after it.
TEST_F(PsdReaderTest, EveryTruncationReturnsWithWhatWasRead) {
  const uint32_t w = 6, h = 2;
  const auto channels = PsdChannelPatterns(w, h, 4);
  for (bool packBits : {false, true}) {
    SCOPED_TRACE(packBits ? "PackBits" : "raw");
    const std::vector<uint8_t> whole = MakePsdImage(w, h, channels, packBits);
    const std::vector<int32_t> full = Expected(channels, w * h);
    const size_t dataStart = 26 + 12 + 2 + (packBits ? h * 4 * 2 : 0);
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      std::vector<int32_t> planes = Read(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
      if (n < dataStart) {
        EXPECT_TRUE(planes.empty());
        continue;
      }
      ASSERT_EQ(planes.size(), full.size());
      // What was read is the image's, the rest 0; raw data maps one byte to one value.
      size_t k = 0;
      while (k < planes.size() && planes[k] == full[k]) ++k;
      for (size_t rest = k; rest < planes.size(); ++rest) ASSERT_EQ(planes[rest], 0) << rest;
      if (!packBits) {
        for (size_t i = 0; i < planes.size(); ++i) ASSERT_EQ(planes[i], i < n - dataStart ? full[i] : 0) << i;
      }
    }
  }
}

TEST_F(PsdReaderTest, TheResolutionBlockWalk) {
  // Blocks: "8BIM", id, name length and the name padded to even, size, data padded to even.
  auto block = [](uint16_t id, std::vector<uint8_t> name, std::vector<uint8_t> data) {
    BigEndianBytes b;
    b.u32(0x3842494D).u16(id).u8(static_cast<uint32_t>(name.size())).raw(name);
    if (name.size() % 2 == 0) b.u8(0);
    b.u32(static_cast<uint32_t>(data.size())).raw(data);
    if (data.size() % 2) b.u8(0);
    return b.b;
  };
  BigEndianBytes resolution;
  resolution.u32(72u << 16).u16(1).u16(1).u32(144u << 16).u16(1).u16(1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t count;
    float h, v;  // -1: left as they were
  };
  const std::vector<uint8_t> other = block(1000, {'a', 'b'}, {1, 2, 3});
  const std::vector<uint8_t> res = block(1005, {}, resolution.b);
  auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) { return a.insert(a.end(), b.begin(), b.end()), a; };
  std::vector<uint8_t> longRes = resolution.b;
  longRes.insert(longRes.end(), 6, 0xEE);
  BigEndianBytes shortRes;
  shortRes.u32(10u << 16).u16(1).u16(1);
  const float k = 0.0006011963f;
  const Case cases[] = {
      {"after another block", join(other, res), static_cast<int64_t>(other.size() + res.size()), 72 * 65536 * k, 144 * 65536 * k},
      {"a longer block, then the end", block(1005, {'r'}, longRes), 40, 72 * 65536 * k, 144 * 65536 * k},
      {"a block shorter than 16 bytes", join(block(1005, {}, shortRes.b), other), 1000, 10 * 65536 * k, 0},
      {"a count that ends before the block", join(other, res), 3, -1, -1},
      {"no count", res, 0, -1, -1},
      {"a cut block", std::vector<uint8_t>(res.begin(), res.begin() + 18), 100, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("res.bin", std::string(c.bytes.begin(), c.bytes.end()));
    FILE* file = std::fopen(folder.Host("res.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    float h = -1, v = -1;
    ReadPsdResolution(file, &h, &v, c.count);
    std::fclose(file);
    EXPECT_FLOAT_EQ(h, c.h);
    EXPECT_FLOAT_EQ(v, c.v);
  }
  // The real file's resource section holds one resolution block, whose two values are stored as 1.
  FILE* file = std::fopen((std::string(QZ_SOURCE_DIR) + "/tests/render_texture/psd/convert-rgb-raw.psd").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  uint8_t header[34];
  ASSERT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
  const int64_t length = (header[30] << 24) | (header[31] << 16) | (header[32] << 8) | header[33];
  float h = 0, v = 0;
  ReadPsdResolution(file, &h, &v, length);
  std::fclose(file);
  EXPECT_FLOAT_EQ(h, k);
  EXPECT_FLOAT_EQ(v, k);
}

}  // namespace
