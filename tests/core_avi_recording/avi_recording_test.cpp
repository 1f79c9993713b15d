// AVI recording and screenshots through the main loop and the frame render, on the headless device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/device_framework.h"
#include "app/display_options.h"
#include "app/lib_init.h"
#include "app/main_loop.h"
#include "core/avi_recording.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/avi_test_hooks.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/gdi_test_hooks.h"
#include "platform/win/list_box.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "render/scene_light.h"
#include "tests/app/drain_messages.h"
#include "tests/log_lines.h"
#include "tests/platform_win_avi/avi_reading.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Pixels as R, G, B rows from the top.
struct Image {
  // Three bytes a pixel with no padding between rows, so rgb holds width * height * 3 bytes. That
  // lets Crop and FrameOf copy whole runs of pixels out of a row.
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Compares both sizes as well as the pixels, so images with the same byte count but another
  // shape are not equal.
  bool operator==(const Image&) const = default;
  // There is no range check: x and y must lie inside the image. In a 1280 wide image, (10, 10)
  // starts at byte (10 * 1280 + 10) * 3 = 38430. The size_t cast keeps the product out of int.
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A 24-bit BMP file read by its byte layout.
bool ReadBmp(const std::string& path, Image* image) {
  std::vector<uint8_t> b = ReadBytes(path);
  // 54 bytes are the 14-byte file header and the 40-byte info header. The size is tested first, so
  // the header reads after it stay inside the data. Offset 28 is the bit count and offset 30 the
  // compression, where 0 is plain RGB.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le16(b, 28) != 24 || Le32(b, 30) != 0) return false;
  image->width = static_cast<int>(Le32(b, 18));
  // The sign of the height gives the row order: positive means the bottom row comes first,
  // negative the top row. The sign is kept here for the row lookup, while the image gets the
  // absolute value.
  int height = static_cast<int>(Le32(b, 22));
  image->height = height < 0 ? -height : height;
  // BMP rows are padded to a multiple of four bytes. A width of 1025 needs 3075 bytes and gets
  // (24600 + 31) / 32 * 4 = 3076; a width of 1024 needs no padding and stays at 3072. Offset 10 of
  // the header says where the pixels start.
  size_t stride = ((image->width * 24 + 31) / 32) * 4, bits = Le32(b, 10);
  // A truncated file is refused before any row is read. The sizes in image are set by then, so on
  // false the caller must not use it.
  if (bits + stride * image->height > b.size()) return false;
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    // In a bottom-up file of 720 rows, row 0 of the image is row 719 of the file.
    const uint8_t* row = &b[bits + stride * (height > 0 ? image->height - 1 - y : y)];
    for (int x = 0; x < image->width; ++x) {
      uint8_t* out = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
      // The file stores blue, green, red; Image wants red, green, blue.
      out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
    }
  }
  return true;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    D3D9SetPresentPacing(false);
    // Boxes are answered in code, so no test waits for a user, and each one is kept as
    // "caption|text" for the tests to compare. The lambda holds this, which is why TearDown
    // replaces it before the fixture goes.
    SetMessageBoxAnswerer([this](HWND, const char* text, const char* caption, UINT type) {
      boxes.push_back(std::string(caption) + "|" + text);
      return MessageBoxFirstButton(type);
    });
    SetScreenSizeForTest(2560, 1440);
    SetClockSource(&fake);  // the frame render needs time to have passed since the timer started
    // If an assertion fails here, the test body is skipped but TearDown still runs, so TearDown
    // has to cope with a window that was never made.
    ASSERT_TRUE(QZ::LibInit(GetModuleHandleA(nullptr)));
    ASSERT_NE(g_framework.device, nullptr);
    // The executable folder of this run is a folder of its own.
    char pattern[] = "/tmp/qz_rec_XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern must be a writable array and
    // not a string literal.
    folder_ = mkdtemp(pattern);
    // The same folder is kept in two spellings: slashes for the host calls of the tests,
    // backslashes for the engine's own field and for comparing with GetCurrentDirectoryA.
    windowsFolder_ = folder_;
    for (char& c : windowsFolder_)
      if (c == '/') c = '\\';
    std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", windowsFolder_.c_str());
    g_engineScene.logReady = 0;
    OpenLogWindow();
    g_engineMain.fadeLevel = 1;  // no fade over the frames
    g_engineMain.fadeSpeed = 0;
    SetFadeLevel(1);
    g_engineMain.engineMode = kEngineModeMovie;
    g_engineMain.displayType = 0;
    // Counted after the library and the log window are up, so that whatever they hold belongs to
    // the baseline. The tests compare against it to show that a recording, finished or failed,
    // gives back its GDI objects.
    gdiObjects_ = GdiObjectCountForTest();
    GetCurrentDirectoryA(sizeof previousFolder_, previousFolder_);
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave a recording open. Without one the call
    // does nothing, so it is made unconditionally, while the window and the device still exist.
    QZ::AVI_RecordEnd();
    // The armed failures are process-wide; one left unused would otherwise hit the next test.
    GdiClearFailuresForTest();
    AviSetRiffLimitForTest(0);
    CloseLogWindow();
    if (g_framework.window) SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
    DrainMessages();
    SetMessageBoxAnswerer({});
    SetScreenSizeForTest(0, 0);
    // The framework and the settings are globals that outlive the fixture, so they go back to
    // their initial values for the next test's LibInit.
    g_framework = FrameworkState{};
    g_deviceSettings = DeviceSettings{};
    g_engineMain.displayType = 0;
    g_engineMain.executableFolder[0] = '\0';
    // The working folder may be the temporary folder, because a recording leaves it there. It is
    // moved back before that folder is removed.
    SetCurrentDirectoryA(previousFolder_);
    // The clock source points at the member fake, so it has to be dropped before the fixture is
    // destroyed.
    SetClockSource(nullptr);
    std::system(("rm -rf " + folder_).c_str());
  }

  // The whole line must match; a line that merely contains the text does not count.
  bool Logged(const std::string& line) {
    for (const std::string& l : LogLines())
      if (l == line) return true;
    return false;
  }

  // The whole back buffer as it is now.
  Image BackBuffer() {
    // The back buffer's pixels are copied to a surface in system memory, which can be locked for
    // reading. The copy takes its size and format from the back buffer because GetRenderTargetData
    // needs both to match.
    Image image;
    IDirect3DDevice9* device = g_framework.device;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    // GetBackBuffer added a reference. A back buffer that is still referenced would make a later
    // Reset of the device fail.
    back->Release();
    D3DLOCKED_RECT locked;
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    image.width = static_cast<int>(desc.Width);
    image.height = static_cast<int>(desc.Height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // Rows are Pitch bytes apart, which may be more than width * 4. Each pixel is four bytes,
        // blue first, and the fourth is ignored.
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        uint8_t* out = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
    copy->UnlockRect();
    copy->Release();
    return image;
  }
  // The rectangle must lie inside the source, as nothing is clamped here; callers work out the
  // limits first.
  static Image Crop(const Image& from, int left, int top, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
      out.rgb.insert(out.rgb.end(), from.At(left, top + y), from.At(left, top + y) + width * 3);
    return out;
  }
  // The device's back buffer at the given size (the window keeps its own).
  void ResizeBackBuffer(int width, int height) {
    // Also notes the new size for PaintMarkers and for the tests that compare it. If the Reset
    // fails, the assertion leaves this helper before the size is stored, so the fields keep the
    // last size that worked.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = g_framework.window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(g_framework.device->Reset(&pp), D3D_OK);
    backWidth_ = width;
    backHeight_ = height;
  }
  // A frame of one colour with a marker of another at each corner of the centred 1280 x 720 view.
  void PaintMarkers() {
    IDirect3DDevice9* device = g_framework.device;
    LONG w = backWidth_, h = backHeight_;
    // For 1920 x 1080 the view starts at (320, 180). For 1024 x 600 the result is (-128, -60),
    // which puts both view markers outside the buffer, so just the two markers at the buffer's own
    // corners show. The size comes from ResizeBackBuffer, which must have run before.
    LONG left = (w - 1280) / 2, top = (h - 720) / 2;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 20, 40, 200), 1.0f, 0);
    D3DRECT marks[] = {{left, top, left + 7, top + 5}, {left + 1273, top + 715, left + 1280, top + 720},
                       {0, 0, 3, 3}, {w - 3, h - 3, w, h}};
    // Green is 0, 60, 120 and 180, so a picture that is flipped or cut at the wrong place does not
    // match.
    for (size_t i = 0; i < 4; ++i)
      device->Clear(1, &marks[i], D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 250, 60 * i, 10), 1.0f, 0);
  }
  // A u8 literal is made of char8_t in C++20, so it needs the cast to join a std::string. The
  // result is the UTF-8 host name.
  std::string ScreenshotPath() { return folder_ + "/" + reinterpret_cast<const char*>(u8"レンダリング"); }

  // Filled by the answerer from SetUp, in the order in which the boxes came up.
  std::vector<std::string> boxes;
  std::string folder_, windowsFolder_;
  size_t gdiObjects_ = 0;
  // Zero until the first ResizeBackBuffer of the test succeeds.
  int backWidth_ = 0, backHeight_ = 0;
  char previousFolder_[512] = "";
  FakeClock fake;
};

