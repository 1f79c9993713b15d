// Media playback: one file at a time through the media window, the video flag from the extension,
// the volume, and the end of the file through the main window's notification handling.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "core/device_state.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"

#include "app/window_proc.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "platform/audio/mciwnd.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "sound/media.h"
#include "tests/platform_audio/audio_fixtures.h"
#include "tests/platform_audio/video_fixture.h"

namespace {

// Checks playback by advancing the sound by hand: Pull mixes a number of frames, PumpMessages then
// delivers what the windows were sent, and the tests read g_media and the mixed samples. This
// procedure hands kMediaNotifyMode to the engine's WindowProc, so the engine's own handling of an
// ended file runs without the rest of its window code. An end therefore shows after a Pull past
// the file's length followed by PumpMessages, in that order. The main window and the volume are
// globals, so the fixture puts them back.
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMediaNotifyMode) return WindowProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

// The cap of 1000 ends the loop even if dispatching keeps producing messages; the null window
// takes those of the main window and the media window alike.
void PumpMessages() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&msg);
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUsePullBackend(true);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "QzMediaMain";
    RegisterClassExA(&wc);
    g_engineMain.mainWindow = CreateWindowExA(0, "QzMediaMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                              240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_engineMain.mainWindow, nullptr);
    folder.Write("tone.wav", WaveFile16(std::vector<float>(2205, 0.5f), 1, kMixRate));  // 50 ms
  }
  // Stops the media while the main window still exists, then drops the remaining messages so that
  // the next test does not receive them. The volume outlives a test, so it goes back to 100.
  void TearDown() override {
    Media::Stop();
    SetMediaVolume(100);
    DestroyWindow(g_engineMain.mainWindow);
    g_engineMain.mainWindow = nullptr;
    PumpMessages();
  }
  AudioTempFolder folder;
};

TEST_F(MediaTest, PlayingTheSameFileDoesNotRestartIt) {
  g_engineScene.timing.resetRequest = 0;
  ASSERT_TRUE(Media::Play("tone.wav", 0));
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1) << "starting media restarts the frame timing";
  HWND window = g_media.window;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(g_media.playing, 1);
  // 1000 frames here and 500 below stay inside the 2205 of the tone, so the file is still running
  // at both repeat calls.
  Pull(1000);
  EXPECT_TRUE(Media::Play("tone.wav", 0));
  EXPECT_TRUE(Media::Play("TONE.WAV", 0)) << "the same file by another spelling";
  EXPECT_EQ(g_media.window, window);
  std::vector<float> out = Pull(500);
  EXPECT_NEAR(out[0], 0.5f, 1e-3) << "it goes on where it was";
}

TEST_F(MediaTest, AOneShotFileClosesAtItsEnd) {
  ASSERT_TRUE(Media::Play("tone.wav", 0));
  // 3000 frames pass the end at 2205; the window closes when the pump delivers the notification.
  Pull(3000);
  PumpMessages();
  EXPECT_EQ(g_media.window, nullptr);
  EXPECT_EQ(g_media.playing, 0);
  EXPECT_EQ(g_media.fileName[0], '\0');
  EXPECT_FALSE(Media::IsVideoPlaying());
}

TEST_F(MediaTest, ALoopingFilePlaysAgain) {
  ASSERT_TRUE(Media::Play("tone.wav", 1));
  HWND window = g_media.window;
  for (int pass = 0; pass < 3; ++pass) {
    // 2500 frames run past the end at 2205, and the pump lets the engine start the file again.
    // Without the restart the next 100 frames would be silent.
    Pull(2500);
    PumpMessages();
    ASSERT_EQ(g_media.window, window) << pass;
    EXPECT_EQ(MCIWndGetMode(window), MCI_MODE_PLAY) << pass;
    std::vector<float> out = Pull(100);
    // The samples are interleaved stereo: index 2 * 50 is the first channel of frame 50.
    EXPECT_NEAR(out[2 * 50], 0.5f, 1e-3) << "from the start again, pass " << pass;
  }
}

