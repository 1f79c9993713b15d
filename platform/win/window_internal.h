// Inside the window layer only: the records behind HWND and HMENU and the links between the
// window, message, input and chrome files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/window.h"

struct SDL_Window;
union SDL_Event;
struct ChromeState;

// Fixed non-client sizes. With them the window procedure's height rule,
// h = (w + 6) * 0.5625 + 25 (+2 on NT 6.2), keeps a 1280 x 720 client with a menu at 1280 x 720:
// w = 1280 + 2 frames = 1282, h = 749 + 2 = 751 = 720 + 20 menu + 9 caption + 2 frames.
constexpr int kFrameSize = 1;
constexpr int kCaptionHeight = 9;
constexpr int kMenuStripHeight = 20;

struct WindowClassRecord {
  std::string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool builtIn = false;
};

struct HWND__ {
  bool alive = true;
  bool destroying = false;
  const WindowClassRecord* windowClass = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string title;            // CP932
  HWND parent = nullptr;
  std::vector<HWND> children;
  HMENU menu = nullptr;         // top-level windows
  int controlId = 0;            // child windows
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  RECT rect{};                  // window rectangle: screen (top-level) or parent client (child)
  RECT restoreRect{};           // the rectangle to return to from maximised
  bool minimized = false;
  bool maximized = false;
  bool invalid = false;         // needs WM_PAINT
  POINT minTrack{0, 0};
  SDL_Window* native = nullptr;
  uint32_t nativeId = 0;        // SDL window id, or a made-up id for windows without an SDL window
  int nativeWidth = 0, nativeHeight = 0;  // last size given to or reported by SDL
  ChromeState* chrome = nullptr;
  bool altTapped = false;       // the WM_SYSKEYUP of Alt queued last ended a tap of Alt alone
  std::vector<std::string> listLines;  // LISTBOX
  int listSelection = -1;
  int listTop = 0;
};

struct MenuItemRecord {
  UINT flags = 0;
  UINT id = 0;
  std::string text;             // CP932
  HMENU popup = nullptr;
};

struct HMENU__ {
  bool bar = false;
  std::vector<MenuItemRecord> items;
  HWND window = nullptr;        // the window it is attached to
  HMENU owner = nullptr;        // the menu holding it as a popup
};

// ---- window.cpp -------------------------------------------------------------------------------
bool IsLiveWindow(HWND window);
bool IsTopLevel(HWND window);
const std::vector<HWND>& AllWindows();            // live windows in creation order
HWND WindowFromNativeId(uint32_t id);
HWND FirstTopLevelWindow();
void NonClientInsets(HWND window, RECT* insets);  // left, top (caption and menu included), right, bottom
void ClientSize(HWND window, int* width, int* height);
void ClientOriginOnScreen(HWND window, POINT* origin);
int StripHeight(HWND window);
void SyncNativeGeometry(HWND window);             // push rect to the SDL window
void NativeResized(HWND window, int width, int height);   // SDL reports a size it was not given
void NativeMoved(HWND window, int x, int y);
void NativeMinimized(HWND window);
void NativeRestored(HWND window);
void NativeMaximized(HWND window);
void NativeFocus(HWND window, bool gained);
void NotifyClientSizeChanged(HWND window);        // WM_SIZE with the current client size
void FreeDestroyedWindows();                      // when no procedure is running
const WindowClassRecord* FindWindowClass(const char* name);

// ---- messages.cpp -----------------------------------------------------------------------------
void NoteGuiThread();                             // the first thread to make windows or take messages
bool OnGuiThread();
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // GUI thread, from input
void PurgeWindowMessages(HWND window);
DWORD LayerMilliseconds();
void WakeMessageWait();

// ---- sdl_events.cpp ---------------------------------------------------------------------------
bool EnsureVideo();                               // true when SDL video runs (windows get SDL windows)
bool EnsureEvents();                              // true when the SDL event queue runs
bool HeadlessVideo();                             // offscreen / dummy driver or no video at all
void PumpNativeEvents();                          // SDL events -> messages
bool WaitNativeEvent(int timeoutMs);              // one SDL event handled (or a wake-up) within the time
void TranslateNativeEvent(const SDL_Event& event);
uint32_t WakeEventType();
void DropInputStateFor(HWND window);

// ---- keys.cpp ---------------------------------------------------------------------------------
struct KeyTranslation {
  int virtualKey;               // 0: no key
  int scanCode;                 // set-1 scan code for lParam bits 16-23
  bool extended;
};
KeyTranslation TranslateSdlKey(int scancode, int keycode);
int SdlScancodeForVirtualKey(int virtualKey);     // 0 when none
int SdlKeycodeForVirtualKey(int virtualKey);
void SetKeyDown(int virtualKey, bool down);        // as events arrive (GetAsyncKeyState)
void NoteKeyMessageTaken(int virtualKey, bool down);  // as key messages are taken (GetKeyState)
bool IsKeyDown(int virtualKey);
int CharacterForKey(int virtualKey, bool shift, bool control, bool capsLock, bool numLock);  // 0: none

// ---- list_box.cpp -----------------------------------------------------------------------------
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- cursor.cpp -------------------------------------------------------------------------------
void ApplyClassCursor(HWND window);
void ForgetCapture(HWND window);
void NotePointerScreen(int x, int y);             // where the last pointer event was
POINT PointerScreen();

// ---- menu.cpp ---------------------------------------------------------------------------------
bool IsLiveMenu(HMENU menu);
void DetachMenu(HMENU menu);

// ---- menu_strip.cpp ---------------------------------------------------------------------------
bool ChromeCapturesInput(HWND window);            // a menu is open: pointer and keys go to the menu only
void ChromePointer(HWND window, int x, int y);    // SDL window coordinates
void ChromeButton(HWND window, int button, bool down);
void ChromeWheel(HWND window, float notches);
void ChromeKey(HWND window, int virtualKey, bool down);
void ChromeOpenMenuByKeyboard(HWND window, int character);  // SC_KEYMENU: 0, or the mnemonic typed with Alt
void ChromeText(HWND window, const char* utf8);
bool ChromeTakePaintFrame(HWND window);           // the open menu needs another frame
bool ChromeWantsPaint(HWND window);
void DestroyChrome(HWND window);
