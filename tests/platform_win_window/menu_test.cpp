// Menus: records and resources, and the menu bar drawn in the strip on the offscreen driver, run by
// injected pointer and key events: the menu loop messages, the command id, and what it draws.
#include <epoxy/gl.h>

#include <SDL.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/window_chrome.h"
#include "platform/win/window_native.h"
#include "platform/win/window_test_hooks.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

// The player's menu, texts in CP932 (this file is compiled with the CP932 execution charset).
HMENU BuildPlayerMenu() {
  // The ids and places here are what the tests below rely on: title 0 holds 40012, 40013, 40014, a
  // separator and 40007, title 1 holds only 40010. The separator counts as an item, so 40007 is at
  // position 4.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 40012, "QZＶ ( リアルタイムレンダリングムービー )");
  AppendMenuA(file, MF_STRING, 40013, "MID ( MCI )");
  AppendMenuA(file, MF_STRING, 40014, "MID ( DirectMusic )");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, 40007, "終了");
  HMENU other = CreatePopupMenu();
  AppendMenuA(other, MF_STRING, 40010, "最新版のダウンロードはこちらへ");
  // From here the bar owns both popups: destroying the bar destroys them, so callers keep and
  // destroy only the bar, or hand it to a window.
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "ファイル");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)other, "その他");
  return bar;
}

TEST(MenuRecords, ResourcesBuildANewMenuEachLoad) {
  // What is registered is the builder function rather than a menu, and each load runs it again;
  // the two loads below therefore give separate menus that are destroyed one by one.
  RegisterMenuResource(141, BuildPlayerMenu);
  HMENU first = LoadMenuA(nullptr, MAKEINTRESOURCEA(141));
  HMENU second = LoadMenuA(nullptr, MAKEINTRESOURCEA(141));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(GetMenuItemCount(first), 2);
  HMENU file = GetSubMenu(first, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(GetMenuItemID(file, 0), 40012u);
  EXPECT_EQ(GetMenuItemID(file, 4), 40007u);
  EXPECT_EQ(GetMenuItemID(first, 0), 0xFFFFFFFFu) << "a popup has no id";
  char text[64];
  // The search by command id starts at the bar and reaches into its popups. The returned length is
  // in bytes without the terminator, 4 for these two characters in CP932.
  EXPECT_EQ(GetMenuStringA(first, 40007, text, sizeof(text), MF_BYCOMMAND), (int)std::strlen("終了"));
  EXPECT_STREQ(text, "終了");
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(142)), nullptr);
  EXPECT_EQ(LoadMenuA(nullptr, "MENU141"), nullptr) << "named resources do not exist";
  EXPECT_TRUE(DestroyMenu(first));
  EXPECT_FALSE(IsMenu(first));
  EXPECT_FALSE(IsMenu(file)) << "popups go with their menu";
  EXPECT_TRUE(DestroyMenu(second));
  EXPECT_FALSE(DestroyMenu(second));
  RegisterMenuResource(141, nullptr);
}

// Runs the menu strip as a device would: a window with the player's menu, a GL context on its SDL
// window, and frames that the test draws itself. The menu advances as it is drawn, so injected
// input takes effect through Frame(), and a test must draw enough frames before it looks for a
// result. The width and height kept here are those of the SDL window, strip included.
class MenuStripTest : public WindowTest {
 protected:
  HWND window = nullptr;
  SDL_GLContext gl = nullptr;
  int width = 0, height = 0;

