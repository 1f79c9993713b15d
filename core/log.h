// The engine's diagnostic log: each line goes to the log window's list box and to "_Log.txt"
// in the executable's folder. Nothing is written there while the log window does not exist, and the
// player never opens it; every line is also echoed to stderr (in UTF-8) by the platform layer.
#pragma once
#include "platform/win/win_types.h"

// A line is formatted into 256 bytes and cut to 255 characters. Text from outside the engine
// (file names, driver names) is always an argument of "%s", never the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));  // the silent level

void OpenLogWindow();                                   // once; nothing when it exists
void MoveLogWindow(int x, int y, int width, int height);
void CloseLogWindow();                                  // destroys the window, if any
bool IsLogWindowOpen();
HWND LogListBox();                           // the list box child, null while closed
LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
