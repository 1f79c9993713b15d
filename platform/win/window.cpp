// Window classes and windows: creation and destruction, the non-client model, geometry, text and
// the visible / minimised / maximised state, kept in step with each top-level window's SDL window.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

#include "platform/win/menu.h"
#include "platform/win/system_metrics.h"
#include "platform/win/text_code.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_native.h"

namespace {

// Windows keep plain pointers to these records; unique_ptr keeps a record's address fixed when the
// vector grows.
std::vector<std::unique_ptr<WindowClassRecord>> g_classes;
std::vector<HWND> g_windows;    // live, in creation order
std::vector<HWND> g_graveyard;  // destroyed while a procedure may still hold them
std::mutex g_liveMutex;         // g_windows against IsWindow on other threads
HWND g_active = nullptr;
HWND g_focus = nullptr;
// Set by the first Activate and cleared when SDL reports the focus lost. Destroying the active
// window leaves it set, so activating another window then sends no second WM_ACTIVATEAPP.
bool g_appActive = false;
// Starts high to stay clear of the ids SDL hands out, which count up from small numbers.
uint32_t g_nextMadeUpId = 0x40000000u;

// Called from FindWindowClass, so LISTBOX is in the table before a name is looked up and a program
// cannot register that name itself.
void RegisterBuiltInClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  auto listBox = std::make_unique<WindowClassRecord>();
  listBox->name = "LISTBOX";
  listBox->proc = ListBoxProc;
  listBox->style = CS_DBLCLKS;
  listBox->builtIn = true;
  g_classes.push_back(std::move(listBox));
}

