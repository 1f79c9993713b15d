// The pointer: stock cursors, the show counter, clipping, capture and the pointer position; and the
// icon, stock brushes of class registration.
#include <SDL.h>

#include <atomic>

#include "platform/win/window_internal.h"

struct HCURSOR__ {
  int id;
  SDL_SystemCursor system;
  SDL_Cursor* made;
};

struct HICON__ {
  int id;
};

namespace {

HCURSOR__ gStockCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW, nullptr},   {32513, SDL_SYSTEM_CURSOR_IBEAM, nullptr},
    {32514, SDL_SYSTEM_CURSOR_WAIT, nullptr},    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL, nullptr}, {32648, SDL_SYSTEM_CURSOR_NO, nullptr},
    {32649, SDL_SYSTEM_CURSOR_HAND, nullptr},
};
HICON__ gApplicationIcon{32512};
unsigned char gStockObjects[8];

HCURSOR gCurrentCursor = &gStockCursors[0];
int gShowCount = 0;
HWND gCapture = nullptr;
std::atomic<int> gPointerX{0}, gPointerY{0};

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void ApplyPointerVisibility() {
  if (!VideoRunning()) return;
  if (gCurrentCursor) {
    if (!gCurrentCursor->made) gCurrentCursor->made = SDL_CreateSystemCursor(gCurrentCursor->system);
    if (gCurrentCursor->made) SDL_SetCursor(gCurrentCursor->made);
  }
  SDL_ShowCursor(gCurrentCursor && gShowCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void NotePointerScreen(int x, int y) {
  gPointerX = x;
  gPointerY = y;
}

POINT PointerScreen() { return POINT{gPointerX.load(), gPointerY.load()}; }

void ApplyClassCursor(HWND window) {
  if (window && window->windowClass && window->windowClass->cursor) SetCursor(window->windowClass->cursor);
}

void ForgetCapture(HWND window) {
  if (gCapture != window) return;
  gCapture = nullptr;
  if (VideoRunning()) SDL_CaptureMouse(SDL_FALSE);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  ULONG_PTR id = (ULONG_PTR)name;
  if (instance || id > 0xFFFF) return nullptr;  // no cursor resources of our own
  for (HCURSOR__& cursor : gStockCursors)
    if ((ULONG_PTR)cursor.id == id) return &cursor;
  return nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return &gApplicationIcon; }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = gCurrentCursor;
  gCurrentCursor = cursor;
  if (cursor != previous) ApplyPointerVisibility();
  return previous;
}

HCURSOR GetCursor() { return gCurrentCursor; }

int ShowCursor(BOOL show) {
  gShowCount += show ? 1 : -1;
  ApplyPointerVisibility();
  return gShowCount;
}

BOOL ClipCursor(const RECT* rect) {
  HWND window = GetActiveWindow();
  if (!window || !window->native) return rect ? FALSE : TRUE;
  if (!rect) {
    SDL_SetWindowMouseRect(window->native, nullptr);
    return TRUE;
  }
  POINT origin;
  ClientOriginOnScreen(window, &origin);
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
  NotePointerScreen(x, y);
  if (VideoRunning() && !HeadlessVideo()) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

HWND SetCapture(HWND window) {
  HWND previous = gCapture;
  if (!IsLiveWindow(window)) return previous;
  gCapture = window;
  if (window->native || (window->parent && window->parent->native)) SDL_CaptureMouse(SDL_TRUE);
  if (previous && previous != window && IsLiveWindow(previous))
    CallProcedure(previous, WM_CAPTURECHANGED, 0, (LPARAM)window);
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = gCapture;
  gCapture = nullptr;
  if (VideoRunning()) SDL_CaptureMouse(SDL_FALSE);
  if (previous && IsLiveWindow(previous)) CallProcedure(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return IsLiveWindow(gCapture) ? gCapture : nullptr; }

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= (int)sizeof(gStockObjects)) return nullptr;
  return &gStockObjects[object];
}
