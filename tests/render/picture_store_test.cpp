/*
 * Checks picture records and the drawing that uses them: the memory layout, the corner arithmetic,
 * the pixels on screen, and a record's life from creation or loading through release to reuse. The
 * pixel tests make a picture, draw it inside a scene through Frame and examine the copy of the
 * back buffer that ReadBack takes. A handle is only an index into the shared store, with -1 for no
 * picture, so a copy kept after a release still points at a record and has to be refused by that
 * record's state. Expected indices count from 0, which relies on EngineFrame releasing all
 * pictures after each test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "render_fixture.h"

#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/text_font.h"
#include "tests/platform_win_files/temp_folder.h"
#include "tests/render_texture/psd_fixtures.h"

namespace {

TEST(PictureLayout, RecordFieldsInTheirOrder) {
  EXPECT_EQ(offsetof(PictureRecord, used), 0u);
  EXPECT_EQ(offsetof(PictureRecord, name), 1u);
  EXPECT_EQ(offsetof(PictureRecord, folder), 257u);
  EXPECT_EQ(offsetof(PictureRecord, file), 513u);
  EXPECT_EQ(offsetof(PictureRecord, path), 769u);
  // The texture pointer follows at its own alignment, then the seven image values.
  constexpr size_t pointer = sizeof(void*);
  // Rounds 1281, the end of the path (769 + 512), up to the pointer size: 1284 with 4-byte
  // pointers, 1288 with 8-byte ones.
  constexpr size_t texture = (1281 + pointer - 1) / pointer * pointer;
  EXPECT_EQ(offsetof(PictureRecord, texture), texture);
  EXPECT_EQ(offsetof(PictureRecord, info), texture + pointer);
  EXPECT_EQ(sizeof(ImageInfo), 28u);
  if (pointer == 4) {
    // 1284 + 4 for the pointer + 28 for the image values.
    EXPECT_EQ(sizeof(PictureRecord), 1316u);
  }
  // Index 0 is a valid record, so an unset entry has to be -1 rather than zero.
  EXPECT_EQ(g_pictureHandles[0].index, -1);
  EXPECT_EQ(g_pictureHandles[kPictureHandleCount - 1].index, -1);
  EXPECT_EQ(PictureHandle{}.index, -1);
}

TEST(PictureLayout, RotatedCornersTruncateEachCoordinate) {
  struct Case {
    float angle;
    // The order is top left, top right, bottom right, bottom left of the unrotated picture.
    int32_t corners[4][2];
  } cases[] = {
      {0, {{590, 335}, {690, 335}, {690, 385}, {590, 385}}},
      {90, {{665, 311}, {664, 410}, {615, 409}, {616, 310}}},
  };
  // Exact corners at 90 degrees would be (665, 310), (665, 410), (615, 410) and (615, 310). Each
  // listed corner is one off in a single coordinate, as happens when the offset from the centre is
  // cut toward zero: -49.99 becomes -49, and 360 - 49 is 311.
  for (const Case& c : cases) {
    int32_t out[4][2];
    ComputePictureExCorners(out, 640, 360, 100, 50, c.angle, 1, 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i][0], c.corners[i][0]) << c.angle << " corner " << i;
      EXPECT_EQ(out[i][1], c.corners[i][1]) << c.angle << " corner " << i;
    }
  }
  int32_t scaled[4][2];
  ComputePictureExCorners(scaled, 640, 360, 100, 50, 0, 2, 0.5f);
  EXPECT_EQ(scaled[0][0], 540);
  // Half the scaled height is 50 * 0.5 / 2 = 12.5. Cutting the offset gives 360 - 12 = 348, while
  // cutting the sum 347.5 would give 347.
  EXPECT_EQ(scaled[0][1], 348);
}

class PictureFrame : public EngineFrame {
 protected:
  // A picture record holding a texture of one colour made here (w x h image in a tw x th texture).
  int32_t MakePicture(int w, int h, D3DCOLOR colour, int tw = 0, int th = 0) {
    // A zero means that the texture is as large as the image.
    tw = tw ? tw : w;
    th = th ? th : h;
    int32_t index = NewPicture();
    PictureRecord* record = GetPictureRecord(index);
    EXPECT_NE(record, nullptr);
    if (!record) return -1;
    EXPECT_EQ(g_framework.device->CreateTexture(tw, th, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record->texture,
                                                nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    record->texture->LockRect(0, &locked, nullptr, 0);
    // Rows are stepped by the locked pitch, which may exceed tw * 4 bytes. The whole texture is
    // filled, including the part beyond the image.
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    record->texture->UnlockRect(0);
    // The image size is kept apart from the texture size, and it is the one that drawing has to
    // follow.
    record->info.Width = w;
    record->info.Height = h;
    return index;
  }

  template <typename Draw>
  void Frame(Draw draw, D3DCOLOR background = 0xFF000000u) {
    IDirect3DDevice9* device = g_framework.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    device->BeginScene();
    // Set anew for each frame, so that states changed by an earlier draw do not carry over.
    SetDefaultRenderStates();
    draw();
    device->EndScene();
    // Pixel and Ink look at the copied pixels only, so the copy is taken once the scene has ended.
    ReadBack();
  }
};

TEST_F(PictureFrame, DrawPictureLandsAtItsScaledPositionAtTwoWindowSizes) {
  int32_t index = MakePicture(100, 50, 0xFFFF0000u);
  PictureHandle handle{index};
  struct Case {
    int clientWidth, clientHeight;
  } cases[] = {{1280, 720}, {640, 360}};
  for (const Case& c : cases) {
    ResizeClient(c.clientWidth, c.clientHeight);
    ASSERT_EQ(width, c.clientWidth);
    CreateTextFont(1.0f);  // the scale factors follow the window
    Frame([&] { EXPECT_TRUE(DrawPicture(&handle, 200, 100)); });
    // Positions refer to a 1280 x 720 screen. In the 640 x 360 window both factors are 0.5, so the
    // picture covers x from 100 up to 150 and y from 50 up to 75, the upper limits not included.
    float sx = static_cast<float>(width) / 1280.0f, sy = static_cast<float>(height) / 720.0f;
    EXPECT_FLOAT_EQ(g_virtualScreenScale.x, sx);
    EXPECT_FLOAT_EQ(g_virtualScreenScale.y, sy);
    InkBox red = Ink({255, 0, 0}, 8);
    EXPECT_EQ(red.left, FirstPixelAt(200 * sx)) << c.clientWidth;
    EXPECT_EQ(red.top, FirstPixelAt(100 * sy)) << c.clientWidth;
    EXPECT_EQ(red.right, FirstPixelAt(300 * sx)) << c.clientWidth;
    EXPECT_EQ(red.bottom, FirstPixelAt(150 * sy)) << c.clientWidth;
  }
}

// A picture from a 3-channel PSD file: its colour where it is drawn, the background through its
// pure black texels (transparent).
TEST_F(PictureFrame, APsdPictureDrawsItsColoursAndShowsTheBackgroundThroughBlack) {
  const uint32_t side = 16;
  std::vector<std::vector<uint8_t>> channels(3, std::vector<uint8_t>(side * side, 0));
  // Only the left eight columns get a colour; the right half stays 0 in all three channels, which
  // is the black that must turn transparent.
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side / 2; ++x) {
      channels[0][y * side + x] = 40;
      channels[1][y * side + x] = 160;
      channels[2][y * side + x] = 220;
    }
  TempFolder folder;
  const std::vector<uint8_t> file = MakePsdImage(side, side, channels, true);
  folder.Write("half.psd", std::string(file.begin(), file.end()));
  PictureHandle handle{LoadPictureByPath((folder.Windows() + "\\half.psd").c_str())};
  ASSERT_NE(GetPictureRecord(handle.index)->texture, nullptr);
  // At this size both scale factors are 1, so the picture's 16 x 16 texels cover pixels 200 to 215
  // and 100 to 115.
  ResizeClient(1280, 720);
  CreateTextFont(1.0f);
  Frame([&] { EXPECT_TRUE(DrawPicture(&handle, 200, 100)); }, 0xFF0000C8u);
  // x = 203 lies in the coloured half, 212 in the black half and 190 left of the picture, where
  // the background must be untouched and no tolerance is needed.
  EXPECT_TRUE(Near(Pixel(203, 108), {40, 160, 220}, 2)) << Pixel(203, 108);
  EXPECT_TRUE(Near(Pixel(212, 108), {0, 0, 200}, 2)) << Pixel(212, 108);
  EXPECT_TRUE(Near(Pixel(190, 108), {0, 0, 200}, 0)) << Pixel(190, 108);
}

TEST_F(PictureFrame, DrawPictureExTintsRotatesAndUsesTheImageSize) {
  // A 100 x 50 image in a 128 x 64 texture: drawn at its image size, not the texture's.
  PictureHandle handle{MakePicture(100, 50, 0xFFFFFFFFu, 128, 64)};
  Frame([&] { EXPECT_TRUE(DrawPictureEx(&handle, 640, 360, 0, 1, 1, 0, 255, 0, 255)); });
  float sy = g_virtualScreenScale.y;
  InkBox green = Ink({0, 255, 0}, 8);
  // The picture is centred on its position: 640 - 50 = 590 and 640 + 50 = 690. These limits are
  // not scaled, so they need a back buffer 1280 pixels wide.
  EXPECT_EQ(green.left, 590);
  EXPECT_EQ(green.right, 690);
  EXPECT_EQ(green.top, FirstPixelAt(335 * sy));
  EXPECT_EQ(green.bottom, FirstPixelAt(385 * sy));
  Frame([&] { EXPECT_TRUE(DrawPictureEx(&handle, 640, 360, 90, 1, 1, 0, 0, 255, 255)); });
  InkBox blue = Ink({0, 0, 255}, 8);
  // Turned by 90 degrees, the image is 50 wide and 100 high. The cut corner coordinates can be one
  // pixel off, hence the tolerance.
  EXPECT_NEAR(blue.left, 615, 1);
  EXPECT_NEAR(blue.right, 665, 1);
  EXPECT_NEAR(blue.top, FirstPixelAt(310 * sy), 1);
  EXPECT_NEAR(blue.bottom, FirstPixelAt(410 * sy), 1);
  // Half alpha over black: half the colour.
  Frame([&] { EXPECT_TRUE(DrawPictureEx(&handle, 640, 360, 0, 1, 1, 255, 255, 255, 128)); });
  EXPECT_TRUE(Near(Pixel(640, 360), {128, 128, 128}, 2)) << Pixel(640, 360);
}

TEST_F(PictureFrame, HandlesOfNoneOrUnusedRecordsDrawNothing) {
  PictureHandle none;
  PictureHandle outside{5000};
  Frame([&] {
    EXPECT_FALSE(DrawPicture(nullptr, 0, 0));
    EXPECT_FALSE(DrawPicture(&none, 0, 0));
    EXPECT_FALSE(DrawPicture(&outside, 0, 0));
    EXPECT_FALSE(DrawPictureEx(&none, 0, 0, 0, 1, 1, 255, 255, 255, 255));
  });
  EXPECT_EQ(Ink({0, 0, 0}, 0).count, width * height);
  // Starting at -1 shows that the zeros below are written by GetPictureSize.
  float w = -1, h = -1;
  GetPictureSize(&none, &w, &h);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
}

TEST_F(PictureFrame, ReleaseFreesTheRecordForTheNextPicture) {
  int32_t first = MakePicture(10, 10, 0xFFFFFFFFu);
  PictureHandle handle{MakePicture(20, 20, 0xFFFFFFFFu)};
  int32_t second = handle.index;
  EXPECT_EQ(second, first + 1);
  ReleasePicture(&handle);
  EXPECT_EQ(handle.index, -1);
  EXPECT_EQ(GetPictureRecord(second)->used, 0);
  EXPECT_EQ(GetPictureRecord(second)->texture, nullptr);
  // A second handle made from the old index is not reset by the release, so drawing has to notice
  // that the record is no longer used.
  PictureHandle stale{second};
  EXPECT_FALSE(DrawPicture(&stale, 0, 0));
  EXPECT_EQ(NewPicture(), second);  // the released record is taken again, zeroed
  EXPECT_EQ(GetPictureRecord(second)->info.Width, 0u);
  EXPECT_EQ(NewPicture(), second + 1);  // then the store appends
  ReleasePicture(&handle);  // a handle of -1 does nothing
}

TEST_F(PictureFrame, FailedLoadsKeepTheirRecordAtThirtyTwoSquare) {
  // No image file can be read on this build, so every load fails the same way.
  PictureHandle handle{7};
  EXPECT_EQ(LoadPicture(&handle, "missing%d.png"), -1);
  EXPECT_EQ(handle.index, -1);
  ASSERT_EQ(GetPictureCount(), 1);
  EXPECT_EQ(GetPictureRecord(0)->used, 1);
  EXPECT_STREQ(GetPictureRecord(0)->name, "missing%d.png");  // '%' stored as it stands
  EXPECT_EQ(LoadPictureByPath("missing.bmp"), -1);
  // The load returned -1, so the handle to the record it took, number 1, has to be made by hand.
  PictureHandle taken{1};
  float w = 0, h = 0;
  GetPictureSize(&taken, &w, &h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 32.0f);
  EXPECT_EQ(g_pictureHandles[1].index, -1);  // a failed load sets no table entry
  EXPECT_EQ(LoadPictureFromFolder("Folder", "file.png"), -1);
  // The third failed load took record 2; folder and file are joined with a backslash.
  EXPECT_STREQ(GetPictureRecord(2)->path, "Folder\\file.png");
  EXPECT_EQ(LoadSparePictureByPath("missing.png"), -1);
  // A count of 1 after three failed loads elsewhere shows that spare pictures are counted
  // separately.
  EXPECT_EQ(GetSparePictureCount(), 1);
}

TEST_F(PictureFrame, TheStoreHoldsAtMost1024Pictures) {
  for (int i = 0; i < kPictureHandleCount; ++i) ASSERT_EQ(NewPicture(), i);
  EXPECT_EQ(NewPicture(), -1);
  PictureHandle handle{3};
  EXPECT_EQ(LoadPicture(&handle, "one_more.png"), -1);
  EXPECT_EQ(LoadPictureByPath("one_more.png"), -1);
  EXPECT_EQ(GetPictureCount(), kPictureHandleCount);
  // Set by hand, since NewPicture alone gives the test no table entry that the release could
  // clear.
  g_pictureHandles[1023].index = 1023;
  ReleaseAllPictures();
  EXPECT_EQ(GetPictureCount(), 0);
  EXPECT_EQ(g_pictureHandles[1023].index, -1);
  EXPECT_EQ(NewPicture(), 0);
}

}  // namespace