  void SetUp() override {
    WindowTest::SetUp();
    // A window of 642 x 511 leaves a client of 640 x 480 once the menu is on: 2 columns go to the
    // frame, and 31 rows to frame, caption and strip.
    window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 642, 511);
    ASSERT_TRUE(window);
    ASSERT_TRUE(NativeSdlWindow(window));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    gl = SDL_GL_CreateContext(NativeSdlWindow(window));
    ASSERT_TRUE(gl) << SDL_GetError();
    PinGlDriverModules();  // as the device does: the driver outlives this test's context
    ASSERT_TRUE(SetMenu(window, BuildPlayerMenu()));
    // Read after SetMenu, and including the strip: 640 x 500, of which the top 20 rows are the
    // bar. The pixel reads below count on this height.
    SDL_GetWindowSize(NativeSdlWindow(window), &width, &height);
    // The first frames lay out the bar, whose title rectangles the tests ask for; the messages
    // seen so far are then cleared away.
    Frame();
    Frame();
    gSeen.clear();
  }
  void TearDown() override {
    // The chrome's GL objects need the context still alive, so it is released before the context
    // is deleted, and the base fixture comes last. A window that a test has destroyed is passed
    // over.
    if (window && IsWindow(window)) ReleaseWindowChrome(window);
    if (gl) SDL_GL_DeleteContext(gl);
    WindowTest::TearDown();
  }
  // One presented frame as the device makes it: the client cleared to blue, then the chrome.
  void Frame() {
    // Queued input is delivered before drawing so this frame can already reflect it; the second
    // pump delivers what the drawing itself posted, such as a request for another paint.
    Pump(2);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawWindowChrome(window);
    Pump(2);
  }
  POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Pointer, press and release each get their own frame: pushed together they could pass between
  // two draws, and the menu might see no button held. The last frame lets the outcome show.
  void Click(POINT p) {
    TestInjectNativeMouseMove(window, p.x, p.y);
    Frame();
    TestInjectNativeMouseButton(window, 0, true, p.x, p.y);
    Frame();
    TestInjectNativeMouseButton(window, 0, false, p.x, p.y);
    Frame();
    Frame();
  }
  bool OpenFileMenu() {
    RECT title;
    if (!TestMenuBarItemRect(window, 0, &title)) return false;
    Click(Centre(title));
    // An opened popup may need some frames before its items have rectangles, so up to four more
    // are drawn until 40007 is found; title serves only as scratch space here.
    for (int i = 0; i < 4 && !TestMenuCommandItemRect(window, 40007, &title); ++i) Frame();
    return TestMenuIsOpen(window);
  }
};

TEST_F(MenuStripTest, TheBarLiesInTheStripAboveTheClient) {
  RECT file, other;
  ASSERT_TRUE(TestMenuBarItemRect(window, 0, &file));
  ASSERT_TRUE(TestMenuBarItemRect(window, 1, &other));
  EXPECT_GE(file.top, 0);
  EXPECT_LE(file.bottom, MenuStripHeight(window));
  EXPECT_LT(file.right, other.left + 1) << "titles side by side";
  EXPECT_GT(file.right - file.left, 20) << "the CP932 title was drawn as text";
  // Pixels: the strip is the bar's, the client keeps the device's blue.
  Frame();
  unsigned char strip[4] = {}, client[4] = {};
  // glReadPixels counts rows from the bottom, so height - 10 = 490 is in the strip (rows 480 to
  // 499), near its right end. The client sample is taken from its middle, at 320, 240.
  glReadPixels(width - 3, height - 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, strip);
  glReadPixels(width / 2, (height - MenuStripHeight(window)) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, client);
  EXPECT_FALSE(strip[0] == 0 && strip[1] == 0 && strip[2] == 255) << "the bar covers the strip";
  EXPECT_EQ(client[0], 0);
  EXPECT_EQ(client[1], 0);
  EXPECT_EQ(client[2], 255);
}

