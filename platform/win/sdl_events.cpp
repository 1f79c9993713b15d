// SDL start-up for the window layer and the translation of SDL events into window messages:
// keys (virtual keys, repeat, Alt and F10 as system keys), the pointer (Win32 packing, hit test,
// capture, the menu strip), window changes and the desktop's close.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/win/keys.h"
#include "platform/win/stop_signals.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_native.h"

namespace {

// Set once on the GUI thread; read by PostMessageA on any thread.
bool g_eventsTried = false;
// Atomic because WakeMessageWait reads it from whichever thread posts a message, while
// EnsureEvents writes it.
std::atomic<bool> g_eventsReady{false};
// The start value is also what SDL_RegisterEvents returns when it has no type left, so one
// comparison covers both "not registered yet" and "registration failed".
std::atomic<uint32_t> g_wakeType{(uint32_t)-1};
// Headless holds until a driver is known, so a failed video start also counts as headless.
bool g_videoTried = false, g_videoReady = false, g_headless = true;

// Keys and buttons whose press went to the menu strip: their release goes there too, so closing a
// menu with Escape does not hand the window a lone Escape key-up.
bool g_keyToChrome[256];
// Indexed as ButtonIndex numbers them: 0 left, 1 middle, 2 right. Each slot holds the window whose
// menu took the press, so the release finds it even when the pointer has moved over another
// window.
HWND g_buttonToChrome[3];
// Set only for presses that become client messages. A press taken by the menu never shows up in
// MouseKeyFlags.
bool g_buttonDown[3];
// Alt went down and nothing else has been pressed since: its release is a tap, which opens the menu.
bool g_altAlone = false;

WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  if (g_buttonDown[0]) flags |= MK_LBUTTON;
  if (g_buttonDown[2]) flags |= MK_RBUTTON;
  if (g_buttonDown[1]) flags |= MK_MBUTTON;
  if (IsKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (IsKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// The focus window comes first, so a focused child control gets the key although SDL only names
// the native window. The result can be null when there is no active window either.
HWND KeyTarget(uint32_t windowId) {
  HWND focus = GetFocus();
  if (focus) return focus;
  HWND window = WindowFromNativeId(windowId);
  return window ? window : GetActiveWindow();
}

// Climbs only while the window is a WS_CHILD: a popup that has a parent is itself the answer. Null
// gives null.
HWND TopLevelOf(HWND window) {
  while (window && (window->style & WS_CHILD) && window->parent) window = window->parent;
  return window;
}

void HandleKey(const SDL_KeyboardEvent& key) {
  KeyTranslation k = TranslateSdlKey(key.keysym.scancode, key.keysym.sym);
  // The code indexes g_keyToChrome, which has 256 entries, so this check must come before every
  // use of it.
  if (k.virtualKey <= 0 || k.virtualKey > 255) return;
  bool down = key.type == SDL_KEYDOWN;
  HWND target = KeyTarget(key.windowID);
  HWND top = TopLevelOf(target);
  // A press goes to the menu while it captures input; a release goes wherever its press went, even
  // if the menu has closed in between.
  if (top && ((down && ChromeCapturesInput(top)) || (!down && g_keyToChrome[k.virtualKey]))) {
    g_keyToChrome[k.virtualKey] = down;
    SetKeyDown(k.virtualKey, down);
    NoteKeyMessageTaken(k.virtualKey, down);  // no message will carry it
    ChromeKey(top, k.virtualKey, down);
    return;
  }
  // A press that reaches the window wipes an older mark, so its release will reach the window too.
  g_keyToChrome[k.virtualKey] = false;
  // Read before SetKeyDown below overwrites the previous state.
  bool wasDown = IsKeyDown(k.virtualKey) || key.repeat;
  // On Alt's own release the key table still says down, which makes that release a system key. On
  // its press the table is not updated yet, hence the last term.
  bool alt = IsKeyDown(VK_MENU) || (key.keysym.mod & KMOD_ALT) || (down && k.virtualKey == VK_MENU);
  bool control = IsKeyDown(VK_CONTROL) || (key.keysym.mod & KMOD_CTRL);
  SetKeyDown(k.virtualKey, down);
  // Auto-repeat of a held Alt leaves the flag alone; a new press of another key clears it, so
  // Alt+F4 does not end as a tap.
  if (down && !key.repeat) g_altAlone = k.virtualKey == VK_MENU && !control;
  const bool altTap = !down && k.virtualKey == VK_MENU && g_altAlone;
  if (!down && k.virtualKey == VK_MENU) g_altAlone = false;
  // Leaves only after the key table is updated, so key state stays right while no window can take
  // messages.
  if (!target) return;
  // Alt combinations and F10 are system keys (the menu's); with Control held Alt is AltGr.
  bool system = (alt && !control) || k.virtualKey == VK_F10;
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Win32 layout: repeat count 1 in the low word, scan code in bits 16 to 23, extended flag in bit
  // 24, Alt held in bit 29. Alt with a key of scan code 0x3E gives 0x203E0001. F10 alone is a
  // system key without bit 29.
  DWORD lParam = 1u | ((DWORD)(k.scanCode & 0xFF) << 16) | (k.extended ? 1u << 24 : 0u);
  if (system && alt) lParam |= 1u << 29;
  // A release carries both "was down" (bit 30) and "going up" (bit 31); a press carries bit 30
  // only when the key was already held.
  if (!down) lParam |= (1u << 30) | (1u << 31);
  else if (wasDown) lParam |= 1u << 30;
  // The message has no room for the tap, so it travels on the window and is written before the
  // message is queued.
  if (message == WM_SYSKEYUP && k.virtualKey == VK_MENU) target->altTapped = altTap;
  QueueMessage(target, message, (WPARAM)k.virtualKey, (LPARAM)lParam);
}

// Where a pointer event lands: the menu (strip or open menu) or a client message to the window
// (or to the window holding the capture, in its client coordinates).
void HandlePointer(uint32_t windowId, int x, int y, UINT clientMessage, int button, bool down, int clicks) {
  HWND window = WindowFromNativeId(windowId);
  if (!window) return;
  POINT screen{x, y};
  {
    // SDL's y counts from the top of the native window, strip included, while the origin is that
    // of the client area below it. With origin (100, 200) and a strip of 20, the point (5, 30)
    // becomes screen (105, 210).
    POINT origin;
    ClientOriginOnScreen(window, &origin);
    screen.x = origin.x + x;
    screen.y = origin.y - StripHeight(window) + y;
  }
  NotePointerScreen(screen.x, screen.y);
  if (button >= 0 && down) g_altAlone = false;  // Alt with a click is no tap
  ChromePointer(window, x, y);
  // Checked before the capture and the hit test, so the menu gets its release wherever the pointer
  // is now. The owner may have been destroyed since the press.
  if (button >= 0 && !down && g_buttonToChrome[button]) {
    HWND owner = g_buttonToChrome[button];
    g_buttonToChrome[button] = nullptr;
    if (IsLiveWindow(owner)) ChromeButton(owner, button, false);
    return;
  }
  // With a capture, the menu, the hit test and the cursor message are all skipped and the event
  // goes straight to the capturing window.
  HWND capture = GetCapture();
  if (!capture) {
    if (ChromeCapturesInput(window)) {
      if (button >= 0) {
        if (down) g_buttonToChrome[button] = window;
        ChromeButton(window, button, down);
      }
      return;
    }
    // Sent, not queued: the window procedure runs here and may destroy the window, so it is
    // checked again after each send.
    LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (!IsLiveWindow(window)) return;
    if (hit == HTMENU) {
      if (button >= 0) {
        if (down) g_buttonToChrome[button] = window;
        ChromeButton(window, button, down);
      }
      return;
    }
    if (hit != HTCLIENT) return;
    UINT trigger = clientMessage;
    SendMessageA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(HTCLIENT, trigger));
    if (!IsLiveWindow(window)) return;
  }
  HWND target = capture ? capture : window;
  POINT client = screen;
  ScreenToClient(target, &client);
  if (button >= 0) {
    // Updated before MouseKeyFlags is called, so a button-down message includes its own button and
    // a button-up message does not.
    g_buttonDown[button] = down;
    // SDL keeps counting quick clicks, and each even one is a double click: four in a row give
    // down, double, down, double.
    if (down && clicks >= 2 && (clicks % 2) == 0 && (target->windowClass->style & CS_DBLCLKS))
      clientMessage += 2;  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
  }
  QueueMessage(target, clientMessage, MouseKeyFlags(), MAKELPARAM(client.x, client.y));
}

UINT ButtonMessage(int button, bool down) {
  switch (button) {
    case 0: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case 1: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  }
}

// Other buttons give -1, which HandlePointer would take for a plain move; the caller must drop
// them first.
int ButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_MIDDLE: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    default: return -1;
  }
}

