// The OpenGL 3.3 core context of a device: in the window's SDL window when it has one, else in a
// hidden window of our own (headless). Presents with swap interval 1 and paces itself when the
// display gives no vertical blank.
#pragma once
#include <chrono>
#include "platform/win/win_types.h"

struct SDL_Window;

struct GlContext {
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;      // the window layer's window we draw into (null when headless)
  void* context = nullptr;  // SDL_GLContext
  bool ownWindow = false;   // the hidden window made for a headless device
  bool clipControl = false; // glClipControl gives Direct3D's [0, 1] clip depth
  bool vsyncWorks = false;  // swap interval 1 was accepted
  double swapAverage = 0.0; // recent time spent in a swap, nanoseconds
  int refreshRate = 60;
  int windowDepthBits = 0, windowStencilBits = 0;  // of the window's own framebuffer
  std::chrono::steady_clock::time_point nextPresent{};

  bool Open(HWND focusWindow);  // false when no context can be made
  void Close();
  void MakeCurrent();
  void DrawableSize(int* width, int* height);
  void ClientArea(int* width, int* height);  // the client area in drawable pixels (below the menu strip)
  bool ClientSize(int* width, int* height);  // the window's client size; false when headless
  bool DrawChrome();  // the window layer's menu strip, before the swap; true when it drew with ImGui
  void SwapAndPace(UINT presentationInterval);
};

bool PresentPacingEnabled();