int FrameOf(DWORD style) { return (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ? kFrameSize : 0; }
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set: WS_BORDER alone
// gives a frame without a caption.
int CaptionOf(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0; }

void SendSize(HWND window) {
  int width = 0, height = 0;
  ClientSize(window, &width, &height);
  // Minimised wins over maximised, because a window can carry both flags while it is an icon.
  WPARAM kind = window->minimized ? SIZE_MINIMIZED : window->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  CallProcedure(window, WM_SIZE, kind, MAKELPARAM(width, height));
}

void SendMove(HWND window) {
  POINT origin;
  ClientOriginOnScreen(window, &origin);
  // Each coordinate is cut to 16 bits, so a procedure has to read it back as a signed short: -5
  // travels as 0xFFFB.
  CallProcedure(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

void Activate(HWND window) {
  // Showing or raising a window can lead here both directly and through the SDL focus event; the
  // second arrival finds the window active and sends nothing.
  if (!IsLiveWindow(window) || window == g_active) return;
  HWND previous = g_active;
  // The old window is told first, while g_active still names it; the new one hears of it after the
  // application-wide message and gets the focus last.
  if (IsLiveWindow(previous)) CallProcedure(previous, WM_ACTIVATE, WA_INACTIVE, (LPARAM)window);
  g_active = window;
  if (!g_appActive) {
    g_appActive = true;
    // Walks a copy, since a procedure may create or destroy windows and so change g_windows during
    // the loop.
    for (HWND w : std::vector<HWND>(g_windows))
      if (IsTopLevel(w)) CallProcedure(w, WM_ACTIVATEAPP, TRUE, 0);
  }
  CallProcedure(window, WM_ACTIVATE, WA_ACTIVE, IsLiveWindow(previous) ? (LPARAM)previous : 0);
  SetFocus(window);
}

// Climbs through WS_CHILD windows only, so a popup with a parent is its own top level. Null stays
// null.
HWND TopLevelOf(HWND window) {
  while (window && window->parent && (window->style & WS_CHILD)) window = window->parent;
  return window;
}

void FillMinMaxInfo(HWND window, MINMAXINFO* info) {
  std::memset(info, 0, sizeof(*info));
  int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  info->ptMaxSize = {screenWidth, screenHeight};
  info->ptMaxPosition = {0, 0};
  info->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  // The frame may lie outside the screen on both sides: with a 1-pixel frame, a 1920 x 1080 screen
  // allows 1922 x 1082.
  info->ptMaxTrackSize = {screenWidth + 2 * kFrameSize, screenHeight + 2 * kFrameSize};
}

void ApplyMinimumSize(HWND window) {
  if (!window->native) return;
  RECT insets;
  NonClientInsets(window, &insets);
  int strip = StripHeight(window);
  int width = std::max(1, (int)(window->minTrack.x - insets.left - insets.right));
  // SDL's size leaves out frame and caption but includes the menu strip, which insets.top
  // contains, so the strip is added back. With frame 1, caption 9 and strip 20, a minimum height
  // of 100 becomes 100 - 30 - 1 + 20 = 89.
  int height = std::max(1, (int)(window->minTrack.y - insets.top - insets.bottom + strip));
  SDL_SetWindowMinimumSize(window->native, width, height);
}

}  // namespace

// ---- internal links -------------------------------------------------------------------------------

bool IsLiveWindow(HWND window) {
  if (!window) return false;
  std::lock_guard<std::mutex> lock(g_liveMutex);
  // Compares pointers without reading through them, so a handle whose window has already been
  // freed can still be asked about.
  return std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

// Reads the window's style, so the handle must still point to an existing record; this is no test
// for a live window.
bool IsTopLevel(HWND window) { return window && !(window->style & WS_CHILD); }

const std::vector<HWND>& AllWindows() { return g_windows; }

HWND WindowFromNativeId(uint32_t id) {
  for (HWND w : g_windows)
    if (w->nativeId == id && IsTopLevel(w)) return w;
  return nullptr;
}

HWND FirstTopLevelWindow() {
  // A window stays in g_windows while its WM_DESTROY runs, hence the test of destroying.
  for (HWND w : g_windows)
    if (IsTopLevel(w) && !w->destroying) return w;
  return nullptr;
}

const WindowClassRecord* FindWindowClass(const char* name) {
  RegisterBuiltInClasses();
  if (!name) return nullptr;
  // Class names ignore case: "ListBox" finds "LISTBOX".
  for (auto& c : g_classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

int StripHeight(HWND window) { return IsTopLevel(window) && window->menu ? kMenuStripHeight : 0; }

void NonClientInsets(HWND window, RECT* insets) {
  // A child has no non-client area in this model, even with WS_BORDER in its style.
  if (!IsTopLevel(window)) {
    *insets = {0, 0, 0, 0};
    return;
  }
  // With frame 1, caption 9 and menu strip 20 the insets are 1 left, 30 top, 1 right and 1 bottom.
  int frame = FrameOf(window->style);
  *insets = {frame, frame + CaptionOf(window->style) + StripHeight(window), frame, frame};
}

void ClientSize(HWND window, int* width, int* height) {
  // The rectangle keeps the size to restore while minimised, so the empty client area has to be
  // answered here.
  if (window->minimized) {
    *width = *height = 0;
    return;
  }
  RECT insets;
  NonClientInsets(window, &insets);
  *width = std::max(0, (int)(window->rect.right - window->rect.left - insets.left - insets.right));
  *height = std::max(0, (int)(window->rect.bottom - window->rect.top - insets.top - insets.bottom));
}

void ClientOriginOnScreen(HWND window, POINT* origin) {
  RECT insets;
  NonClientInsets(window, &insets);
  POINT base{0, 0};
  // A child's rectangle is relative to its parent's client area, so the origins add up along the
  // parents. A top-level window at (100, 100) with frame 1 and caption 9 has its client at (101,
  // 110), and a child at (10, 20) in it starts at (111, 130).
  if (!IsTopLevel(window) && window->parent) ClientOriginOnScreen(window->parent, &base);
  origin->x = base.x + window->rect.left + insets.left;
  origin->y = base.y + window->rect.top + insets.top;
}

void SyncNativeGeometry(HWND window) {
  // A minimised window keeps its SDL geometry; its rectangle may change meanwhile and is applied
  // when it is next synchronised.
  if (!window->native || window->minimized) return;
  int width = 0, height = 0;
  ClientSize(window, &width, &height);
  height += StripHeight(window);
  // A client area may be empty, but an SDL window needs at least one pixel each way.
  width = std::max(1, width);
  height = std::max(1, height);
  if (width != window->nativeWidth || height != window->nativeHeight) {
    // Recorded before the SDL call, so that NativeResized recognises the resulting size event as
    // no change and sends no second WM_SIZE.
    window->nativeWidth = width;
    window->nativeHeight = height;
    SDL_SetWindowSize(window->native, width, height);
  }
  int frame = FrameOf(window->style);
  // SDL places the area inside the decorations. The menu strip belongs to that area, so just frame
  // and caption are added.
  SDL_SetWindowPosition(window->native, window->rect.left + frame,
                        window->rect.top + frame + CaptionOf(window->style));
}

void NotifyClientSizeChanged(HWND window) { SendSize(window); }

void NativeResized(HWND window, int width, int height) {
  if (width == window->nativeWidth && height == window->nativeHeight) return;
  window->nativeWidth = width;
  window->nativeHeight = height;
  RECT insets;
  NonClientInsets(window, &insets);
  // Rebuilds the outer rectangle from SDL's size. For 640 x 500 with a 20-pixel strip, frame 1 and
  // caption 9, the window is 642 wide and 480 + 30 + 1 = 511 high.
  window->rect.right = window->rect.left + width + insets.left + insets.right;
  window->rect.bottom = window->rect.top + (height - StripHeight(window)) + insets.top + insets.bottom;
  // A new size in the normal state is treated as the user dragging the border, so WM_SIZE is put
  // between the enter and exit messages.
  bool dragged = !window->maximized && !window->minimized;
  if (dragged) CallProcedure(window, WM_ENTERSIZEMOVE, 0, 0);
  // A procedure may destroy the window, so it is checked again after each message before it is
  // used.
  if (IsLiveWindow(window)) SendSize(window);
  if (dragged && IsLiveWindow(window)) CallProcedure(window, WM_EXITSIZEMOVE, 0, 0);
  if (IsLiveWindow(window)) window->invalid = true;
}

void NativeMoved(HWND window, int x, int y) {
  int frame = FrameOf(window->style);
  // The reverse of the position set in SyncNativeGeometry; an event that merely echoes that call
  // gives the same corner and stops below.
  LONG left = x - frame, top = y - frame - CaptionOf(window->style);
  if (left == window->rect.left && top == window->rect.top) return;
  LONG width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
  window->rect = {left, top, left + width, top + height};
  SendMove(window);
}

void NativeMinimized(HWND window) {
  // ShowWindow calls this directly and SDL's event may follow; the flag lets one WM_SIZE through.
  // The rectangle is left alone for the restore.
  if (window->minimized) return;
  window->minimized = true;
  SendSize(window);
}

void NativeRestored(HWND window) {
  if (!window->minimized && !window->maximized) return;
  bool wasMaximized = window->maximized && !window->minimized;
  window->minimized = false;
  window->maximized = false;
  if (wasMaximized) {
    // Leaving the maximised state brings back the saved rectangle. A window that was minimised
    // goes on with the one it has, as minimising does not touch it.
    window->rect = window->restoreRect;
    SyncNativeGeometry(window);
  }
  window->invalid = true;
  SendSize(window);
}

void NativeMaximized(HWND window) {
  if (window->maximized && !window->minimized) return;
  // Saved only on the way out of the normal state; doing it again when maximised would replace the
  // normal rectangle with the large one.
  if (!window->maximized) window->restoreRect = window->rect;
  window->maximized = true;
  window->minimized = false;
  if (window->native) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window->native, &width, &height);
    window->nativeWidth = window->nativeHeight = -1;  // take the size below as new
    NativeResized(window, width, height);
  } else {
    SendSize(window);
  }
}

void NativeFocus(HWND window, bool gained) {
  if (gained) {
    Activate(window);
    return;
  }
  if (!g_appActive) return;
  if (IsLiveWindow(g_active)) CallProcedure(g_active, WM_ACTIVATE, WA_INACTIVE, 0);
  // Without this, regaining the focus on the same window would stop at the first test in Activate
  // and send no activation messages.
  g_active = nullptr;
  g_appActive = false;
  for (HWND w : std::vector<HWND>(g_windows))
    if (IsTopLevel(w) && IsLiveWindow(w)) CallProcedure(w, WM_ACTIVATEAPP, FALSE, 0);
}

void FreeDestroyedWindows() {
  // Frees the records for good, so it must not run while a procedure further up the call stack
  // still uses one of these windows.
  for (HWND w : g_graveyard) delete w;
  g_graveyard.clear();
}

namespace {
// Windows destroyed after the last message pump are freed when the program ends.
struct GraveyardAtExit {
  // Defined after g_graveyard in the same file, so it is destroyed first and the vector still
  // exists here.
  ~GraveyardAtExit() { FreeDestroyedWindows(); }
} g_graveyardAtExit;
}  // namespace

SDL_Window* NativeSdlWindow(HWND window) { return IsLiveWindow(window) ? window->native : nullptr; }

// ---- classes --------------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbSize != sizeof(WNDCLASSEXA)) return 0;
  // A name already in the table is refused, the built-in one included.
  if (FindWindowClass(wc->lpszClassName)) return 0;
  auto record = std::make_unique<WindowClassRecord>();
  record->name = wc->lpszClassName;
  record->style = wc->style;
  record->proc = wc->lpfnWndProc;
  record->instance = wc->hInstance;
  record->icon = wc->hIcon;
  record->cursor = wc->hCursor;
  record->background = wc->hbrBackground;
  g_classes.push_back(std::move(record));
  // The new record is counted already, and the lookup above has added LISTBOX, so the first class
  // registered gets 0xC002.
  return (ATOM)(0xC000 + g_classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  const WindowClassRecord* record = FindWindowClass(className);
  // Built-in classes stay, and a class is also refused while a window in g_windows uses it.
  if (!record || record->builtIn) return FALSE;
  for (HWND w : g_windows)
    if (w->windowClass == record) return FALSE;
  // Windows created later may still look the record up by pointer until they are gone, so the record
  // is only dropped from the name table.
  for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
    if (it->get() == record) {
      g_classes.erase(it);
      break;
    }
  }
  return TRUE;
}

// ---- creation and destruction ---------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  NoteGuiThread();
  const WindowClassRecord* windowClass = FindWindowClass(className);
  if (!windowClass) return nullptr;
  bool child = (style & WS_CHILD) != 0;
  if (child && !IsLiveWindow(parent)) return nullptr;
  EnsureEvents();

  // The default in x decides for y too, and the default in width for height; the values given for
  // y and height are then ignored. A top-level window gets 640 x 480 at (64, 64).
  if (x == CW_USEDEFAULT) x = y = child ? 0 : 64;
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  HWND window = new HWND__;
  window->windowClass = windowClass;
  window->proc = windowClass->proc;
  window->style = style & ~(DWORD)WS_VISIBLE;  // becomes visible below, after WM_CREATE
  window->exStyle = exStyle;
  window->title = windowName ? windowName : "";
  window->parent = parent;
  window->instance = instance;
  // Negative sizes become 0, so right and bottom never lie before left and top.
  window->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  window->restoreRect = window->rect;
  if (child) {
    // For a child the menu argument carries its control id, which GetDlgItem looks for.
    window->controlId = (int)(INT_PTR)menuOrId;
  } else if (menuOrId && IsLiveMenu(menuOrId) && !menuOrId->window) {
    // A menu belongs to one window at a time, so one already attached elsewhere is not taken. This
    // has to come before ClientSize below, which subtracts the menu strip.
    window->menu = menuOrId;
    menuOrId->window = window;
  }

  if (!child && EnsureVideo()) {
    int clientWidth = 0, clientHeight = 0;
    ClientSize(window, &clientWidth, &clientHeight);
    int frame = FrameOf(style);
    // Hidden at first, so nothing appears before WM_CREATE has been handled; ShowWindow reveals
    // it.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    // The graphics device draws its back buffer straight into the window when it can, so the
    // window's own framebuffer carries the depth and stencil of the device's usual depth format.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (CaptionOf(style) == 0) flags |= SDL_WINDOW_BORDERLESS;
    int nativeWidth = std::max(1, clientWidth), nativeHeight = std::max(1, clientHeight + StripHeight(window));
    std::string title = Cp932ToUtf8Lossy(window->title.c_str());
    int nativeX = window->rect.left + frame, nativeY = window->rect.top + frame + CaptionOf(style);
    window->native = SDL_CreateWindow(title.c_str(), nativeX, nativeY, nativeWidth, nativeHeight, flags);
    if (!window->native)  // a driver without OpenGL still gets a window for its messages
      window->native = SDL_CreateWindow(title.c_str(), nativeX, nativeY, nativeWidth, nativeHeight,
                                        flags & ~(Uint32)SDL_WINDOW_OPENGL);
    if (window->native) {
      PinGlDriverModules();
      window->nativeId = SDL_GetWindowID(window->native);
      window->nativeWidth = nativeWidth;
      window->nativeHeight = nativeHeight;
    }
  }
  // Children and windows SDL could not create still get an id of their own.
  if (!window->native) window->nativeId = g_nextMadeUpId++;

  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    // Listed before the first message, because procedures call back into functions that reject a
    // window not in this list.
    g_windows.push_back(window);
  }
  if (child) parent->children.push_back(window);

  // Carries the style as the caller gave it, WS_VISIBLE included, but position and size with the
  // defaults filled in.
  CREATESTRUCTA create{param, instance, menuOrId, parent, height, width, y, x, (LONG)style, windowName,
                       className, exStyle};
  if (!child) {
    MINMAXINFO info;
    FillMinMaxInfo(window, &info);
    // The procedure may change the proposed limits; of its answer, only the minimum tracking size
    // is kept.
    CallProcedure(window, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    window->minTrack = info.ptMinTrackSize;
    ApplyMinimumSize(window);
  }
  // FALSE from WM_NCCREATE or -1 from WM_CREATE refuses the window. It is then destroyed like any
  // other, so its procedure still gets the destroy messages.
  if (!CallProcedure(window, WM_NCCREATE, 0, (LPARAM)&create) ||
      CallProcedure(window, WM_CREATE, 0, (LPARAM)&create) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE without reporting failure.
  if (!IsLiveWindow(window)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(window, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // The first WM_SIZE and WM_MOVE go out even if the window stays hidden, so a program can lay
  // itself out from them.
  if (IsLiveWindow(window)) SendSize(window);
  if (IsLiveWindow(window)) SendMove(window);
  return IsLiveWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
  if (!IsLiveWindow(window) || window->destroying) return FALSE;
  // The window stays live while its last messages run; this flag makes a DestroyWindow call from
  // inside them fail instead of starting again.
  window->destroying = true;
  if (window->native) SDL_HideWindow(window->native);
  CallProcedure(window, WM_DESTROY, 0, 0);
  // A copy, because each child removes itself from the parent's list. Children go after the
  // parent's WM_DESTROY and before its WM_NCDESTROY.
  for (HWND c : std::vector<HWND>(window->children)) DestroyWindow(c);
  CallProcedure(window, WM_NCDESTROY, 0, 0);
  // The window takes its menu with it, unless a procedure has already destroyed that menu.
  if (window->menu && IsLiveMenu(window->menu)) DestroyMenu(window->menu);
  window->menu = nullptr;
  DestroyChrome(window);
  DropInputStateFor(window);
  ForgetCapture(window);
  if (window->native) SDL_DestroyWindow(window->native);
  window->native = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
  }
  if (window->parent) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  // Done once the window is off the live list, so messages posted by its last handlers go too.
  PurgeWindowMessages(window);
  if (g_active == window) g_active = nullptr;
  if (g_focus == window) g_focus = nullptr;
  window->alive = false;
  g_graveyard.push_back(window);
  return TRUE;
}

BOOL IsWindow(HWND window) { return IsLiveWindow(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  // A child counts as visible only if its parents up to the top-level window are visible as well;
  // a popup's parent is not asked.
  for (HWND w = window; w; w = (w->style & WS_CHILD) ? w->parent : nullptr) {
    if (!IsLiveWindow(w) || !(w->style & WS_VISIBLE)) return FALSE;
  }
  return window ? TRUE : FALSE;
}

HWND GetParent(HWND window) { return IsLiveWindow(window) ? window->parent : nullptr; }

HWND GetDlgItem(HWND parent, int id) {
  if (!IsLiveWindow(parent)) return nullptr;
  // Looks at direct children in creation order, so the first of several equal ids wins.
  for (HWND c : parent->children)
    if (c->controlId == id) return c;
  return nullptr;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// ---- geometry -------------------------------------------------------------------------------------

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsLiveWindow(window) || !rect) return FALSE;
  int width = 0, height = 0;
  ClientSize(window, &width, &height);
  *rect = {0, 0, width, height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!IsLiveWindow(window) || !rect) return FALSE;
  *rect = window->rect;
  // A child's rectangle is relative to its parent's client area and has to be moved to screen
  // coordinates; a top-level one already uses them.
  if (!IsTopLevel(window) && window->parent) {
    POINT base;
    ClientOriginOnScreen(window->parent, &base);
    rect->left += base.x;
    rect->right += base.x;
    rect->top += base.y;
    rect->bottom += base.y;
  }
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  int frame = FrameOf(style);
  rect->left -= frame;
  rect->right += frame;
  // Grows a client rectangle by the same insets NonClientInsets takes off: (0, 0, 640, 480) with
  // caption and menu becomes (-1, -30, 641, 481) for frame 1, caption 9 and strip 20.
  rect->top -= frame + CaptionOf(style) + (menu ? kMenuStripHeight : 0);
  rect->bottom += frame;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!IsLiveWindow(window)) return FALSE;
  RECT next = window->rect;  // while minimised: the rectangle it will be restored to
  if (!(flags & SWP_NOMOVE)) {
    LONG w = next.right - next.left, h = next.bottom - next.top;
    next = {x, y, x + w, y + h};
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from the corner set above, so moving and sizing combine in one call.
    next.right = next.left + std::max(0, width);
    next.bottom = next.top + std::max(0, height);
  }
  int oldWidth = 0, oldHeight = 0;
  // The client area before the change is kept for comparison, so WM_SIZE and WM_MOVE are sent only
  // when it really changed.
  ClientSize(window, &oldWidth, &oldHeight);
  POINT oldOrigin;
  ClientOriginOnScreen(window, &oldOrigin);
  window->rect = next;
  if (window->minimized) return TRUE;  // the restored rectangle; no messages while iconic
  // SDL follows before the messages go out, so a procedure that asks finds both sides in step.
  SyncNativeGeometry(window);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (!IsLiveWindow(window)) return TRUE;
  int newWidth = 0, newHeight = 0;
  ClientSize(window, &newWidth, &newHeight);
  POINT newOrigin;
  ClientOriginOnScreen(window, &newOrigin);
  if (newWidth != oldWidth || newHeight != oldHeight) SendSize(window);
  if (IsLiveWindow(window) && (newOrigin.x != oldOrigin.x || newOrigin.y != oldOrigin.y)) SendMove(window);
  if (IsLiveWindow(window) && !(flags & SWP_NOREDRAW)) window->invalid = true;
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : (UINT)SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!IsLiveWindow(window) || !point) return FALSE;
  POINT origin;
  ClientOriginOnScreen(window, &origin);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!IsLiveWindow(window) || !point) return FALSE;
  POINT origin;
  ClientOriginOnScreen(window, &origin);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// ---- text -----------------------------------------------------------------------------------------

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsLiveWindow(window)) return FALSE;
  // The title stays in CP932 as given; only SDL's copy is converted, so the text functions count
  // CP932 bytes.
  window->title = text ? text : "";
  if (window->native) SDL_SetWindowTitle(window->native, Cp932ToUtf8Lossy(window->title.c_str()).c_str());
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int maxCount) {
  if (!IsLiveWindow(window) || !buffer || maxCount <= 0) return 0;
  // One byte is kept for the terminator: with maxCount 5 a seven-byte title gives four bytes, and
  // 4 is returned.
  int length = std::min((int)window->title.size(), maxCount - 1);
  std::memcpy(buffer, window->title.data(), length);
  buffer[length] = 0;
  return length;
}

