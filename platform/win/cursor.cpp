// The pointer: stock cursors, the show counter, clipping, capture and the pointer position; and the
// icon, stock brushes of class registration.
#include <SDL.h>

#include <atomic>

#include "platform/win/window_internal.h"

// made stays null until the cursor is first applied with video running, then is kept for reuse.
struct HCURSOR__ {
  int id;
  SDL_SystemCursor system;
  SDL_Cursor* made;
};

struct HICON__ {
  int id;
};

namespace {

HCURSOR__ g_stockCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW, nullptr},   {32513, SDL_SYSTEM_CURSOR_IBEAM, nullptr},
    {32514, SDL_SYSTEM_CURSOR_WAIT, nullptr},    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL, nullptr}, {32648, SDL_SYSTEM_CURSOR_NO, nullptr},
    {32649, SDL_SYSTEM_CURSOR_HAND, nullptr},
};
HICON__ g_applicationIcon{32512};
// Only the addresses matter: each index from 0 to 7 gets a distinct non-null handle.
unsigned char g_stockObjects[8];

HCURSOR g_currentCursor = &g_stockCursors[0];
// The pointer shows while this is 0 or more, so two hiding calls need two showing calls to undo
// them.
int g_showCount = 0;
HWND g_capture = nullptr;
std::atomic<int> g_pointerX{0}, g_pointerY{0};

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Before SDL's video runs only the globals change; the next ShowCursor or change of cursor after
// that applies them. A null cursor hides the pointer whatever the count.
void ApplyPointerVisibility() {
  if (!VideoRunning()) return;
  if (g_currentCursor) {
    if (!g_currentCursor->made) g_currentCursor->made = SDL_CreateSystemCursor(g_currentCursor->system);
    if (g_currentCursor->made) SDL_SetCursor(g_currentCursor->made);
  }
  SDL_ShowCursor(g_currentCursor && g_showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void NotePointerScreen(int x, int y) {
  g_pointerX = x;
  g_pointerY = y;
}

POINT PointerScreen() { return POINT{g_pointerX.load(), g_pointerY.load()}; }

void ApplyClassCursor(HWND window) {
  if (window && window->windowClass && window->windowClass->cursor) SetCursor(window->windowClass->cursor);
}

// Unlike ReleaseCapture this sends no WM_CAPTURECHANGED, and it leaves a capture held by another
// window alone.
void ForgetCapture(HWND window) {
  if (g_capture != window) return;
  g_capture = nullptr;
  if (VideoRunning()) SDL_CaptureMouse(SDL_FALSE);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  ULONG_PTR id = (ULONG_PTR)name;
  // A stock cursor's name is a 16-bit id carried in the pointer; a larger value is a real string
  // and finds nothing.
  if (instance || id > 0xFFFF) return nullptr;  // no cursor resources of our own
  for (HCURSOR__& cursor : g_stockCursors)
    if ((ULONG_PTR)cursor.id == id) return &cursor;
  return nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return &g_applicationIcon; }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_currentCursor;
  g_currentCursor = cursor;
  if (cursor != previous) ApplyPointerVisibility();
  return previous;
}

HCURSOR GetCursor() { return g_currentCursor; }

int ShowCursor(BOOL show) {
  g_showCount += show ? 1 : -1;
  ApplyPointerVisibility();
  return g_showCount;
}

BOOL ClipCursor(const RECT* rect) {
  HWND window = GetActiveWindow();
  // Without a native window there is nothing to confine: lifting the clip succeeds, setting one
  // fails.
  if (!window || !window->native) return rect ? FALSE : TRUE;
  if (!rect) {
    SDL_SetWindowMouseRect(window->native, nullptr);
    return TRUE;
  }
  POINT origin;
  ClientOriginOnScreen(window, &origin);
  // SDL wants the area relative to the native window, whose top lies above the client area by the
  // menu strip. With the client origin at y 150 and a strip of 20, a rect top of 150 becomes 20.
  origin.y -= StripHeight(window);
  SDL_Rect area{(int)(rect->left - origin.x), (int)(rect->top - origin.y), (int)(rect->right - rect->left),
                (int)(rect->bottom - rect->top)};
  return SDL_SetWindowMouseRect(window->native, &area) == 0 ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = PointerScreen();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Noted before the warp, so GetCursorPos gives the new position at once, and also when headless,
  // where no warp is made.
  NotePointerScreen(x, y);
  if (VideoRunning() && !HeadlessVideo()) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

HWND SetCapture(HWND window) {
  HWND previous = g_capture;
  if (!IsLiveWindow(window)) return previous;
  // Stored before the previous owner is told, so its handler already sees the new owner through
  // GetCapture.
  g_capture = window;
  if (window->native || (window->parent && window->parent->native)) SDL_CaptureMouse(SDL_TRUE);
  if (previous && previous != window && IsLiveWindow(previous))
    CallProcedure(previous, WM_CAPTURECHANGED, 0, (LPARAM)window);
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = g_capture;
  // Cleared before the message goes out: a handler that calls ReleaseCapture again finds no owner
  // and sends nothing more.
  g_capture = nullptr;
  if (VideoRunning()) SDL_CaptureMouse(SDL_FALSE);
  if (previous && IsLiveWindow(previous)) CallProcedure(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// The stored window may have died since, hence the test on reading.
HWND GetCapture() { return IsLiveWindow(g_capture) ? g_capture : nullptr; }

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= (int)sizeof(g_stockObjects)) return nullptr;
  return &g_stockObjects[object];
}