void HandleWheel(const SDL_MouseWheelEvent& wheel) {
  HWND window = WindowFromNativeId(wheel.windowID);
  if (!window) return;
  float notches = wheel.preciseY;
  // SDL reverses the sign for a flipped wheel; this turns it back.
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  int y = wheel.mouseY;
  if (ChromeCapturesInput(window) || (y < StripHeight(window) && !GetCapture())) {
    ChromeWheel(window, notches);
    return;
  }
  POINT screen;
  ClientOriginOnScreen(window, &screen);
  screen.x += wheel.mouseX;
  screen.y += y - StripHeight(window);
  // Precise wheels send fractions: half a notch becomes 60, and one notch back is -120, stored in
  // the high word as 0xFF88.
  int delta = (int)std::lround(notches * WHEEL_DELTA);
  // The wheel follows the focus, not the pointer, and its position stays in screen coordinates,
  // unlike that of the button messages.
  HWND target = GetFocus() ? GetFocus() : window;
  QueueMessage(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), (WORD)(short)delta),
               MAKELPARAM(screen.x, screen.y));
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  HWND window = WindowFromNativeId(event.windowID);
  if (!window) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: window->invalid = true; break;
    case SDL_WINDOWEVENT_MOVED: NativeMoved(window, event.data1, event.data2); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: NativeResized(window, event.data1, event.data2); break;
    case SDL_WINDOWEVENT_MINIMIZED: NativeMinimized(window); break;
    case SDL_WINDOWEVENT_MAXIMIZED: NativeMaximized(window); break;
    case SDL_WINDOWEVENT_RESTORED: NativeRestored(window); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: NativeFocus(window, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: NativeFocus(window, false); break;
    // A point far outside the window, so that nothing in the strip counts as under the pointer.
    case SDL_WINDOWEVENT_LEAVE: ChromePointer(window, -100000, -100000); break;
    case SDL_WINDOWEVENT_CLOSE: PostMessageA(window, WM_CLOSE, 0, 0); break;
    default: break;
  }
}

}  // namespace