int GetWindowTextLengthA(HWND window) { return IsLiveWindow(window) ? (int)window->title.size() : 0; }

// ---- state ----------------------------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
  if (!IsLiveWindow(window)) return FALSE;
  // The result tells whether the window was visible before the call, not whether the command
  // worked.
  bool wasVisible = (window->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    window->style &= ~(DWORD)WS_VISIBLE;
    if (window->native) SDL_HideWindow(window->native);
    CallProcedure(window, WM_SHOWWINDOW, FALSE, 0);
    return TRUE;
  }
  // These commands show or minimise without taking the activation from the current window.
  bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                  command != SW_MINIMIZE;
  if (!wasVisible) {
    window->style |= WS_VISIBLE;
    if (window->native) SDL_ShowWindow(window->native);
    CallProcedure(window, WM_SHOWWINDOW, TRUE, 0);
    if (!IsLiveWindow(window)) return FALSE;
    window->invalid = true;
  }
  switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!window->minimized) {
        if (window->native) SDL_MinimizeWindow(window->native);
        // The state changes at once instead of waiting for SDL's event, so a caller can rely on
        // IsIconic directly afterwards.
        NativeMinimized(window);
      }
      break;
    case SW_SHOWMAXIMIZED:
      if (!window->maximized || window->minimized) {
        if (!window->maximized) window->restoreRect = window->rect;
        window->maximized = true;
        window->minimized = false;
        int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        // The frame hangs outside the screen. On 1920 x 1080 with frame 1 and caption 9 the
        // rectangle is (-1, -1, 1921, 1081), which leaves a client area of 1920 x 1071 without a
        // menu.
        window->rect = {-kFrameSize, -kFrameSize, screenWidth + kFrameSize, screenHeight + kFrameSize};
        if (window->native) SDL_MaximizeWindow(window->native);
        SyncNativeGeometry(window);
        SendSize(window);
      }
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (window->minimized || window->maximized) {
        if (window->native) SDL_RestoreWindow(window->native);
        NativeRestored(window);
      }
      break;
    default:
      break;
  }
  if (activate && IsLiveWindow(window) && IsTopLevel(window)) Activate(window);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  if (!IsLiveWindow(window)) return FALSE;
  // Calls the procedure directly, and only when something is marked invalid.
  if (window->invalid) CallProcedure(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!window) {
    // A null window marks them all. Invalid areas are not tracked: the flag stands for the whole
    // window, whatever rectangle is given.
    for (HWND w : g_windows) w->invalid = true;
    return TRUE;
  }
  if (!IsLiveWindow(window)) return FALSE;
  window->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  if (!IsLiveWindow(window)) return FALSE;
  window->invalid = false;
  return TRUE;
}

