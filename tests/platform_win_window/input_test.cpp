// SDL input -> window messages: virtual keys and scan codes, auto-repeat, system keys, the pointer's
// Win32 packing and capture, the wheel, the desktop's close and the window state changes.
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/window_native.h"
#include "platform/win/window_test_hooks.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

// Feeds keyboard, pointer, wheel, close and minimise events in at the SDL end and checks the
// window messages that come out. Set-up makes one window, pumps away its creation messages and
// empties gSeen, so a test starts from a clear record. Events are pushed or injected first, Pump()
// carries them to the window procedure, and Seen(), Order() or KeyMessages() then pick out the
// messages to compare. Tests that send several rounds clear gSeen between them, or the counts
// would add up. Some tests destroy or replace the window, so it has to be checked before further
// use there.
class InputTest : public WindowTest {
 protected:
  HWND window = nullptr;
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(NativeSdlWindow(window)) << "the offscreen driver gives every top-level window an SDL window";
    Pump();
    gSeen.clear();
  }
  void PushKey(SDL_Scancode scancode, SDL_Keycode keycode, bool down, bool repeat = false, Uint16 mod = 0) {
    SDL_Event event;
    // Fields not set below must read as zero, and the window id is what ties the event to this
    // test's window.
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(NativeSdlWindow(window));
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }
  std::vector<SeenMessage> KeyMessages() const {
    std::vector<SeenMessage> result;
    // WM_CHAR (0x102) lies between WM_KEYDOWN (0x100) and WM_SYSKEYUP (0x105), so a range test
    // alone would let typed characters in and upset the counts the tests compare.
    for (const SeenMessage& m : gSeen)
      if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR && m.message != WM_SYSCHAR)
        result.push_back(m);
    return result;
  }
};

// One SDL key and the message fields expected from it. For letters the virtual key follows the
// typed symbol while the scan code follows the key's place, so the Q key typing 'a' gives 'A' with
// 0x10. The extended flag parts keys that share a scan code, such as the two Enter keys at 0x1C
// and the two Ctrl keys at 0x1D.
struct KeyCase {
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  int virtualKey;
  int scanCode;
  bool extended;
};

TEST_F(InputTest, SdlKeysBecomeVirtualKeysWithScanCodes) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A', 0x1E, false},          {SDL_SCANCODE_Z, SDLK_z, 'Z', 0x2C, false},
      {SDL_SCANCODE_Q, SDLK_a, 'A', 0x10, false},          // a layout that types 'a' on the Q key
      {SDL_SCANCODE_1, SDLK_1, '1', 0x02, false},          {SDL_SCANCODE_0, SDLK_0, '0', 0x0B, false},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE, 0x01, false},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN, 0x1C, false},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN, 0x1C, true},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE, 0x39, false},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x4B, true},  {SDL_SCANCODE_UP, SDLK_UP, VK_UP, 0x48, true},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, VK_RIGHT, 0x4D, true}, {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN, 0x50, true},
      {SDL_SCANCODE_F1, SDLK_F1, VK_F1, 0x3B, false},      {SDL_SCANCODE_F12, SDLK_F12, VK_F12, 0x58, false},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, 0x2A, false},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, VK_SHIFT, 0x36, false},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, VK_CONTROL, 0x1D, false},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, 0x1D, true},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, VK_NUMPAD0, 0x52, false},
      {SDL_SCANCODE_KP_9, SDLK_KP_9, VK_NUMPAD9, 0x49, false},
      {SDL_SCANCODE_MINUS, SDLK_MINUS, VK_OEM_MINUS, 0x0C, false},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE, 0x53, true},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, VK_NEXT, 0x51, true},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK, 0x0E, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    gSeen.clear();
    PushKey(c.scancode, c.keycode, true);
    PushKey(c.scancode, c.keycode, false);
    Pump();
    auto keys = KeyMessages();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(keys[1].message, (UINT)WM_KEYUP);
    for (const SeenMessage& m : keys) {
      EXPECT_EQ(m.wParam, (WPARAM)c.virtualKey);
      EXPECT_LT(m.wParam, 256u);
      // The layout of lParam: repeat count in bits 0-15, scan code in bits 16-23, extended flag in
      // bit 24.
      EXPECT_EQ((m.lParam >> 16) & 0xFF, c.scanCode);
      EXPECT_EQ(((m.lParam >> 24) & 1) != 0, c.extended);
      EXPECT_EQ(m.lParam & 0xFFFF, 1) << "repeat count";
    }
    EXPECT_EQ(GetKeyState(c.virtualKey) & 0x8000, 0) << "released";
  }
}

