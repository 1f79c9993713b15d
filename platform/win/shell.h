// ShellExecuteA in the Windows shape: the desktop's default action through xdg-open.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

// Show states; the launched program decides how it shows itself, so they are accepted and ignored.
#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_SHOWMINIMIZED
#define SW_SHOWMINIMIZED 2
#endif
#ifndef SW_SHOWMAXIMIZED
#define SW_SHOWMAXIMIZED 3
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif

// Results at or below 32 are errors, as on Windows.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// "open" (or no operation) of a web address ("https://...", "mailto:...") or of an existing file:
// xdg-open runs with the address or the file's host path as its one argument, never through a
// shell. Parameters and folder are ignored. Returns a value above 32 when the program started.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder, int showCommand);

// Tests: the hook receives the argument vector (UTF-8) instead of a launch and returns whether the
// launch "worked". An empty hook restores real launching.
using ShellLaunchHook = std::function<bool(const std::vector<std::string>& argv)>;
void SetShellLaunchHook(ShellLaunchHook hook);