TEST_F(Recording, ThirtyFramesPerSecondRecordsEveryFrameWithTwoStepsEach) {
  ASSERT_TRUE(QZ::AVI_RecordStart("Test", 30));
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeAviRecording);
  ASSERT_NE(g_aviRecorder, nullptr);
  EXPECT_EQ(AviRecorderWidth(g_aviRecorder), 1280);
  EXPECT_EQ(AviRecorderHeight(g_aviRecorder), 720);
  // 1280 * 720 * 3 = 2764800. A row takes 3840 bytes, already a multiple of four, so no padding is
  // added.
  EXPECT_EQ(g_aviRecorder->frameSize, 2764800);
  EXPECT_EQ(AviFramesPerSecond(), 30);
  char current[512] = "";
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_EQ(std::string(current), windowsFolder_);  // the recorder leaves the working folder there

  MainLoopClock clock = StartMainLoopClock();
  for (int frame = 0; frame < 3; ++frame) {
    fake.AdvanceSeconds(1 / 60.0);  // whatever the rendering speed, the film's pace is its own
    // The clock moves by a sixtieth of a second, yet each pass must report two steps, which fits
    // 30 recorded frames for 60 steps a second.
    EXPECT_EQ(RunActivePass(clock), 2) << frame;
  }
  EXPECT_EQ(g_aviRecorder->frameCounter, 3);
  EXPECT_TRUE(Exists(folder_ + "/avi.bmp"));
  // The recording is ended before the file is opened, so the checks below see its finished headers
  // and index. The scratch bitmap exists while recording and must be gone afterwards.
  QZ::AVI_RecordEnd();
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie);
  EXPECT_EQ(g_aviRecorder, nullptr);
  EXPECT_EQ(AviFramesPerSecond(), 0);
  EXPECT_FALSE(Exists(folder_ + "/avi.bmp"));
  EXPECT_TRUE(Logged("QZ.AVI_RecordStart() Test"));
  EXPECT_TRUE(Logged("QZ.AVI_RecordEnd()"));
  EXPECT_EQ(GdiObjectCountForTest(), gdiObjects_);
  EXPECT_TRUE(boxes.empty());

  std::string path = folder_ + "/Test.avi";
  std::vector<uint8_t> b = ReadBytes(path);
  std::vector<RiffChunk> riffs;
  ASSERT_TRUE(WalkFile(b, &riffs));
  ASSERT_EQ(riffs.size(), 1u);
  const RiffChunk* strl = riffs[0].Find("hdrl")->Find("strl");
  ASSERT_NE(strl, nullptr);
  // Offsets in the stream header: 0 the type, 4 the handler, 20 the scale, 24 the rate and 32 the
  // length. Rate over scale is 30 / 1 frames a second, and the length is the three frames recorded
  // above.
  size_t s = strl->Find("strh")->data();
  EXPECT_EQ(Four(b, s), "vids");
  EXPECT_EQ(Four(b, s + 4), "DIB ");
  EXPECT_EQ(Le32(b, s + 20), 1u);
  EXPECT_EQ(Le32(b, s + 24), 30u);
  EXPECT_EQ(Le32(b, s + 32), 3u);
  // The stream format is a bitmap info header: width at 4, height at 8, planes at 12, bits a pixel
  // at 14, compression at 16 and image size at 20.
  size_t f = strl->Find("strf")->data();
  EXPECT_EQ(Le32(b, f + 4), 1280u);
  EXPECT_EQ(Le32(b, f + 8), 720u);
  EXPECT_EQ(Le16(b, f + 12), 1u);
  EXPECT_EQ(Le16(b, f + 14), 24u);
  EXPECT_EQ(Le32(b, f + 16), 0u);  // BI_RGB
  EXPECT_EQ(Le32(b, f + 20), 2764800u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[strl->Find("strn")->data()]), "QZ Studio AVI");
  const RiffChunk* idx1 = riffs[0].Find("idx1");
  ASSERT_NE(idx1, nullptr);
  // An index entry takes 16 bytes, so three frames make 48. In an entry the flags are at 4 and the
  // chunk size at 12.
  ASSERT_EQ(idx1->size, 48u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Le32(b, idx1->data() + 16 * i + 4), 0x10u) << i;  // key frames
    EXPECT_EQ(Le32(b, idx1->data() + 16 * i + 12), 2764800u) << i;
  }

  std::string error;
  std::vector<DecodedFrame> frames = DecodeAvi(path, &error);
  ASSERT_EQ(frames.size(), 3u) << error;
  ASSERT_EQ(frames[0].width, 1280);
  ASSERT_EQ(frames[0].height, 720);
  for (auto [x, y] : {std::pair{0, 0}, {640, 360}, {1279, 0}, {0, 719}, {1279, 719}})
    EXPECT_TRUE(frames[0].Is(x, y, 128, 128, 128)) << x << "," << y;  // the player's clear colour
}