TEST_F(InputTest, AutoRepeatResendsKeyDownWithThePreviousStateBit) {
  PushKey(SDL_SCANCODE_X, SDLK_x, true);
  PushKey(SDL_SCANCODE_X, SDLK_x, true, true);
  PushKey(SDL_SCANCODE_X, SDLK_x, true, true);
  PushKey(SDL_SCANCODE_X, SDLK_x, false);
  Pump();
  auto keys = KeyMessages();
  ASSERT_EQ(keys.size(), 4u);
  const UINT messages[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP};
  // Bit 30 says the key was down before and bit 31 that it is being released: a first press has
  // neither, a repeat has bit 30, a release has both (3 << 30 is 0xC0000000).
  const LPARAM stateBits[] = {0, 1 << 30, 1 << 30, (LPARAM)(3u << 30)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i].message, messages[i]) << i;
    EXPECT_EQ(keys[i].wParam, (WPARAM)'X');
    // Narrowing to DWORD first drops the upper half of a 64-bit lParam, so a sign-extended release
    // still equals 0xC0000000.
    EXPECT_EQ((LPARAM)((DWORD)keys[i].lParam & 0xC0000000u), stateBits[i]) << i;
  }
}

TEST_F(InputTest, AltCombinationsAndF10AreSystemKeys) {
  struct Step {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool down;
    Uint16 mod;
    UINT message;
    int virtualKey;
    bool altBit;
  };
  // Alt's own release arrives with an empty modifier state and still has to be a system key with
  // the Alt bit. F10 is a system key without that bit. The closing X without Alt shows that the
  // system state does not linger.
  const Step steps[] = {
      {SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LALT, WM_SYSKEYDOWN, VK_MENU, true},
      {SDL_SCANCODE_X, SDLK_x, true, KMOD_LALT, WM_SYSKEYDOWN, 'X', true},
      {SDL_SCANCODE_X, SDLK_x, false, KMOD_LALT, WM_SYSKEYUP, 'X', true},
      {SDL_SCANCODE_LALT, SDLK_LALT, false, 0, WM_SYSKEYUP, VK_MENU, true},
      {SDL_SCANCODE_F10, SDLK_F10, true, 0, WM_SYSKEYDOWN, VK_F10, false},
      {SDL_SCANCODE_F10, SDLK_F10, false, 0, WM_SYSKEYUP, VK_F10, false},
      {SDL_SCANCODE_X, SDLK_x, true, 0, WM_KEYDOWN, 'X', false},
      {SDL_SCANCODE_X, SDLK_x, false, 0, WM_KEYUP, 'X', false},
  };
  for (const Step& s : steps) PushKey(s.scancode, s.keycode, s.down, false, s.mod);
  Pump();
  auto keys = KeyMessages();
  ASSERT_EQ(keys.size(), std::size(steps));
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i].message, steps[i].message);
    EXPECT_EQ(keys[i].wParam, (WPARAM)steps[i].virtualKey);
    EXPECT_EQ(((keys[i].lParam >> 29) & 1) != 0, steps[i].altBit);
  }
}

