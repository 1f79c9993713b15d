// The media window: files play into the mixer, the end reaches the parent as the mode notification
// on the main thread, and video frames are drawn over the view when the device presents.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "platform/audio/mciwnd.h"
#include "platform/audio/midi_synth.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "tests/platform_audio/audio_fixtures.h"
#include "tests/platform_audio/video_fixture.h"

namespace {

constexpr DWORD kStyle = 0x4000410Au;

struct Notices {
  int count = 0;
  HWND from = nullptr;
  LPARAM mode = 0;
  enum { Nothing, Replay, Destroy } reaction = Nothing;
} gNotices;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MCIWNDM_NOTIFYMODE) {
    ++gNotices.count;
    gNotices.from = (HWND)wParam;
    gNotices.mode = lParam;
    if (gNotices.reaction == Notices::Replay) MCIWndPlay((HWND)wParam);
    if (gNotices.reaction == Notices::Destroy) MCIWndDestroy((HWND)wParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void PumpMessages() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&msg);
}

class MediaWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUsePullBackend(true);
    gNotices = Notices{};
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "QzMediaParent";
    RegisterClassExA(&wc);
    parent = CreateWindowExA(0, "QzMediaParent", "media", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160, 120, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    MCIWndSetVideoDeviceSource(nullptr);
    DestroyWindow(parent);
    PumpMessages();
  }
  HWND OpenMedia(const std::string& name) {
    HWND media = MCIWndCreateA(parent, nullptr, kStyle, nullptr);
    EXPECT_NE(media, nullptr);
    MCIWndStop(media);
    MCIWndOpen(media, name.c_str(), 0);
    return media;
  }

  AudioTempFolder folder;
  HWND parent = nullptr;
};

// The end reaches the parent a quarter of a second before the last sample, while the tail plays on.
TEST_F(MediaWindowTest, AWaveFilePlaysAndNotifiesItsEnd) {
  folder.Write("tone.wav", WaveFile16(Sine(kMixRate, 100, 0.5f), 1, kMixRate));  // one second
  HWND media = OpenMedia("tone.wav");
  ASSERT_TRUE(MCIWndCanPlay(media));
  EXPECT_EQ(MCIWndGetMode(media), MCI_MODE_STOP);
  MCIWndSetVolume(media, 500);
  EXPECT_EQ(MCIWndGetVolume(media), 500);
  MCIWndPlay(media);
  EXPECT_EQ(MCIWndGetMode(media), MCI_MODE_PLAY);
  std::vector<float> out = Pull(20000);
  EXPECT_NEAR(Rms(out, 0, 0, 20000), 0.25 / std::sqrt(2.0), 0.01) << "half the volume, both sides";
  EXPECT_NEAR(Rms(out, 1, 0, 20000), 0.25 / std::sqrt(2.0), 0.01);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 0) << "not near the end yet";
  Pull(15000);  // 9100 frames left
  EXPECT_EQ(gNotices.count, 0) << "the notice comes on the main thread, from the message queue";
  PumpMessages();
  EXPECT_EQ(gNotices.count, 1);
  EXPECT_EQ(gNotices.from, media);
  EXPECT_EQ(gNotices.mode, MCI_MODE_STOP);
  EXPECT_EQ(MCIWndGetMode(media), MCI_MODE_STOP);
  out = Pull(12000);
  EXPECT_NEAR(Rms(out, 0, 0, 9000), 0.25 / std::sqrt(2.0), 0.01) << "the tail plays to the last sample";
  EXPECT_LT(Rms(out, 0, 9200), 1e-4);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 1) << "one notice for one play";
  // Playing again after the end starts from the beginning.
  MCIWndPlay(media);
  out = Pull(1000);
  EXPECT_GT(Rms(out, 0), 0.1);
  MCIWndDestroy(media);
  EXPECT_FALSE(IsWindow(media));
}