TEST_F(MenuStripTest, ChoosingAnItemSendsTheLoopMessagesAndItsCommand) {
  ASSERT_TRUE(OpenFileMenu());
  EXPECT_EQ(Seen(WM_ENTERMENULOOP).size(), 1u);
  EXPECT_TRUE(Seen(WM_EXITMENULOOP).empty());
  EXPECT_FALSE(Seen(WM_PAINT).empty()) << "an open menu asks for paints, for the loop waits meanwhile";
  RECT quit;
  ASSERT_TRUE(TestMenuCommandItemRect(window, 40007, &quit));
  EXPECT_GT(quit.top, MenuStripHeight(window)) << "the popup hangs below the bar";
  Click(Centre(quit));
  // The exit comes before the command, so a loop that pauses while the menu is open is already
  // running again when the command arrives.
  EXPECT_EQ(Order({WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}));
  auto commands = Seen(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 40007);
  EXPECT_EQ(HIWORD(commands[0].wParam), 0) << "from a menu";
  EXPECT_EQ(commands[0].lParam, 0);
  EXPECT_FALSE(TestMenuIsOpen(window));
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN).empty()) << "menu clicks never reach the client";
  EXPECT_TRUE(Seen(WM_LBUTTONUP).empty());
}

TEST_F(MenuStripTest, ClickingOutsideClosesWithoutACommand) {
  ASSERT_TRUE(OpenFileMenu());
  Click(POINT{width - 10, height - 10});
  EXPECT_EQ(Order({WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}),
            (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN).empty()) << "the closing click belongs to the menu";
  gSeen.clear();
  Click(POINT{width - 10, height - 10});
  EXPECT_EQ(Seen(WM_LBUTTONDOWN).size(), 1u) << "once closed, clicks are the client's again";
}

