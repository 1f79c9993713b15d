// The non-client model: window rectangle = client + menu strip + notional frame; the SDL window is
// the client plus the strip; the window procedure's height rule keeps a 1280 x 720 client; size
// messages only for real client changes; metrics and the reported OS version.
#include <SDL.h>

#include "platform/win/menu.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window_chrome.h"
#include "platform/win/window_native.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

// Checks the sizes a window reports against one fixed model: a framed window is 2 wider and 11
// taller than its client, and a menu adds 20 rows more. A test makes a window through the fixture,
// changes its size, menu, style or show state, then compares the window, client and SDL sizes and
// the recorded messages. A hook in gHook must be installed before the message it answers, and
// gSeen is emptied just before the step under test. The reported OS version feeds the height rule,
// so it must be set before a window is sized.
class GeometryTest : public WindowTest {};

// The height correction the engine derives from the reported OS version.
int HeightCorrection() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return 0;
  int code = 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // Codes grow with the version: 6.0 is 6, 6.1 is 7, and 6.2 or a higher minor is 8. The major
    // number is only tested for being at least 6, so 10.0 falls to its minor 0 and gets code 6.
    if (info.dwMajorVersion >= 6) code = info.dwMinorVersion >= 2 ? 8 : info.dwMinorVersion == 1 ? 7 : 6;
    else if (info.dwMajorVersion == 5) code = info.dwMinorVersion >= 1 ? 5 : 4;
    else code = 3;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    code = 2;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32s) {
    code = 1;
  }
  // Codes below 5 take in NT 5.0, the Windows 9x platform, Win32s and an unknown platform left at
  // 0, and lose 8 rows; code 6 falls through to 0.
  if (code < 5) return -8;
  if (code == 5 || code == 7) return 1;
  if (code == 8) return 2;
  return 0;
}

// The main window's size handling: the height follows the width.
void InstallHeightRule() {
  // The rule runs inside WM_SIZE and itself calls MoveWindow, which may send another WM_SIZE. It
  // settles because the width is left alone: the second pass works out the same height, and a move
  // to the same size sends no size message.
  gHook = [](HWND window, UINT message, WPARAM wParam, LPARAM, bool*) -> LRESULT {
    if (message != WM_SIZE) return 0;
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    // For version 6.2 and a width of 1282: 1288 * 0.5625 + 25 is 749.5, cut to 749, plus 2 gives
    // 751, which leaves 720 rows under the 31 of frame, caption and menu.
    int height = (int)((width + 6) * 0.5625 + 25) + HeightCorrection();
    MoveWindow(window, rect.left, rect.top, width, height, TRUE);
    return 0;
  };
}

// Despite the name, the bar holds one title and its popup one command. The popup's handle travels
// in the id argument, as MF_POPUP asks, and the popup then belongs to the bar.
HMENU TwoItemMenu() {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 1, "One");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)popup, "File");
  return bar;
}

TEST_F(GeometryTest, AdjustWindowRectAddsFrameCaptionAndMenu) {
  RECT rect{0, 0, 1280, 720};
  ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE));
  EXPECT_EQ(rect.right - rect.left, 1282);
  EXPECT_EQ(rect.bottom - rect.top, 751);
  RECT plain{0, 0, 100, 100};
  AdjustWindowRect(&plain, WS_POPUP, FALSE);
  EXPECT_EQ(plain.right - plain.left, 100) << "a popup has no frame";
  EXPECT_EQ(plain.bottom - plain.top, 100);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 20);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYMENU), 31);
}

TEST_F(GeometryTest, HeightRuleKeepsA1280By720ClientOnTheReportedVersion) {
  InstallHeightRule();
  RECT rect{0, 0, 1280, 720};
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE);
  // The window has no menu yet, so its 751 rows would leave a client of 740; attaching the menu
  // takes 20 more and brings the 720.
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.right - rect.left, rect.bottom - rect.top);
  ASSERT_TRUE(window);
  ASSERT_TRUE(SetMenu(window, TwoItemMenu()));  // attached after creation, as the player does
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 720);
  int width = 0, height = 0;
  SDL_GetWindowSize(NativeSdlWindow(window), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720 + MenuStripHeight(window)) << "the SDL window is the client plus the strip";
  EXPECT_EQ(MenuStripHeight(window), 20);
}

