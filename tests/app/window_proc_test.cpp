/*
 * Feeds hand-made messages to the main window procedure and checks what they leave in the shared
 * records g_engineMain, g_framework and g_engineScene. The first tests call WindowProc with a null
 * window, because they look only at mouse, key, pause and timing fields. The fixture tests create
 * a real window whose procedure counts WM_CLOSE and then hands every message to
 * MainWindowClassProc. The records outlive a test, so fields that need a known start are set just
 * before they are used.
 */
#include <gtest/gtest.h>

#include "drain_messages.h"

#include <string>
#include <vector>

#include "app/device_framework.h"
#include "app/player.h"
#include "app/window_proc.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "platform/win/keys.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

// The result is cut to a whole number, not rounded: width 1286 on os 6 gives 1292 x 0.5625 + 25 =
// 751.75, hence 751. Layout 1 changes both the ratio and the added height.
TEST(WindowProc, HeightFollowsWidthByOsVersion) {
  struct Case {
    int32_t width, layout, os, height;
  } cases[] = {
      {1286, 0, 7, 752}, {1286, 0, 6, 751}, {1286, 0, 8, 753}, {1286, 0, 5, 752}, {1286, 0, 4, 743},
      {1286, 0, 1, 743}, {1286, 1, 6, 1013},  // (1286 + 6) x 0.75 + 44
      {640, 0, 6, 388},                       // (646 x 0.5625 + 25) = 388.375
  };
  for (const Case& c : cases)
    EXPECT_EQ(SizedWindowHeight(c.width, c.layout, c.os), c.height) << c.width << " os " << c.os;
}

// Values up to 10000 pass unchanged and larger ones have 65536 subtracted. So -3 arrives as 65533
// and comes back as -3, while 10001 becomes -55535.
TEST(WindowProc, MouseWordsAboveTenThousandAreNegative) {
  struct Case {
    WORD word;
    int32_t value;
  } cases[] = {{5, 5}, {static_cast<WORD>(-3), -3}, {10000, 10000}, {10001, -55535}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(MouseWordToCoordinate(c.word), c.value) << c.word;

  WindowProc(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(5, static_cast<WORD>(-3)));
  EXPECT_EQ(g_engineMain.mouse.leftDown, 1);
  EXPECT_EQ(g_engineMain.mouse.leftDownX, 5);
  EXPECT_EQ(g_engineMain.mouse.leftDownY, -3);
  WindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(7, 9));
  EXPECT_EQ(g_engineMain.mouse.leftDown, 0);
  EXPECT_EQ(g_engineMain.mouse.leftUpX, 7);
  EXPECT_EQ(g_engineMain.mouse.leftUpY, 9);
  WindowProc(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
  EXPECT_EQ(g_engineMain.mouse.x, 100);
  EXPECT_EQ(g_engineMain.mouse.y, 200);
}

// The edge value runs 1 for a new press, 2 while held, 3 on release and 0 at rest. Messages set 1
// and 3, and KeyEdgeStep moves 1 to 2 and 3 to 0, leaving 2 alone.
TEST(WindowProc, KeyEdgesThroughAutoRepeatAndRelease) {
  const WPARAM key = 'Z';
  g_engineMain.keyEdge[key] = 0;
  WindowProc(nullptr, WM_KEYDOWN, key, 1);
  EXPECT_EQ(g_engineMain.keyDown[key], 1);
  EXPECT_EQ(g_engineMain.keyEdge[key], 1);
  KeyEdgeStep();
  // Bit 30 of lParam says the key was already down, which marks this message as a repeat.
  WindowProc(nullptr, WM_KEYDOWN, key, 0x40000001);  // auto-repeat does not restart the press
  EXPECT_EQ(g_engineMain.keyEdge[key], 2);
  KeyEdgeStep();
  EXPECT_EQ(g_engineMain.keyEdge[key], 2);
  WindowProc(nullptr, WM_KEYUP, key, 0xC0000001);
  EXPECT_EQ(g_engineMain.keyDown[key], 0);
  EXPECT_EQ(g_engineMain.keyEdge[key], 3);
  KeyEdgeStep();
  EXPECT_EQ(g_engineMain.keyEdge[key], 0);

  // Pressed and released between two passes: the first step sees only the release.
  WindowProc(nullptr, WM_KEYDOWN, key, 1);
  WindowProc(nullptr, WM_KEYUP, key, 0xC0000001);
  EXPECT_EQ(g_engineMain.keyEdge[key], 3);

  // Codes outside the tables are ignored.
  WindowProc(nullptr, WM_KEYDOWN, 300, 1);
  WindowProc(nullptr, WM_KEYUP, 0x10000, 1);
}

TEST(WindowProc, LoopPausesWhileAMenuIsOpen) {
  g_framework.pauseCount = 0;
  g_framework.active = 1;
  g_framework.frameMoving = 0;
  WindowProc(nullptr, WM_ENTERMENULOOP, 0, 0);
  EXPECT_FALSE(IsAppActive());
  WindowProc(nullptr, WM_EXITMENULOOP, 0, 0);
  EXPECT_TRUE(IsAppActive());
  g_engineScene.timing.resetRequest = 0;
  WindowProc(nullptr, WM_ACTIVATE, 1, 0);
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1);
  EXPECT_EQ(WindowProc(nullptr, WM_POWERBROADCAST, 0, 0), 1);
  EXPECT_EQ(WindowProc(nullptr, WM_POWERBROADCAST, 7, 0), 1);
}