TEST_F(MenuStripTest, EscapeClosesTheMenuAndIsNotTheWindowsKey) {
  ASSERT_TRUE(OpenFileMenu());
  TestInjectKey(window, VK_ESCAPE, true);
  Frame();
  TestInjectKey(window, VK_ESCAPE, false);
  Frame();
  Frame();
  EXPECT_FALSE(TestMenuIsOpen(window));
  EXPECT_EQ(Seen(WM_EXITMENULOOP).size(), 1u);
  EXPECT_TRUE(Seen(WM_COMMAND).empty());
  // WM_KEYUP is checked as well, since the menu may already be closed when Escape is released and
  // that release must still not get through.
  for (const SeenMessage& m : gSeen)
    EXPECT_FALSE((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_ESCAPE);
}

// A closed bar that looks as before is copied from its cache: the strip shows the same pixels as
// drawn afresh; an open menu is drawn afresh every frame, and after it closes the bar comes back.
TEST_F(MenuStripTest, TheClosedBarIsCopiedFromItsCacheAndAnOpenMenuIsDrawnLive) {
  int strip = MenuStripHeight(window);
  auto stripPixels = [&] {
    std::vector<unsigned char> rows(static_cast<size_t>(width) * strip * 4);
    glReadPixels(0, height - strip, width, strip, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return rows;
  };
  // The frames right after a change are drawn afresh; later ones come from the cache.
  TestInjectNativeMouseMove(window, width / 2, height / 2);
  Frame();
  std::vector<unsigned char> fresh = stripPixels();
  // Counts are compared with a starting value because earlier frames may have raised the counter
  // already. Of the five frames below two from the cache are enough, which leaves room for some
  // drawn afresh.
  int cached = TestMenuStripFramesFromCache(window);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_GE(TestMenuStripFramesFromCache(window), cached + 2);
  EXPECT_EQ(stripPixels(), fresh) << "the cached strip differs from the one drawn afresh";
  // An open menu: every frame drawn afresh, the popup over the client below the bar.
  ASSERT_TRUE(OpenFileMenu());
  cached = TestMenuStripFramesFromCache(window);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(TestMenuStripFramesFromCache(window), cached) << "an open menu came from the cache";
  RECT quit;
  ASSERT_TRUE(TestMenuCommandItemRect(window, 40007, &quit));
  unsigned char popup[4] = {};
  // Menu rectangles count rows from the top and GL from the bottom, hence height - 1 - y.
  glReadPixels(Centre(quit).x, height - 1 - Centre(quit).y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, popup);
  EXPECT_FALSE(popup[0] == 0 && popup[1] == 0 && popup[2] == 255) << "no popup over the client";
  // Closed again (the pointer back where it was): the bar as before, from the cache again.
  TestInjectKey(window, VK_ESCAPE, true);
  Frame();
  TestInjectKey(window, VK_ESCAPE, false);
  TestInjectNativeMouseMove(window, width / 2, height / 2);
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_FALSE(TestMenuIsOpen(window));
  EXPECT_GT(TestMenuStripFramesFromCache(window), cached);
  EXPECT_EQ(stripPixels(), fresh);
  unsigned char client[4] = {};
  glReadPixels(Centre(quit).x, height - 1 - Centre(quit).y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, client);
  EXPECT_TRUE(client[0] == 0 && client[1] == 0 && client[2] == 255) << "the closed popup is still drawn";
}

// The menu by keyboard, as Windows' default procedure runs it: a tap of Alt or F10 highlights the
// first title, the arrows walk, Enter or an item's mnemonic chooses, Escape steps back.
struct KeyStroke {
  int key;
  bool down;
};
// Turns each key into a press and a release, so {VK_MENU, VK_DOWN} gives four strokes.
std::vector<KeyStroke> Taps(std::initializer_list<int> keys) {
  std::vector<KeyStroke> strokes;
  for (int key : keys) {
    strokes.push_back({key, true});
    strokes.push_back({key, false});
  }
  return strokes;
}

TEST_F(MenuStripTest, TheKeyboardOpensWalksAndChoosesInTheMenu) {
  gHook = [](HWND, UINT message, WPARAM, LPARAM, bool* handled) -> LRESULT {
    *handled = message == WM_CLOSE;  // Alt+F4 must not take the window away
    return 0;
  };
  // The walks follow the menu's contents. After Alt, the first Down opens the file menu on 40012
  // and each further one moves on: 40013, 40014, 40007 past the separator, and 40012 again on the
  // fifth. Q fits a single item and chooses it at once, while M fits 40013 and 40014, so two
  // presses stop on the second and Enter is needed.
  struct Case {
    const char* what;
    std::vector<KeyStroke> strokes;
    UINT command;  // 0: none
    bool loop;     // the menu loop ran
  } cases[] = {
      {"Alt tap, Down, Down, Enter: the second item", Taps({VK_MENU, VK_DOWN, VK_DOWN, VK_RETURN}), 40013, true},
      {"F10, Escape: the loop and no command", Taps({VK_F10, VK_ESCAPE}), 0, true},
      {"Alt tap, Right, Down, Enter: the other menu", Taps({VK_MENU, VK_RIGHT, VK_DOWN, VK_RETURN}), 40010, true},
      {"Alt tap, Up: the last item", Taps({VK_MENU, VK_UP, VK_RETURN}), 40007, true},
      {"Down past the separator and round to the top", Taps({VK_MENU, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}),
       40012, true},
      {"Q: the item of that first letter", Taps({VK_MENU, VK_DOWN, 'Q'}), 40012, true},
      {"M twice: the second item of that letter, then Enter", Taps({VK_F10, VK_DOWN, 'M', 'M', VK_RETURN}), 40014, true},
      {"Escape steps back to the bar, then out", Taps({VK_MENU, VK_DOWN, VK_ESCAPE, VK_ESCAPE}), 0, true},
      {"Escape back to the bar, Right, Enter drops the other menu", Taps({VK_MENU, VK_DOWN, VK_ESCAPE, VK_RIGHT, VK_RETURN, VK_RETURN}),
       40010, true},
      {"a second Alt tap closes", Taps({VK_MENU, VK_MENU}), 0, true},
      {"Alt held with F4 is no tap", {{VK_MENU, true}, {VK_F4, true}, {VK_F4, false}, {VK_MENU, false}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSeen.clear();
    for (const KeyStroke& stroke : c.strokes) {
      TestInjectKey(window, stroke.key, stroke.down);
      // A frame after each stroke lets the menu act on it before the next, so Alt down and up are
      // seen as a tap.
      Frame();
    }
    Frame();
    std::vector<UINT> expected;
    if (c.loop) expected = {WM_ENTERMENULOOP, WM_EXITMENULOOP};
    if (c.command) expected.push_back(WM_COMMAND);
    EXPECT_EQ(Order({WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND}), expected);
    auto commands = Seen(WM_COMMAND);
    if (c.command) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(LOWORD(commands[0].wParam), c.command);
      EXPECT_EQ(HIWORD(commands[0].wParam), 0) << "from a menu";
    }
    EXPECT_FALSE(TestMenuIsOpen(window));
    for (const SeenMessage& m : gSeen)
      EXPECT_FALSE(m.message == WM_KEYDOWN && (m.wParam == VK_DOWN || m.wParam == VK_RETURN || m.wParam == VK_ESCAPE))
          << "keys of the menu never reach the window";
    if (!c.loop) {
      EXPECT_EQ(Seen(WM_CLOSE).size(), 1u) << "Alt+F4 still closes";
    }
  }
}

// While it runs the keyboard's menu counts as an open menu, as the pointer's does, and draws the
// highlighted item; the pointer can still choose in it.
TEST_F(MenuStripTest, TheKeyboardsMenuIsAnOpenMenuAndAnswersThePointer) {
  // Alt highlights the first title, the first Down opens it on 40012 and the second moves to
  // 40013, which leaves 40012 as the plain item to compare with.
  for (int key : {VK_MENU, VK_DOWN, VK_DOWN}) {
    TestInjectKey(window, key, true);
    Frame();
    TestInjectKey(window, key, false);
    Frame();
  }
  Frame();
  EXPECT_TRUE(TestMenuIsOpen(window));
  EXPECT_FALSE(Seen(WM_PAINT).empty()) << "an open menu asks for paints";
  RECT first, second;
  ASSERT_TRUE(TestMenuCommandItemRect(window, 40012, &first));
  ASSERT_TRUE(TestMenuCommandItemRect(window, 40013, &second));
  EXPECT_GT(first.top, MenuStripHeight(window)) << "the menu hangs below the bar";
  EXPECT_GT(second.top, first.top);
  unsigned char plain[4] = {}, highlighted[4] = {};
  // Both items are sampled at the same offset from their left edge, so the highlight is what
  // should differ; the comparison takes the three colour bytes and leaves alpha out.
  glReadPixels(first.left + 2, height - 1 - (first.top + first.bottom) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, plain);
  glReadPixels(second.left + 2, height - 1 - (second.top + second.bottom) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
               highlighted);
  EXPECT_NE(std::memcmp(plain, highlighted, 3), 0) << "the second item is drawn highlighted";
  RECT quit;
  ASSERT_TRUE(TestMenuCommandItemRect(window, 40007, &quit));
  Click(Centre(quit));
  auto commands = Seen(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 40007);
  EXPECT_FALSE(TestMenuIsOpen(window));
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN).empty());
}

// The player's loop: it renders every pass while active, waits for messages while a menu has it
// paused and then renders only on paint messages. The open menu must still answer the pointer.
TEST_F(MenuStripTest, APausedLoopStillRunsTheMenuThroughPaints) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // GetMessageA blocks with no time limit, and it takes a message to end that wait. After five
  // seconds without done, the watchdog posts WM_USER + 999, which the loop notes as woken and
  // stops on.
  std::thread watchdog([&] {  // a frozen loop is woken and fails instead of hanging the test
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(5), [&] { return done; }))
      PostMessageA(window, WM_USER + 999, 0, 0);
  });
  RECT title;
  ASSERT_TRUE(TestMenuBarItemRect(window, 0, &title));
  POINT titlePoint = Centre(title);
  // One step runs after each render. The empty one gives the popup a frame to open before its item
  // is looked up, and each later step asks for the rectangle afresh instead of keeping an old one.
  std::vector<std::function<void()>> script = {
      [&] { TestInjectNativeMouseMove(window, titlePoint.x, titlePoint.y); },
      [&] { TestInjectNativeMouseButton(window, 0, true, titlePoint.x, titlePoint.y); },
      [&] { TestInjectNativeMouseButton(window, 0, false, titlePoint.x, titlePoint.y); },
      [&] {},
      [&] {
        RECT item{};
        TestMenuCommandItemRect(window, 40013, &item);
        TestInjectNativeMouseMove(window, Centre(item).x, Centre(item).y);
      },
      [&] {
        RECT item{};
        TestMenuCommandItemRect(window, 40013, &item);
        TestInjectNativeMouseButton(window, 0, true, Centre(item).x, Centre(item).y);
      },
      [&] {
        RECT item{};
        TestMenuCommandItemRect(window, 40013, &item);
        TestInjectNativeMouseButton(window, 0, false, Centre(item).x, Centre(item).y);
      },
  };
  size_t step = 0;
  int pausedRenders = 0;
  bool active = true, woken = false, commanded = false;
  // The script moves on only from inside a render. Once the menu has paused the loop, renders come
  // from WM_PAINT, so if the menu stops asking for paints the remaining steps do not run and the
  // watchdog has to fire.
  auto render = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawWindowChrome(window);
    if (step < script.size()) script[step++]();
  };
  for (int pass = 0; pass < 5000 && !commanded && !woken; ++pass) {
    MSG msg;
    // An active loop polls and renders when the queue is empty; a paused one blocks in
    // GetMessageA. The > 0 test keeps both WM_QUIT (0) and an error (-1) from being treated as a
    // message.
    bool got = active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE : GetMessageA(&msg, nullptr, 0, 0) > 0;
    if (got) {
      // The flags change as messages are taken off the queue, before dispatch, so a paint that
      // follows WM_ENTERMENULOOP is already counted as a paused one.
      if (msg.message == WM_ENTERMENULOOP) active = false;
      if (msg.message == WM_EXITMENULOOP) active = true;
      if (msg.message == WM_COMMAND) commanded = true;
      if (msg.message == WM_USER + 999) woken = true;
      if (msg.message == WM_PAINT && !active) {
        ++pausedRenders;
        render();
      }
      DispatchMessageA(&msg);
      continue;
    }
    render();
  }
  {
    // Setting done under the lock means the watchdog cannot miss the change between testing it and
    // going to sleep. The join has to come before the test ends, because the thread refers to
    // these local variables.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  EXPECT_FALSE(woken) << "the loop froze with the menu open";
  ASSERT_TRUE(commanded);
  auto commands = Seen(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 40013);
  EXPECT_GT(pausedRenders, 0);
  EXPECT_TRUE(active) << "the loop runs again after the menu";
}