// A parent that plays the file again at each end (a looping media file): each play follows the last
// sample of the one before it, in the middle of a mixed block.
TEST_F(MediaWindowTest, ALoopingFilePlaysOnWithoutAGap) {
  const int length = kMixRate / 2;
  std::vector<float> tone = Sine(length, 100, 0.5f);
  for (int i = 0; i < length; ++i) tone[(size_t)i] *= 0.5f + 0.5f * (float)i / (float)length;  // a ramp: a skip shows
  folder.Write("loop.wav", WaveFile16(tone, 1, kMixRate));
  HWND media = OpenMedia("loop.wav");
  gNotices.reaction = Notices::Replay;
  MCIWndPlay(media);
  std::vector<float> out;
  for (int block = 0; block < 75; ++block) {  // 1.7 s in blocks that do not divide the file
    std::vector<float> part = Pull(1000);
    out.insert(out.end(), part.begin(), part.end());
    PumpMessages();
  }
  EXPECT_EQ(gNotices.count, 3) << "the ends of the first three plays";
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (std::fabs(out[2 * i] - tone[i % (size_t)length]) > 2e-4 && wrong++ == 0) first = i;
  EXPECT_EQ(wrong, 0u) << "first wrong frame " << first << " (play " << first / (size_t)length << ")";
  MCIWndDestroy(media);
}

// A parent that stops and closes the window at the end (a file played once): the tail still plays
// out, then the stream goes.
TEST_F(MediaWindowTest, TheTailPlaysOutWhenTheParentClosesAtTheEnd) {
  const int length = kMixRate / 2;
  std::vector<float> tone = Sine(length, 100, 0.5f);
  folder.Write("once.wav", WaveFile16(tone, 1, kMixRate));
  HWND media = OpenMedia("once.wav");
  gNotices.reaction = Notices::Destroy;
  MCIWndPlay(media);
  std::vector<float> out;
  for (int block = 0; block < 30; ++block) {
    std::vector<float> part = Pull(1000);
    out.insert(out.end(), part.begin(), part.end());
    PumpMessages();
  }
  EXPECT_EQ(gNotices.count, 1);
  EXPECT_FALSE(IsWindow(media));
  for (size_t i = 0; i < (size_t)length; i += 97) ASSERT_NEAR(out[2 * i], tone[i], 2e-4) << "frame " << i;
  EXPECT_LT(Rms(out, 0, (size_t)length), 1e-6) << "nothing after the last sample";
}

TEST_F(MediaWindowTest, TheNotificationMayReplayOrDestroyTheWindow) {
  folder.Write("short.wav", WaveFile16(std::vector<float>(441, 0.5f), 1, kMixRate));
  HWND media = OpenMedia("short.wav");
  gNotices.reaction = Notices::Replay;
  MCIWndPlay(media);
  Pull(600);
  PumpMessages();
  ASSERT_EQ(gNotices.count, 1);
  EXPECT_EQ(MCIWndGetMode(media), MCI_MODE_PLAY) << "replayed from inside the notification";
  std::vector<float> out = Pull(300);
  EXPECT_NEAR(out[2 * 100], 0.5f, 1e-3);
  gNotices.reaction = Notices::Destroy;
  Pull(300);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 2);
  EXPECT_FALSE(IsWindow(media)) << "destroyed from inside its own notification";
}

TEST_F(MediaWindowTest, AClosedWindowSendsNoNotification) {
  folder.Write("short.wav", WaveFile16(std::vector<float>(441, 0.5f), 1, kMixRate));
  HWND media = OpenMedia("short.wav");
  MCIWndPlay(media);
  Pull(1000);  // the end is reached and waits in the queue
  MCIWndDestroy(media);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 0);
  // A file closed in a live window drops its end the same way.
  media = OpenMedia("short.wav");
  MCIWndPlay(media);
  Pull(1000);
  MCIWndClose(media);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 0);
  MCIWndDestroy(media);
}

TEST_F(MediaWindowTest, FilesThatCannotPlayAreRefused) {
  folder.Write("junk.wav", {'R', 'I', 'F', 'F', 1, 2});
  for (const char* name : {"junk.wav", "missing.avi"}) {
    HWND media = OpenMedia(name);
    EXPECT_FALSE(MCIWndCanPlay(media)) << name;
    EXPECT_NE(MCIWndPlay(media), 0) << name;
    MCIWndDestroy(media);
  }
}

