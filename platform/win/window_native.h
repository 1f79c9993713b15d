// Inside the platform layer only: the SDL window behind a window handle, for the graphics device.
#pragma once
#include <string>

#include "platform/win/win_types.h"

struct SDL_Window;

SDL_Window* NativeSdlWindow(HWND window);  // null when the window has no SDL window (headless records)

// Keeps the loaded GL driver modules loaded until the process ends (call after creating a GL
// window or context; cheap to repeat).
void PinGlDriverModules();

// SDL's video subsystem, started once more (SDL counts its users); false when it cannot start. The
// first start in the process says on stderr when a display was asked for and SDL chose a driver that
// shows nothing.
bool InitNativeVideo();
// That line, or "" when none is due: the display variables, the driver SDL_VIDEODRIVER asked for,
// the driver SDL chose and SDL's error text.
std::string UnusedDisplayNote(const char* display, const char* waylandDisplay, const char* wantedDriver,
                              const char* chosenDriver, const char* sdlError);