TEST_F(InputTest, PointerMessagesUseWin32Packing) {
  struct Case {
    int x, y;
    WORD lowWord, highWord;
  };
  // Words are two's complement 16-bit values: a reader sees 65533 for -3.
  const Case cases[] = {{5, 7, 5, 7}, {0, 0, 0, 0}, {10000, 10001, 10000, 10001}, {-3, -1, 65533, 65535}};
  SetCapture(window);  // the far points are outside the window: only a capture hears them
  for (const Case& c : cases) {
    gSeen.clear();
    TestInjectMouseButton(window, 0, true, c.x, c.y);
    TestInjectMouseButton(window, 0, false, c.x, c.y);
    Pump();
    auto downs = Seen(WM_LBUTTONDOWN);
    auto ups = Seen(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(LOWORD(downs[0].lParam), c.lowWord);
    EXPECT_EQ(HIWORD(downs[0].lParam), c.highWord);
    EXPECT_EQ(downs[0].wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON) << "the button is down during its press";
    EXPECT_EQ(ups[0].wParam & MK_LBUTTON, 0u);
  }
  ReleaseCapture();
}

TEST_F(InputTest, CapturedPointerLeftOfTheClientIsNegative) {
  // The press lands inside the window before the test captures the pointer; the capture then
  // starts with the button already held, as in a drag that leaves the window.
  TestInjectMouseButton(window, 0, true, 5, 9);
  Pump();
  SetCapture(window);
  gSeen.clear();
  TestInjectMouseMove(window, -3, 9);
  TestInjectMouseButton(window, 0, false, -3, 9);
  Pump();
  auto moves = Seen(WM_MOUSEMOVE);
  auto ups = Seen(WM_LBUTTONUP);
  ASSERT_FALSE(moves.empty());
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(LOWORD(ups[0].lParam), 65533);
  // GET_X_LPARAM reads the low word as signed, so 65533 comes back as -3, where LOWORD leaves it
  // unsigned.
  EXPECT_EQ(GET_X_LPARAM(ups[0].lParam), -3);
  EXPECT_EQ(GET_Y_LPARAM(ups[0].lParam), 9);
  // (A real display may add moves of its own pointer; ours is among them.)
  auto ours = std::find_if(moves.begin(), moves.end(), [](const SeenMessage& m) { return m.lParam == MAKELPARAM(-3, 9); });
  ASSERT_NE(ours, moves.end());
  EXPECT_EQ(ours->wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON);
  ReleaseCapture();
  gSeen.clear();
  TestInjectMouseMove(window, -3, 9);  // outside the window and not captured: nobody hears it
  Pump();
  EXPECT_TRUE(Seen(WM_MOUSEMOVE).empty());
}

TEST_F(InputTest, ButtonsMiddleRightAndModifierFlags) {
  // Buttons are numbered 0 left, 1 middle, 2 right. Shift goes down before all four button events
  // and up after them, so each press has to carry MK_SHIFT next to its own flag and nothing else.
  TestInjectKey(window, VK_SHIFT, true);
  TestInjectMouseButton(window, 1, true, 10, 11);
  TestInjectMouseButton(window, 1, false, 10, 11);
  TestInjectMouseButton(window, 2, true, 12, 13);
  TestInjectMouseButton(window, 2, false, 12, 13);
  TestInjectKey(window, VK_SHIFT, false);
  Pump();
  EXPECT_EQ(Order({WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}),
            (std::vector<UINT>{WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
  auto middle = Seen(WM_MBUTTONDOWN);
  auto right = Seen(WM_RBUTTONDOWN);
  ASSERT_EQ(middle.size(), 1u);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(middle[0].wParam, (WPARAM)(MK_MBUTTON | MK_SHIFT));
  EXPECT_EQ(right[0].wParam, (WPARAM)(MK_RBUTTON | MK_SHIFT));
  EXPECT_EQ(right[0].lParam, MAKELPARAM(12, 13));
}

TEST_F(InputTest, PointerMovesDoNotPileUp) {
  // All fifty moves are queued before the pump, and only the last position, x = 49, comes out as a
  // message.
  for (int x = 0; x < 50; ++x) TestInjectMouseMove(window, x, 3);
  Pump();
  auto moves = Seen(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(49, 3));
  EXPECT_FALSE(Seen(WM_SETCURSOR).empty());
}

TEST_F(InputTest, WheelCarriesItsDeltaInTheHighWordAndScreenCoordinates) {
  const int notches[] = {1, -1, 3};
  for (int n : notches) {
    gSeen.clear();
    TestInjectMouseWheel(window, n, 30, 40);
    Pump();
    auto wheels = Seen(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    // One notch is 120, so -1 gives -120 and 3 gives 360; the macro reads the high word as signed.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), n * WHEEL_DELTA);
    // Unlike the button and move messages, the wheel's position is in screen coordinates, so the
    // client point 30, 40 is converted before comparing.
    POINT point{30, 40};
    ClientToScreen(window, &point);
    EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), point.x);
    EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), point.y);
  }
}

TEST_F(InputTest, ThePointerOverTheMenuStripIsNotTheClients) {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 100, "Item");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)popup, "File");
  ASSERT_TRUE(SetMenu(window, bar));
  Pump();
  gSeen.clear();
  // The native calls take coordinates of the SDL window, whose top 20 rows are the strip; the
  // plain ones take client coordinates. So y = 5 is in the menu and y = 25 is client row 25 - 20 =
  // 5.
  TestInjectNativeMouseMove(window, 10, 5);  // inside the strip
  TestInjectNativeMouseButton(window, 0, true, 10, 5);
  TestInjectNativeMouseButton(window, 0, false, 10, 5);
  Pump();
  EXPECT_TRUE(Seen(WM_MOUSEMOVE).empty());
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(Seen(WM_LBUTTONUP).empty());
  TestInjectNativeMouseMove(window, 10, 25);  // 5 rows into the client
  Pump();
  auto moves = Seen(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(10, 5));
}

