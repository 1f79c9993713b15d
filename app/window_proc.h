// The main window's procedure and the input tables it fills.
#pragma once
#include "platform/win/win_types.h"

LRESULT CALLBACK MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // MenuCommand, then WindowProc
LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PaintPresent();              // redraw while paused
int32_t MouseWordToCoordinate(WORD word);  // a word above 10000 is negative
int32_t SizedWindowHeight(int32_t width, int32_t displayLayout, int32_t osVersionCode);

// The media window's mode notification (wParam the media window, lParam the new mode) and the mode
// it reports when a file has stopped.
constexpr UINT kMediaNotifyMode = 0x0400u + 200u;  // WM_USER + 200
constexpr LPARAM kMediaModeStopped = 525;
