/*
 * Gives the window tests a shared window class whose procedure records each message in gSeen, then
 * offers it to gHook, and falls back to DefWindowProcA when the hook doesn't handle it. Tests
 * create windows through MakeWindow, run the queue with Pump, and read the record through Seen and
 * Order. SetUp and TearDown reset the record, the hook and the test overrides, since these are
 * shared by the whole process.
 */
#include "tests/platform_win_window/window_fixture.h"

#include <algorithm>

#include "platform/win/message_box.h"
#include "platform/win/system_metrics.h"

std::vector<SeenMessage> gSeen;
MessageHook gHook;

namespace {

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before the hook runs, so handled messages show up too, and a nested send is listed
  // after the message that caused it.
  gSeen.push_back({window, message, wParam, lParam});
  if (gHook) {
    bool handled = false;
    LRESULT result = gHook(window, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

const char* TestClassName() { return "QzTestWindow"; }

void WindowTest::SetUp() {
  // The window class outlives a single test, and registering the same name twice would fail, so
  // this happens once per process.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = TestClassName();
    ASSERT_NE(RegisterClassExA(&wc), 0);
    registered = true;
  }
  gSeen.clear();
  gHook = nullptr;
}

void WindowTest::TearDown() {
  // Hooks may capture a test's locals by reference, and those are gone by now. Destroying the
  // windows below sends messages, so the hook must be cleared first.
  gHook = nullptr;
  for (HWND w : windows)
    if (IsWindow(w)) DestroyWindow(w);
  windows.clear();
  MSG msg;
  // Leftover messages are discarded without dispatch; the bound stops a queue that never runs dry
  // from hanging the teardown.
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
  }
  SetMessageBoxAnswerer(nullptr);
  SetOsVersionForTest(0xFFFFFFFFu, 0, 0);
  SetScreenSizeForTest(0, 0);
  gSeen.clear();
}

HWND WindowTest::MakeWindow(DWORD style, int width, int height, HMENU menu) {
  HWND window = CreateWindowExA(0, TestClassName(), "test", style, 10, 20, width, height, nullptr, menu, nullptr,
                                nullptr);
  if (window) windows.push_back(window);
  return window;
}

void WindowTest::Pump(int rounds) {
  MSG msg;
  for (int i = 0; i < rounds; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // A quit never reaches the window procedure, so it is recorded by hand for Seen and Order
        // to find.
        gSeen.push_back({nullptr, WM_QUIT, msg.wParam, 0});
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

std::vector<SeenMessage> WindowTest::Seen(UINT message) const {
  std::vector<SeenMessage> result;
  for (const SeenMessage& m : gSeen)
    if (m.message == message) result.push_back(m);
  return result;
}

std::vector<UINT> WindowTest::Order(const std::vector<UINT>& kinds) const {
  std::vector<UINT> result;
  for (const SeenMessage& m : gSeen)
    if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) result.push_back(m.message);
  return result;
}