BOOL IsIconic(HWND window) { return IsLiveWindow(window) && window->minimized ? TRUE : FALSE; }
BOOL IsZoomed(HWND window) { return IsLiveWindow(window) && window->maximized ? TRUE : FALSE; }

HWND GetForegroundWindow() { return g_appActive && IsLiveWindow(g_active) ? g_active : nullptr; }

BOOL SetForegroundWindow(HWND window) {
  // A child cannot be active itself, so its top-level window is raised in its place.
  HWND top = TopLevelOf(window);
  if (!IsLiveWindow(top)) return FALSE;
  if (top->native) SDL_RaiseWindow(top->native);
  Activate(top);
  return TRUE;
}

HWND GetActiveWindow() { return IsLiveWindow(g_active) ? g_active : nullptr; }

HWND SetFocus(HWND window) {
  HWND previous = IsLiveWindow(g_focus) ? g_focus : nullptr;
  // Null is accepted and takes the focus away; a handle that is not live changes nothing.
  if (window && !IsLiveWindow(window)) return nullptr;
  if (window == previous) return previous;
  // Changed before the messages, so GetFocus inside WM_KILLFOCUS already gives the new window.
  g_focus = window;
  if (previous) CallProcedure(previous, WM_KILLFOCUS, (WPARAM)window, 0);
  // The handler of WM_KILLFOCUS may have destroyed the new window.
  if (window && IsLiveWindow(window)) CallProcedure(window, WM_SETFOCUS, (WPARAM)previous, 0);
  return previous;
}

