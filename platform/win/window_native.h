// Inside the platform layer only: the SDL window behind a window handle, for the graphics device.
#pragma once
#include "platform/win/win_types.h"

struct SDL_Window;

SDL_Window* NativeSdlWindow(HWND window);  // null when the window has no SDL window (headless records)

// Keeps the loaded GL driver modules loaded until the process ends (call after creating a GL
// window or context; cheap to repeat).
void PinGlDriverModules();