TEST_F(Recording, EveryFrameIsTheBackBufferAndASkippedOneLeavesAGap) {
  // With a back buffer of exactly the frame's size, nothing is cut off or filled, and the decoded
  // frame can be compared with the whole buffer.
  ResizeBackBuffer(1280, 720);
  ASSERT_TRUE(QZ::AVI_RecordStart("Frames", 60));
  Image expected[3];
  for (int i = 0; i < 3; ++i) {
    // Red is 10, 90 and 170, so the three frames differ and a swap would be noticed.
    g_framework.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10 + 80 * i, 100, 30), 1.0f, 0);
    D3DRECT marks[] = {{100, 50, 140, 60}, {1270, 715, 1280, 720}};  // the top left and the bottom right
    for (const D3DRECT& mark : marks)
      g_framework.device->Clear(1, &mark, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 255, 40 * i), 1.0f, 0);
    expected[i] = Crop(BackBuffer(), 0, 0, 1280, 720);
    // The frames go to the file on a thread of their own: the armed failure is the next write's, so
    // the frames before it are written first and this one before the log is read.
    if (i == 1) {
      FinishAviFrames();
      // Armed for a single write after the queue has been emptied, so it is sure to hit frame 1
      // and not frame 0.
      AviFailFrameWritesForTest(1);
    }
    AddAviFrame();
    if (i == 1) FinishAviFrames();
  }
  EXPECT_TRUE(Logged("*** ERROR *** AVIフレーム 1 書き込み失敗"));
  QZ::AVI_RecordEnd();
  std::string error;
  std::vector<DecodedFrame> frames = DecodeAvi(folder_ + "/Frames.avi", &error);
  // The empty chunk yields no picture, so two frames decode out of three chunks. They are numbers
  // 0 and 2, hence the k * 2 below.
  ASSERT_EQ(frames.size(), 2u) << error;
  for (int k = 0; k < 2; ++k) {
    const Image& want = expected[k * 2];
    Image got{frames[k].width, frames[k].height, frames[k].rgb};
    EXPECT_TRUE(got == want) << "frame " << k * 2;
  }
  std::vector<uint8_t> b = ReadBytes(folder_ + "/Frames.avi");
  std::vector<RiffChunk> riffs;
  ASSERT_TRUE(WalkFile(b, &riffs));
  std::vector<const RiffChunk*> chunks = riffs[0].Find("movi")->All("00db");
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1]->size, 0u);  // the frame that failed stays an empty chunk
}

