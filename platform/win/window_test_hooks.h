// Test hooks of the window layer: events as if they came from the desktop. They go through the SDL
// event queue (so through the same translation as real input) and are seen by the next
// PeekMessageA / GetMessageA. Coordinates are client coordinates unless named native.
#pragma once
#include "platform/win/win_types.h"

void TestInjectKey(HWND window, int virtualKey, bool down, bool repeat = false);
void TestInjectText(HWND window, const char* utf8);                           // typed text (dialogs)
void TestInjectMouseMove(HWND window, int x, int y);
void TestInjectMouseButton(HWND window, int button, bool down, int x, int y);  // 0 left, 1 middle, 2 right
void TestInjectMouseWheel(HWND window, int notches, int x, int y);            // positive: away from the user
void TestInjectNativeMouseMove(HWND window, int x, int y);                    // SDL window coordinates
void TestInjectNativeMouseButton(HWND window, int button, bool down, int x, int y);
void TestInjectQuit();                                                        // the desktop's quit (SIGINT, SIGTERM)
void TestInjectWindowClose(HWND window);                                      // the window's close button
void TestInjectMinimize(HWND window);
void TestInjectRestore(HWND window);

// Where the chrome drew a menu item at its last frame, in SDL window coordinates: bar titles by
// position, popup items by command id. FALSE when it was not drawn.
BOOL TestMenuBarItemRect(HWND window, int position, RECT* rect);
BOOL TestMenuCommandItemRect(HWND window, UINT id, RECT* rect);
BOOL TestMenuIsOpen(HWND window);
int TestMenuStripFramesFromCache(HWND window);  // frames whose closed bar was copied from its cache
BOOL TestMenuStripHasGlyph(HWND window, unsigned codePoint);  // the chrome's font holds a glyph for it
