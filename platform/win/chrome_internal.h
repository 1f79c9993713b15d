// Inside the window layer only: the Dear ImGui state of a window's chrome (menu strip and modal
// dialogs drawn over the window), shared by the menu strip and the dialogs.
#pragma once
#include <functional>
#include <string>

#include "platform/win/win_types.h"

// Runs `draw` inside every chrome frame of the window until cleared (null); while set, the chrome
// takes all pointer and key input of the window and the menu bar is shown disabled.
void SetChromeModal(HWND window, std::function<void()> draw);

// One chrome frame on the window's default framebuffer in the current GL context, as
// DrawWindowChrome; false when it could not draw (no GL context, no SDL window).
bool RunChromeFrame(HWND window);

float ChromeFontSize(HWND window);

// Text a dialog shows (UTF-8), passed through: its glyphs are added to the chrome's font, drawn
// from the next frame on (the chrome asks for one).
const char* ChromeShows(const char* utf8);

// Runs a modal dialog drawn by `frame` over the owner's top-level window until `frame` returns true
// (finished); false when it could not run, the window closed, or a headless display left it
// without input for a few seconds.
bool RunChromeModal(HWND owner, const std::function<bool()>& frame);

// The menu drawing both menu paths share: a menu text without its '&' mnemonics, with a
// tab-separated shortcut split off into *shortcut; and the rectangle of the last ImGui item.
std::string MenuLabel(const std::string& cp932, std::string* shortcut);
RECT LastItemRect();