TEST_F(MediaTest, TheVideoFlagFollowsTheExtensionExactly) {
  // The flag comes from the name; the content (here a WAVE file) is whatever the window can play.
  folder.Write("clip.AVI", WaveFile16(std::vector<float>(44100, 0.1f), 1, kMixRate));
  folder.Write("clip2.avi", WaveFile16(std::vector<float>(44100, 0.1f), 1, kMixRate));
  struct Case {
    const char* file;
    bool video;
  } cases[] = {{"clip.AVI", true}, {"clip2.avi", false}, {"tone.wav", false}};
  // The plays follow one another without a Stop, so the flag must also fall when clip2.avi
  // replaces clip.AVI.
  for (const Case& c : cases) {
    ASSERT_TRUE(Media::Play(c.file, 0)) << c.file;
    EXPECT_EQ(Media::IsVideoPlaying(), c.video) << c.file;
    if (c.video) {
      RECT rect;
      GetWindowRect(g_media.window, &rect);
      EXPECT_EQ(rect.right - rect.left, GetWindowWidth());
      EXPECT_EQ(rect.bottom - rect.top, GetWindowHeight());
    }
  }
  Media::Stop();
  EXPECT_FALSE(Media::IsVideoPlaying());
}

TEST_F(MediaTest, VolumeIsTenfoldInTheWindow) {
  SetMediaVolume(50);
  ASSERT_TRUE(Media::Play("tone.wav", 0));
  // The window counts volume up to 1000, so 50 becomes 500, and the 0.5 tone is heard at half,
  // 0.25.
  EXPECT_EQ(MCIWndGetVolume(g_media.window), 500);
  EXPECT_NEAR(Pull(100)[0], 0.25f, 1e-3);
}

TEST_F(MediaTest, AFileThatCannotPlayLeavesNoWindow) {
  folder.Write("broken.wav", {'R', 'I', 'F', 'F'});
  ASSERT_TRUE(Media::Play("tone.wav", 0));
  // The failing play takes the running tone.wav down as well: no window is left of either.
  EXPECT_FALSE(Media::Play("broken.wav", 0));
  EXPECT_EQ(g_media.window, nullptr);
  EXPECT_EQ(g_media.playing, 0);
  EXPECT_FALSE(Media::Play("missing.mid", 1));
  EXPECT_TRUE(Media::Play("tone.wav", 0)) << "the failed name was cleared";
}

TEST_F(MediaTest, AVideoIsDrawnOverTheViewAndEndsLikeAnyFile) {
  if (!WriteColourVideo(folder.path + "/movie.AVI", 5, 0, 255, 0)) GTEST_SKIP() << "no MPEG-4 encoder";
  D3D9SetPresentPacing(false);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = g_engineMain.mainWindow;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, g_engineMain.mainWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  g_framework.device = device;
  // Blue is presented first, so green at the centre has to come from the video.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);

  ASSERT_TRUE(Media::Play("movie.AVI", 0));
  EXPECT_TRUE(Media::IsVideoPlaying()) << "the engine stops drawing";
  Pull(kMixRate / 20);
  PumpMessages();  // the media window presents the first frame itself
  RECT client;
  GetClientRect(g_engineMain.mainWindow, &client);
  unsigned char pixel[4] = {};
  glReadPixels(client.right / 2, client.bottom / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_LT(pixel[0], 60);
  EXPECT_GT(pixel[1], 200) << "the green frame covers the view";
  EXPECT_LT(pixel[2], 60);
  Pull(kMixRate);
  PumpMessages();
  EXPECT_EQ(g_media.window, nullptr) << "a one-shot video closes at its end";
  EXPECT_FALSE(Media::IsVideoPlaying());
  // The engine's pointer is cleared before the release; a count of 0 shows that the closed media
  // window kept no reference to the device.
  g_framework.device = nullptr;
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
}

}  // namespace