TEST_F(MenuStripTest, TheDevicesGlStateSurvivesTheChrome) {
  GLuint framebuffer = 0, texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // The viewport, the two enabled tests and the colour mask differ from GL's defaults, so a chrome
  // that put defaults back instead of the caller's values would be caught.
  glViewport(1, 2, 13, 14);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  DrawWindowChrome(window);
  GLint drawBinding = 0, readBinding = 0, viewport[4] = {}, boundTexture = 0;
  GLboolean mask[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ((GLuint)drawBinding, framebuffer);
  EXPECT_EQ((GLuint)readBinding, framebuffer);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 14);
  EXPECT_EQ((GLuint)boundTexture, texture);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_EQ(mask[2], GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

TEST_F(MenuStripTest, WithoutAMenuNothingIsDrawn) {
  HMENU menu = GetMenu(window);
  ASSERT_TRUE(SetMenu(window, nullptr));
  // Taking the menu off a window does not destroy it, so from here it is the test's to destroy.
  DestroyMenu(menu);
  EXPECT_EQ(MenuStripHeight(window), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawWindowChrome(window);
  unsigned char top[4] = {};
  // The SDL window keeps its 500 rows, as the client grows by the 20 the strip gives up, so height
  // still holds and row 495 is where the bar was.
  glReadPixels(5, height - 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[0], 0);
}

// While a menu is open the loop waits and draws only when the chrome asks for a paint. Moving the
// pointer from the open menu onto the next title is one input event; the switch shows without
// another one: the chrome keeps asking until what it draws settles.
TEST_F(MenuStripTest, PointingAtTheNextTitleSwitchesMenusWithoutFurtherInput) {
  ASSERT_TRUE(OpenFileMenu());
  RECT other;
  ASSERT_TRUE(TestMenuBarItemRect(window, 1, &other));
  POINT target = Centre(other);
  TestInjectNativeMouseMove(window, target.x, target.y);
  int paints = 0;
  // Twenty empty polls in a row count as settled, and any message starts the count again. The
  // limit of 2000 passes ends the loop if the paints never stop.
  for (int idle = 0, pass = 0; idle < 20 && pass < 2000; ++pass) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ++idle;
      SDL_Delay(1);
      continue;
    }
    idle = 0;
    if (msg.message == WM_PAINT) {
      ++paints;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      DrawWindowChrome(window);
    }
    DispatchMessageA(&msg);
  }
  RECT item;
  EXPECT_TRUE(TestMenuIsOpen(window));
  EXPECT_TRUE(TestMenuCommandItemRect(window, 40010, &item)) << "the second menu shows, after " << paints << " paints";
  EXPECT_FALSE(TestMenuCommandItemRect(window, 40007, &item)) << "the first menu's items are gone";
  EXPECT_LT(paints, 30) << "a settled menu stops asking for paints";
}

}  // namespace