TEST_F(GeometryTest, HeightRuleTableForSeveralVersions) {
  struct Case {
    DWORD platform, major, minor;
    int width;
    int windowHeight;
  };
  // (w + 6) * 0.5625 + 25, truncated, then the version's correction.
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, 6, 1, 1286, 752},  // 751.75 -> 751, +1
      {VER_PLATFORM_WIN32_NT, 6, 0, 1286, 751},  // +0
      {VER_PLATFORM_WIN32_NT, 6, 2, 1282, 751},  // 749.5 -> 749, +2
      {VER_PLATFORM_WIN32_NT, 10, 0, 1282, 749}, // 10.0 goes by its minor: code 6
      {VER_PLATFORM_WIN32_NT, 5, 1, 1282, 750},  // +1
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1282, 741},  // -8
      {VER_PLATFORM_WIN32_NT, 5, 0, 1024, 596},  // 604.375 -> 604, -8
  };
  // Each round sets the version first, because both the expected value and the hook read it
  // afresh. The window is asked for at 500 rows, so a height equal to the expected one can only
  // come from the rule.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SetOsVersionForTest(c.platform, c.major, c.minor);
    int expected = (int)((c.width + 6) * 0.5625 + 25) + HeightCorrection();
    EXPECT_EQ(expected, c.windowHeight);
    InstallHeightRule();
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.width, 500, TwoItemMenu());
    ASSERT_TRUE(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, c.width);
    EXPECT_EQ(rect.bottom - rect.top, expected);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, expected - 31);
    DestroyWindow(window);
  }
}

TEST_F(GeometryTest, SizeMessagesOnlyForRealClientChanges) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300);
  Pump();
  gSeen.clear();
  RECT rect;
  GetWindowRect(window, &rect);
  MoveWindow(window, rect.left, rect.top, 400, 300, TRUE);
  EXPECT_TRUE(Seen(WM_SIZE).empty()) << "same size";
  MoveWindow(window, rect.left + 5, rect.top, 400, 300, TRUE);
  EXPECT_TRUE(Seen(WM_SIZE).empty()) << "a move is not a size";
  EXPECT_EQ(Seen(WM_MOVE).size(), 1u);
  // Ten columns more change the client from 398 to 408; the height stays 300 - 11 = 289. With no
  // menu the SDL window has this same size.
  MoveWindow(window, rect.left + 5, rect.top, 410, 300, TRUE);
  auto sizes = Seen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(408, 289));
  int width = 0, height = 0;
  SDL_GetWindowSize(NativeSdlWindow(window), &width, &height);
  EXPECT_EQ(width, 408);
  EXPECT_EQ(height, 289);
}

TEST_F(GeometryTest, SetMenuTakesTheStripFromTheClient) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300);
  Pump();
  gSeen.clear();
  HMENU menu = TwoItemMenu();
  ASSERT_TRUE(SetMenu(window, menu));
  EXPECT_EQ(GetMenu(window), menu);
  auto sizes = Seen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(398, 269));
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.bottom - rect.top, 300) << "the window rectangle stays";
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, rect.left + 1);
  EXPECT_EQ(origin.y, rect.top + 1 + 9 + 20);
  DestroyWindow(window);
  EXPECT_FALSE(IsMenu(menu)) << "a window takes its menu with it";
}

TEST_F(GeometryTest, WindowTextRoundTripsAndCuts) {
  HWND window = MakeWindow();
  const char* title = " Game";
  ASSERT_TRUE(SetWindowTextA(window, title));
  char buffer[16];
  EXPECT_EQ(GetWindowTextA(window, buffer, sizeof(buffer)), 5);
  EXPECT_STREQ(buffer, " Game");
  // A buffer of 3 holds two characters and the terminator; the return value counts only the
  // characters copied.
  EXPECT_EQ(GetWindowTextA(window, buffer, 3), 2);
  EXPECT_STREQ(buffer, " G");
  EXPECT_EQ(GetWindowTextLengthA(window), 5);
}

TEST_F(GeometryTest, StyleAndUserDataThroughWindowLongs) {
  HWND window = MakeWindow();
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, (DWORD)WS_OVERLAPPEDWINDOW);
  EXPECT_NE((DWORD)GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0u);
  int payload = 5;
  // The pointer-sized call is needed here, since GWLP_USERDATA must hold a whole pointer where
  // LONG has only 32 bits.
  SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)&payload);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), (LONG_PTR)&payload);
  // Dropping the frame bits makes the client grow to the whole window by the next query, with no
  // resize call in between.
  SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE), (DWORD)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
  RECT rect, client;
  GetWindowRect(window, &rect);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, rect.right - rect.left) << "a popup's client is the whole window";
  EXPECT_EQ(client.bottom, rect.bottom - rect.top);
}

TEST_F(GeometryTest, ScreenMetricsAndReportedVersion) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "a notional desktop without a display";
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  SetScreenSizeForTest(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 768 - GetSystemMetrics(SM_CYCAPTION));

  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.dwBuildNumber, 9200u);
  OSVERSIONINFOA wrong{};
  wrong.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&wrong));
}

TEST_F(GeometryTest, MaximiseAndRestoreGoBackToTheRectangle) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300);
  RECT before;
  GetWindowRect(window, &before);
  Pump();
  gSeen.clear();
  ShowWindow(window, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(window));
  auto sizes = Seen(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // Showing may send more than one size message, so only the last one has to carry the final
  // state.
  EXPECT_EQ(sizes.back().wParam, (WPARAM)SIZE_MAXIMIZED);
  gSeen.clear();
  ShowWindow(window, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(window));
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  sizes = Seen(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, (WPARAM)SIZE_RESTORED);
}

}  // namespace