// Frame `frame` of a recording: a background of its own, a triangle of blended corner colours that
// moves with the frame and a marker at each corner, drawn and presented.
void DrawNumberedFrame(int frame, int width, int height) {
  IDirect3DDevice9* device = g_framework.device;
  // The colours stay within a byte up to frame 22, where blue is 200 - 198 = 2. The tests draw
  // frames 0 to 7.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 7 * frame, 90, 200 - 9 * frame),
                1.0f, 0);
  device->BeginScene();
  device->SetTexture(0, nullptr);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Depth test, culling and blending are off, so the triangle is drawn whole whatever its winding
  // and whatever state was left before.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // XYZRHW positions are already in pixels, so no transform applies. The Corner struct has to keep
  // this order: position, rhw, then the diffuse colour.
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  struct Corner {
    float x, y, z, rhw;
    DWORD colour;
  };
  // In frame 7 the triangle starts at 40 + 679 = 719 and reaches 1119, still inside a frame of
  // 1280.
  float left = 40.0f + 97.0f * frame;
  Corner corners[3] = {{left, 30, 0, 1, D3DCOLOR_ARGB(255, 255, 0, 0)},
                       {left + 400, 120, 0, 1, D3DCOLOR_ARGB(255, 0, 255, 0)},
                       {left + 90, 650, 0, 1, D3DCOLOR_ARGB(255, 0, 0, 255)}};
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(Corner));
  device->EndScene();
  LONG w = width, h = height;
  D3DRECT marks[] = {{0, 0, 4, 3}, {w - 4, 0, w, 3}, {0, h - 3, 4, h}, {w - 4, h - 3, w, h}};
  // Painted after the scene, so the markers lie on top of the triangle. Their green includes the
  // frame number, so they also tell frames apart.
  for (size_t i = 0; i < 4; ++i)
    device->Clear(1, &marks[i], D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 250, 40 * i + frame, 10), 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