// A main window whose messages are recorded; closing goes through the real procedure.
class MainWindowTest : public ::testing::Test {
 protected:
  // Counts before forwarding, because the real procedure may destroy the window while it handles
  // the close.
  static LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) ++closes;
    return MainWindowClassProc(window, message, wParam, lParam);
  }

  void SetUp() override {
    closes = 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Recording;
    wc.lpszClassName = "PlayerTestWindow";
    RegisterClassExA(&wc);
    window_ = CreateWindowExA(0, "PlayerTestWindow", kPlayerTitle, WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_engineMain.mainWindow = window_;
  }

  void TearDown() override {
    // The answerers capture locals of the test body by reference, and those are gone by now, so
    // the answerer must be removed before another box can open.
    SetMessageBoxAnswerer({});
    // Tests that close the window have already destroyed it.
    if (IsWindow(window_)) DestroyWindow(window_);
    g_engineMain.mainWindow = nullptr;
    // Drop the quit message a close posts, so later tests start with an empty queue.
    DrainMessages();
  }

  // Static because the window callback has no fixture object; SetUp sets it back to zero for each
  // test.
  static int closes;
  HWND window_ = nullptr;
};
int MainWindowTest::closes = 0;

TEST_F(MainWindowTest, EscapeClosesOnKeyUpOnly) {
  SendMessageA(window_, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(IsWindow(window_));
  SendMessageA(window_, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindow(window_));
  MSG msg;
  bool quit = false;
  // PeekMessageA does not wait, and the limit of 1000 ends the loop even if messages keep coming.
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) quit = msg.wParam == 0;
    else DispatchMessageA(&msg);
  }
  EXPECT_TRUE(quit);
}

TEST_F(MainWindowTest, QuitQuestionAnsweredNoKeepsRunning) {
  std::vector<std::string> asked;
  // Captured by reference, so changing it later changes the reply to the second question.
  int answer = IDNO;
  SetMessageBoxAnswerer([&](HWND, const char* text, const char* caption, UINT type) {
    asked.push_back(std::string(caption) + "|" + text);
    // The low four bits of the type hold the button set; icon and other flags lie above them.
    EXPECT_EQ(type & 0xF, static_cast<UINT>(MB_YESNO));
    return answer;
  });
  g_engineScene.timing.resetRequest = 0;
  SendMessageA(window_, WM_COMMAND, kCommandQuit, 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::string(kPlayerTitle) + "|" + "終了しても、よろしいですか？");
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(IsWindow(window_));
  // The timing reset is requested even though the player goes on running.
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1);

  answer = IDYES;
  SendMessageA(window_, WM_COMMAND, kCommandQuit, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(MainWindowTest, AlertBoxKeepsTheFixedCaption) {
  // Gives the window another title first, so a caption taken from the window would be noticed.
  SetWindowTextA(window_, " Game");
  std::string caption;
  SetMessageBoxAnswerer([&](HWND, const char*, const char* c, UINT) {
    caption = c;
    return IDOK;
  });
  g_engineScene.timing.resetRequest = 0;
  AlertBox("x");
  EXPECT_EQ(caption, "QZ Player 2022.0219");
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1);
}

}  // namespace