TEST_F(InputTest, DesktopQuitAndCloseButtonAreTheSystemClose) {
  TestInjectQuit();
  Pump();
  auto closes = Seen(WM_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].window, window);
  EXPECT_FALSE(IsWindow(window)) << "the default procedure destroys on close";

  // The first window is gone by now, so the refusal is tried on a new one, whose creation messages
  // are cleared first.
  HWND second = MakeWindow();
  Pump();
  gSeen.clear();
  gHook = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
    if (m == WM_CLOSE) *handled = true;  // the window answers No to its own question
    return 0;
  };
  TestInjectWindowClose(second);
  Pump();
  EXPECT_EQ(Seen(WM_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(second));
}

TEST_F(InputTest, TerminationSignalsCloseTheWindow) {
  // SDL turns SIGINT and SIGTERM into its quit event once its event queue runs.
  for (int signal : {SIGINT, SIGTERM}) {
    // Two top-level windows are alive in each round: the older one in the fixture's field, which
    // must take the close, and this newer one, which must not. The newer then becomes the older
    // one of the next round.
    HWND target = MakeWindow();
    Pump();
    gSeen.clear();
    // The signal goes to the test process itself; without SDL's handler its default action would
    // end the whole run.
    std::raise(signal);
    Pump();
    auto closes = Seen(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u) << signal;
    EXPECT_EQ(closes[0].window, window) << "the first top-level window gets the system close";
    EXPECT_FALSE(IsWindow(window));
    window = target;
  }
}

TEST_F(InputTest, MinimiseAndRestoreReportTheirSizes) {
  RECT client;
  // The client size is noted before minimising, because the minimised message reports 0 and the
  // restoring one has to bring this size back.
  GetClientRect(window, &client);
  TestInjectMinimize(window);
  Pump();
  auto sizes = Seen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, (WPARAM)SIZE_MINIMIZED);
  EXPECT_EQ(sizes[0].lParam, 0);
  EXPECT_TRUE(IsIconic(window));
  gSeen.clear();
  TestInjectRestore(window);
  Pump();
  sizes = Seen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, (WPARAM)SIZE_RESTORED);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(client.right, client.bottom));
  EXPECT_FALSE(IsIconic(window));
}

}  // namespace