// The recorded frame of what the back buffer holds: its top-left 1280 x 720, black past a smaller one.
Image FrameOf(const Image& back) {
  // The frame starts out black and the rows that exist are copied over it: from 1024 x 600 that is
  // 600 rows of 3072 bytes, from 1920 x 1080 the first 1280 pixels of 720 rows. Recording cuts at
  // the top left, unlike the screenshot of display type 25, which takes the centre.
  Image frame{1280, 720, std::vector<uint8_t>(1280 * 720 * 3, 0)};
  for (int y = 0; y < std::min(back.height, 720); ++y)
    std::memcpy(&frame.rgb[static_cast<size_t>(y) * 1280 * 3], back.At(0, y), std::min(back.width, 1280) * 3);
  return frame;
}

TEST_F(Recording, EveryFrameIsRecordedInOrderFromTheFirstToTheLast) {
  // Frames of the back buffer's own size, then of a smaller and a larger one, then of its own size
  // again: each frame is the one presented just before it was added, none is lost or moved.
  struct Step {
    int width, height;
  } steps[] = {{1280, 720}, {1280, 720}, {1280, 720}, {1024, 600}, {1920, 1080},
               {1280, 720}, {1280, 720}, {1280, 720}};
  ResizeBackBuffer(1280, 720);
  ASSERT_TRUE(QZ::AVI_RecordStart("Order", 30));
  std::vector<Image> expected;
  int frame = 0;
  for (const Step& step : steps) {
    // The device is reset just when the size changes, so frames of equal size follow each other
    // directly. Frame 4 is added and then followed by a Reset without a wait, which must not lose
    // it.
    if (step.width != backWidth_ || step.height != backHeight_) ResizeBackBuffer(step.width, step.height);
    DrawNumberedFrame(frame, step.width, step.height);
    AddAviFrame();
    Image back = BackBuffer();  // read after the frame was added, as it stands
    expected.push_back(FrameOf(back));
    // Frame 2 has the recording's size and frame 3 is 1024 x 600. The scratch bitmap is compared
    // with the whole back buffer, not with the 1280 x 720 frame, so it has to follow the change of
    // size.
    if (frame == 2 || frame == 3) {
      // Once the frames added are written, the scratch bitmap holds the whole last one.
      FinishAviFrames();
      Image scratch;
      ASSERT_TRUE(ReadBmp(folder_ + "/avi.bmp", &scratch)) << frame;
      EXPECT_TRUE(scratch == back) << frame;
    }
    ++frame;
  }
  // Frames still on the device when it goes are written first.
  ReleaseRenderDevice();
  QZ::AVI_RecordEnd();
  std::string error;
  std::vector<DecodedFrame> frames = DecodeAvi(folder_ + "/Order.avi", &error);
  ASSERT_EQ(frames.size(), expected.size()) << error;
  for (size_t k = 0; k < frames.size(); ++k) {
    Image got{frames[k].width, frames[k].height, frames[k].rgb};
    EXPECT_TRUE(got == expected[k]) << "frame " << k;
  }
  // The frames differ from one another, so a frame written in another's place shows.
  for (size_t k = 1; k < expected.size(); ++k) EXPECT_FALSE(expected[k] == expected[k - 1]) << k;
}