// The strip's font holds the glyphs of the text shown, not the whole Japanese set: the menu's own
// glyphs (popups too) from the first frame; a new title's glyphs once it is shown, with the bar's
// earlier titles drawn as before; a character outside the set stays the fallback, as with the set.
TEST_F(MenuStripTest, TheFontHoldsTheGlyphsOfTheTextShownAndAddsNewOnes) {
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'フ')) << "a bar title's";
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'終')) << "a popup item's, before the popup opens";
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'A'));
  EXPECT_FALSE(TestMenuStripHasGlyph(window, U'表')) << "a glyph of the set that no text shows";

  RECT file;
  ASSERT_TRUE(TestMenuBarItemRect(window, 0, &file));
  // Reads the rectangle the first title had before the font grew, so a shifted title would also
  // fail the comparison.
  auto titlePixels = [&] {
    const int w = file.right - file.left, h = file.bottom - file.top;
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    glReadPixels(file.left, height - file.bottom, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return rows;
  };
  // The pointer rests in the client, so no highlight gets into either picture of the title.
  TestInjectNativeMouseMove(window, width / 2, height / 2);
  Frame();
  const std::vector<unsigned char> before = titlePixels();

  // A command put straight on the bar becomes title 2. CP932 can encode all three characters, so Ж
  // is not lost in the text itself; it is the font's set that leaves it out.
  ASSERT_TRUE(AppendMenuA(GetMenu(window), MF_STRING, 40020, "表示Ж"));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'表'));
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'示'));
  EXPECT_FALSE(TestMenuStripHasGlyph(window, U'Ж')) << "outside the Japanese set";
  EXPECT_TRUE(TestMenuStripHasGlyph(window, U'フ')) << "the glyphs held before stay";
  RECT added;
  ASSERT_TRUE(TestMenuBarItemRect(window, 2, &added));
  EXPECT_GT(added.right - added.left, 20);
  EXPECT_EQ(titlePixels(), before) << "the first title drew otherwise after the font grew";
}
