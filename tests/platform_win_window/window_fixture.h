// A recording window class and message pumping shared by the window layer's tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/window.h"

struct SeenMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message reaching a window of the class TestClassName() is recorded, then given to the hook
// (when it sets *handled, its result is returned) or to DefWindowProcA.
using MessageHook = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool* handled)>;
extern std::vector<SeenMessage> gSeen;
extern MessageHook gHook;
const char* TestClassName();

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int width = 320, int height = 240,
                  HMENU menu = nullptr);
  void Pump(int rounds = 8);                          // takes and dispatches every message there is
  std::vector<SeenMessage> Seen(UINT message) const;  // recorded messages of one kind
  std::vector<UINT> Order(const std::vector<UINT>& kinds) const;  // the recorded order of these kinds

  std::vector<HWND> windows;
};
