// Back-buffer reads taken a frame after they were started, and their packing into DIB rows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d/d3d_back_buffer_reads.h"
#include "tests/platform_d3d/d3d_test_fixture.h"

namespace {

TEST(BackBufferReadsPacking, RowsAreBgrBottomFirstWithZeroPadding) {
  for (int width : {1, 3, 4, 5, 7, 8, 13}) {
    const int height = 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> want(stride * height, 0), got(stride * height, 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        uint8_t* out = &want[y * stride + x * 3];
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
    BackBufferReads::PackDibRows(pixels.data(), width, height, got.data());
    EXPECT_EQ(got, want) << width;
  }
}

class BackBufferReadsTest : public DeviceTest {};

TEST_F(BackBufferReadsTest, EachReadIsTheFrameItStartedOnInOrder) {
  BackBufferReads reads(device, kSize, kSize);
  std::vector<uint8_t> pixels(reads.pixelsBytes());
  EXPECT_FALSE(reads.Take(pixels.data()));  // none started
  const D3DCOLOR colours[] = {D3DCOLOR_ARGB(255, 200, 10, 30), D3DCOLOR_ARGB(255, 5, 150, 250)};
  for (D3DCOLOR colour : colours) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    D3DRECT corner{0, 0, 2, 1};  // the top left: the last row of a read
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 1, 2, 3), 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(reads.Start());
  }
  EXPECT_EQ(reads.pending(), BackBufferReads::kCopies);
  EXPECT_FALSE(reads.Start());  // every copy waits
  // Drawn over after the copies started: the reads keep the frames as they were.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
  for (D3DCOLOR colour : colours) {
    ASSERT_TRUE(reads.Take(pixels.data()));
    const uint8_t* bottomLeft = &pixels[0];
    const uint8_t* topLeft = &pixels[static_cast<size_t>(kSize - 1) * kSize * 4];
    EXPECT_EQ(bottomLeft[0], (colour >> 16) & 0xFF);  // R, G, B, A
    EXPECT_EQ(bottomLeft[1], (colour >> 8) & 0xFF);
    EXPECT_EQ(bottomLeft[2], colour & 0xFF);
    EXPECT_EQ(topLeft[0], 1);
    EXPECT_EQ(topLeft[1], 2);
    EXPECT_EQ(topLeft[2], 3);
    EXPECT_EQ(topLeft[4 * 2], (colour >> 16) & 0xFF);  // the marker is two pixels wide
  }
  EXPECT_EQ(reads.pending(), 0);
}

TEST_F(BackBufferReadsTest, ABackBufferOfAnotherSizeIsNotRead) {
  BackBufferReads reads(device, kSize * 2, kSize);
  EXPECT_FALSE(reads.Start());
  EXPECT_EQ(reads.pending(), 0);
}

}  // namespace