HWND GetFocus() { return IsLiveWindow(g_focus) ? g_focus : nullptr; }

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  if (!IsLiveWindow(window)) return 0;
  switch (index) {
    // Passing through LONG extends the sign, so a style with the top bit set, such as WS_POPUP,
    // comes back negative; cast to DWORD before testing bits.
    case GWL_STYLE: return (LONG)window->style;
    case GWL_EXSTYLE: return (LONG)window->exStyle;
    case GWL_ID: return window->controlId;
    case GWLP_USERDATA: return window->userData;
    case GWLP_WNDPROC: return (LONG_PTR)window->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)window->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)window->parent;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  if (!IsLiveWindow(window)) return 0;
  LONG_PTR previous = GetWindowLongPtrA(window, index);
  switch (index) {
    case GWL_STYLE: {
      // The frame follows the style at once; the SDL window follows at the next move or size.
      DWORD visible = window->style & WS_VISIBLE;
      // The visible bit keeps its old value here, because ShowWindow below compares against it;
      // setting it now would make that call skip the SDL window and WM_SHOWWINDOW.
      window->style = ((DWORD)value & ~(DWORD)WS_VISIBLE) | visible;
      if (window->native) {
        SDL_SetWindowBordered(window->native, CaptionOf(window->style) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window->native, (window->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
      }
      if (((DWORD)value & WS_VISIBLE) && !visible) ShowWindow(window, SW_SHOWNA);
      if (!((DWORD)value & WS_VISIBLE) && visible) ShowWindow(window, SW_HIDE);
      break;
    }
    case GWL_EXSTYLE: window->exStyle = (DWORD)value; break;
    case GWL_ID: window->controlId = (int)value; break;
    case GWLP_USERDATA: window->userData = value; break;
    // The previous procedure is returned, so a subclass can pass messages on through
    // CallWindowProcA. Null is ignored, leaving the window with a procedure.
    case GWLP_WNDPROC: if (value) window->proc = (WNDPROC)value; break;
    case GWLP_HINSTANCE: window->instance = (HINSTANCE)value; break;
    // Other indexes, GWLP_HWNDPARENT among them, can not be set here and give 0.
    default: return 0;
  }
  return previous;
}

// Cuts the value to 32 bits, so pointers such as the procedure need the LongPtr form in a 64-bit
// program.
LONG GetWindowLongA(HWND window, int index) { return (LONG)GetWindowLongPtrA(window, index); }

LONG SetWindowLongA(HWND window, int index, LONG value) {
  // A style is an unsigned bit set: widen it without sign extension.
  LONG_PTR wide = (index == GWL_STYLE || index == GWL_EXSTYLE) ? (LONG_PTR)(DWORD)value : (LONG_PTR)value;
  return (LONG)SetWindowLongPtrA(window, index, wide);
}

void InitCommonControls() {}