TEST_F(Recording, AStartThatFailsLeavesNothingBehind) {
  struct Case {
    const char* what;
    // A std::string because one case needs a name of 300 characters.
    std::string name;
    int32_t rate;
    bool cancel;
    int gdi;  // a GdiCall to fail, or -1
    const char* box;
  } cases[] = {
      {"cancelled chooser", "Test", 30, true, -1, nullptr},
      {"rate 0", "Test", 0, false, -1, nullptr},
      {"rate -1", "Test", -1, false, -1, nullptr},
      {"rate 61", "Test", 61, false, -1, nullptr},
      {"name too long", std::string(300, 'n'), 30, false, -1, nullptr},
      {"no name", "", 30, false, -1, nullptr},
      {"screen context", "Test", 30, false, static_cast<int>(GdiCall::GetDC), "Error hDC"},
      {"memory context", "Test", 30, false, static_cast<int>(GdiCall::CreateCompatibleDC), "Error hMemDC"},
      {"release of the screen context", "Test", 30, false, static_cast<int>(GdiCall::ReleaseDC), "Error ReleaseDC"},
      {"DIB section", "Test", 30, false, static_cast<int>(GdiCall::CreateDIBSection), "Error CreateDIBSection"},
  };
  for (const Case& c : cases) {
    // Boxes and log are emptied for each case, so a leftover from the case before cannot satisfy
    // the checks.
    boxes.clear();
    ClearLogLines();
    // The failures are armed right before the start, so that the start is the call that meets
    // them. Where gdi is -1, no GDI call is made to fail.
    if (c.cancel) ICCompressorCancelNextForTest();
    if (c.gdi >= 0) GdiFailNextForTest(static_cast<GdiCall>(c.gdi));
    EXPECT_FALSE(QZ::AVI_RecordStart(c.name.c_str(), c.rate)) << c.what;
    EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie) << c.what;
    EXPECT_EQ(g_aviRecorder, nullptr) << c.what;
    // The same line is logged for each of these failures, whatever its cause; the boxes are what
    // tells the GDI failures apart.
    EXPECT_TRUE(Logged("Error:AVI->hMemDC == NULL")) << c.what;
    EXPECT_EQ(GdiObjectCountForTest(), gdiObjects_) << c.what;
    EXPECT_FALSE(Exists(folder_ + "/Test.avi")) << c.what;
    std::vector<std::string> wanted;
    // A case without box text must show no box at all, since the comparison below is with an empty
    // list.
    if (c.box) wanted.push_back(std::string("QZ Player 2022.0219|") + c.box);
    EXPECT_EQ(boxes, wanted) << c.what;
  }
  // An end without a recording does nothing.
  ClearLogLines();
  QZ::AVI_RecordEnd();
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie);
  EXPECT_TRUE(LogLines().empty());

  // The rates at both ends are taken; a second start while recording is refused.
  for (int32_t rate : {1, 60}) {
    // With 0 and 61 refused above, 1 and 60 mark the accepted range. The second round records
    // under the same name, so an existing Edge.avi must not stop a start.
    ASSERT_TRUE(QZ::AVI_RecordStart("Edge", rate)) << rate;
    EXPECT_FALSE(QZ::AVI_RecordStart("Other", 30));
    // The refused start asked for 30; the running recording must keep its own rate.
    EXPECT_EQ(AviFramesPerSecond(), rate);
    QZ::AVI_RecordEnd();
  }
  EXPECT_FALSE(Exists(folder_ + "/Other.avi"));
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie);
}

