// Inside the platform layer only: the SDL window behind a window handle, for the graphics device.
#pragma once
#include "platform/win/win_types.h"

struct SDL_Window;

SDL_Window* NativeSdlWindow(HWND window);  // null when the window has no SDL window (headless records)