// A MIDI file played once and closed at its end: its last notes ring out to silence.
TEST_F(MediaWindowTest, AClosedMidiFileRingsOut) {
  if (FindGmSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  folder.Write("once.mid", SmallMidiFile({48, 55, 60, 64}, 480, 0));  // half a second, notes off at the end
  HWND media = OpenMedia("once.mid");
  gNotices.reaction = Notices::Destroy;
  MCIWndPlay(media);
  std::vector<float> out;
  for (int block = 0; block < 4 * kMixRate / 1000; ++block) {
    std::vector<float> part = Pull(1000);
    out.insert(out.end(), part.begin(), part.end());
    PumpMessages();
  }
  EXPECT_EQ(gNotices.count, 1);
  EXPECT_FALSE(IsWindow(media));
  const size_t end = kMixRate / 2;
  EXPECT_GT(Rms(out, 0, end + kMixRate / 20, end + kMixRate / 4), 1e-3) << "the release after the last tick sounds";
  EXPECT_LT(Rms(out, 0, out.size() / 2 - kMixRate / 2), 1e-6) << "and dies away";
}

TEST_F(MediaWindowTest, MidiPlaysOnTheSynthesizerAndEnds) {
  if (FindGmSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  folder.Write("song.mid", SmallMidiFile({60, 64}, 240, 0));  // a quarter of a second
  HWND media = OpenMedia("song.mid");
  ASSERT_TRUE(MCIWndCanPlay(media));
  MCIWndPlay(media);
  std::vector<float> out = Pull(kMixRate / 2);
  EXPECT_GT(Rms(out, 0, 500, kMixRate / 5), 0.01);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 1);
  MCIWndDestroy(media);
}

TEST_F(MediaWindowTest, AnAsxMetafilePlaysItsFirstEntry) {
  folder.Write("tone.wav", WaveFile16(std::vector<float>(2000, 0.5f), 1, kMixRate));
  std::string asx = "<ASX version=\"3.0\">\n <Entry><Ref HREF=\"tone.wav\"/></Entry>\n <Entry><Ref href=\"other.wav\"/></Entry>\n</ASX>\n";
  folder.Write("list.asx", std::vector<uint8_t>(asx.begin(), asx.end()));
  HWND media = OpenMedia("list.asx");
  ASSERT_TRUE(MCIWndCanPlay(media));
  MCIWndPlay(media);
  std::vector<float> out = Pull(1000);
  EXPECT_NEAR(out[2 * 500], 0.5f, 1e-3);
  MCIWndDestroy(media);
}

// A video without sound ends once its last frame has shown for its duration.
TEST_F(MediaWindowTest, ASilentVideoHoldsItsLastFrameForItsDuration) {
  if (!WriteColourVideo(folder.path + "/two.avi", 2, 0, 0, 255)) GTEST_SKIP() << "no MPEG-4 encoder";
  HWND media = OpenMedia("two.avi");  // frames at 0 and 0.1 s
  ASSERT_TRUE(MCIWndCanPlay(media));
  MCIWndPlay(media);
  Pull(kMixRate * 15 / 100);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 0) << "the second frame shows until 0.2 s";
  Pull(kMixRate * 4 / 100);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 0);
  Pull(kMixRate * 2 / 100);
  PumpMessages();
  EXPECT_EQ(gNotices.count, 1);
  MCIWndDestroy(media);
}

IDirect3DDevice9* g_device = nullptr;
IDirect3DDevice9* TestDevice() { return g_device; }

TEST_F(MediaWindowTest, VideoFramesAreDrawnOverTheView) {
  if (!WriteColourVideo(folder.path + "/clip.avi", 5, 255, 0, 0)) GTEST_SKIP() << "no MPEG-4 encoder";
  D3D9SetPresentPacing(false);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.hDeviceWindow = parent;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, parent, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &g_device), D3D_OK);
  MCIWndSetVideoDeviceSource(TestDevice);
  g_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);

  HWND media = OpenMedia("clip.avi");
  ASSERT_TRUE(MCIWndCanPlay(media));
  RECT natural;
  GetWindowRect(media, &natural);
  EXPECT_EQ(natural.right - natural.left, 64) << "the window takes the video's size";
  RECT client;
  GetClientRect(parent, &client);
  MoveWindow(media, 0, 0, client.right, client.bottom, TRUE);
  MCIWndPlay(media);
  Pull(kMixRate / 20);  // the first frame is due at once
  PumpMessages();       // the media window presents it
  unsigned char pixel[4] = {};
  glReadPixels(client.right / 2, client.bottom / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_GT(pixel[0], 200) << "the red frame covers the view";
  EXPECT_LT(pixel[2], 60);
  Pull(kMixRate);  // past the last frame
  PumpMessages();
  EXPECT_EQ(gNotices.count, 1) << "a video ends like any media file";
  MCIWndDestroy(media);
  EXPECT_EQ(g_device->Release(), 0u);
  g_device = nullptr;
  d3d->Release();
}

}  // namespace