TEST_F(Recording, ScreenshotRequestSavesTheBackBufferAndReturnsToTheSavedMode) {
  SetAntiAlias(0);
  g_engineMain.engineMode = kEngineModeScreenshot;
  // The mode to return to has to be set along with the request, as FrameRender puts it back after
  // saving.
  g_engineMain.savedEngineMode = kEngineModeMovie;
  SetBackgroundColor(200, 100, 50);
  fake.AdvanceSeconds(1 / 60.0);
  FrameRender();
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie);
  Image saved;
  ASSERT_TRUE(ReadBmp(ScreenshotPath(), &saved));  // BMP without an extension
  Image back = BackBuffer();
  EXPECT_TRUE(saved == back);
  // Red and blue differ, so swapped channels would fail here even if both images were read the
  // same wrong way.
  EXPECT_EQ(saved.At(10, 10)[0], 200);
  EXPECT_EQ(saved.At(10, 10)[2], 50);
}

TEST_F(Recording, DisplayType25SavesTheCentredViewOrAWholeSmallerBackBuffer) {
  g_engineMain.displayType = 25;
  struct Case {
    int width, height;
  } cases[] = {{1920, 1080}, {1024, 600}, {1280, 720}};
  for (const Case& c : cases) {
    ResizeBackBuffer(c.width, c.height);
    PaintMarkers();
    // Called directly and not through FrameRender, so the back buffer still holds the painted
    // markers.
    TakeScreenshot();
    Image saved;
    ASSERT_TRUE(ReadBmp(ScreenshotPath(), &saved)) << c.width;
    Image back = BackBuffer();
    int w = std::min(c.width, 1280), h = std::min(c.height, 720);
    EXPECT_EQ(saved.width, w);
    EXPECT_EQ(saved.height, h);
    // 1920 x 1080 is cut at (320, 180). For 1024 x 600 the offsets would be negative; they are
    // held at 0 and the whole buffer is expected.
    EXPECT_TRUE(saved == Crop(back, std::max(0, (c.width - 1280) / 2), std::max(0, (c.height - 720) / 2), w, h))
        << c.width << " x " << c.height;
    // Without this, a screenshot that failed to save in the next case would be hidden by the old
    // file.
    unlink(ScreenshotPath().c_str());
  }
  // Any other display type saves the whole back buffer.
  g_engineMain.displayType = 0;
  ResizeBackBuffer(1920, 1080);
  PaintMarkers();
  TakeScreenshot();
  Image saved;
  ASSERT_TRUE(ReadBmp(ScreenshotPath(), &saved));
  EXPECT_TRUE(saved == BackBuffer());
}

TEST_F(Recording, MultisampledBackBufferIsSavedAndRecorded) {
  g_engineMain.caps.fourSampleSupport = 1;  // the software rasteriser offers none; 4x is still made
  SetAntiAlias(1);
  // The rest depends on the setting being accepted, so the test stops here if it was not.
  ASSERT_EQ(g_engineMain.antiAlias, 1);
  IDirect3DSurface9* back = nullptr;
  g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  back->Release();
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);

  g_engineMain.engineMode = kEngineModeScreenshot;
  g_engineMain.savedEngineMode = kEngineModeMovie;
  SetBackgroundColor(30, 160, 90);
  fake.AdvanceSeconds(1 / 60.0);
  FrameRender();  // drawn, presented, then saved
  Image saved;
  ASSERT_TRUE(ReadBmp(ScreenshotPath(), &saved));
  EXPECT_TRUE(saved == BackBuffer());
  EXPECT_EQ(saved.At(5, 5)[1], 160);

  ASSERT_TRUE(QZ::AVI_RecordStart("Smooth", 30));
  fake.AdvanceSeconds(1 / 60.0);
  FrameRender();
  QZ::AVI_RecordEnd();
  std::vector<DecodedFrame> frames = DecodeAvi(folder_ + "/Smooth.avi");
  // One FrameRender while recording adds one frame, without a call to AddAviFrame by the test.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].Is(640, 360, 30, 160, 90));
}

}  // namespace