bool EnsureEvents() {
  // One attempt only: a failed start is remembered and not tried again.
  if (!g_eventsTried) {
    g_eventsTried = true;
    g_eventsReady = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (g_eventsReady) g_wakeType = SDL_RegisterEvents(1);
  }
  return g_eventsReady;
}

bool EnsureVideo() {
  if (!g_videoTried) {
    g_videoTried = true;
    // Closing a window is a message to that window, never a quit of its own; SIGINT and SIGTERM
    // still arrive as SDL_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Lets the click that activates a window also arrive as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    g_videoReady = InitNativeVideo();
    EnsureEvents();
    const char* driver = g_videoReady ? SDL_GetCurrentVideoDriver() : nullptr;
    g_headless = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  }
  return g_videoReady;
}

namespace {

bool IsHeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool Set(const char* variable) { return variable && variable[0] != '\0'; }

// SDL_VIDEODRIVER is one driver's name or a comma-separated list of them.
bool AsksForHeadless(const char* wanted) {
  if (!Set(wanted)) return false;
  std::string list = wanted;
  // "x11,dummy" is tested as "x11", then as "dummy" from position 4. The last name sets start past
  // the end, which stops the loop.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (IsHeadlessDriver(list.substr(start, end - start).c_str())) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string UnusedDisplayNote(const char* display, const char* waylandDisplay, const char* wantedDriver,
                              const char* chosenDriver, const char* sdlError) {
  if (!Set(display) && !Set(waylandDisplay)) return "";
  // Silent when a headless driver was asked for; the note is for an unwanted fallback only.
  if (AsksForHeadless(wantedDriver) || !IsHeadlessDriver(chosenDriver)) return "";
  std::string note = "video: ";
  note += Set(display) ? std::string("DISPLAY=") + display : std::string("WAYLAND_DISPLAY=") + waylandDisplay;
  note += " is set, but SDL could not use it and chose its ";
  note += chosenDriver;
  note += " driver: no window is shown";
  if (Set(sdlError)) note += std::string(" (SDL: ") + sdlError + ")";
  return note;
}

bool InitNativeVideo() {
  static std::atomic<bool> noted{false};
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // The exchange lets only the first successful start print the note; a failed one returns above
  // without using it up.
  if (!noted.exchange(true)) {
    std::string note = UnusedDisplayNote(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                         std::getenv("SDL_VIDEODRIVER"), SDL_GetCurrentVideoDriver(), SDL_GetError());
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  }
  return true;
}

bool HeadlessVideo() {
  EnsureVideo();
  return g_headless;
}

bool IsHeadlessDisplay() { return HeadlessVideo(); }

uint32_t WakeEventType() { return g_wakeType; }

void WakeMessageWait() {
  // Both are tested because the ready flag is set before the type is registered, and another
  // thread may look in between.
  if (!g_eventsReady.load() || g_wakeType.load() == (uint32_t)-1) return;
  SDL_Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = g_wakeType;
  // The event carries nothing: it ends a wait in WaitNativeEvent, and TranslateNativeEvent ignores
  // its type.
  SDL_PushEvent(&event);
}

// The desktop's quit (SIGINT, SIGTERM, a session ending) is the system close of the window.
static void DesktopQuit() {
  HWND window = FirstTopLevelWindow();
  if (window)
    PostMessageA(window, WM_CLOSE, 0, 0);
  else
    PostQuitMessage(0);
}

void TranslateNativeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: DesktopQuit(); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(event.key); break;
    case SDL_TEXTINPUT: {
      HWND window = WindowFromNativeId(event.text.windowID);
      if (!window) window = TopLevelOf(KeyTarget(event.text.windowID));
      if (window) ChromeText(window, event.text.text);
      break;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches; those are dropped here and for the buttons
      // below.
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      HandlePointer(event.motion.windowID, event.motion.x, event.motion.y, WM_MOUSEMOVE, -1, false, 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = ButtonIndex(event.button.button);
      if (button < 0 || event.button.which == SDL_TOUCH_MOUSEID) break;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      HandlePointer(event.button.windowID, event.button.x, event.button.y, ButtonMessage(button, down), button,
                    down, event.button.clicks);
      break;
    }
    case SDL_MOUSEWHEEL: HandleWheel(event.wheel); break;
    default: break;
  }
}

void PumpNativeEvents() {
  // Comes before the SDL check, so a stop signal works even when SDL events could not start.
  if (TakeStopSignal()) DesktopQuit();
  if (!EnsureEvents()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) TranslateNativeEvent(event);
}

bool WaitNativeEvent(int timeoutMs) {
  if (!EnsureEvents()) return false;
  SDL_Event event;
  // Translates one event at most; whatever else is queued waits for the next call or for
  // PumpNativeEvents.
  if (!SDL_WaitEventTimeout(&event, timeoutMs)) return false;
  TranslateNativeEvent(event);
  return true;
}

// Without this, a later release could be matched to a handle whose window is gone.
void DropInputStateFor(HWND window) {
  for (HWND& owner : g_buttonToChrome)
    if (owner == window) owner = nullptr;
}
