// Test hooks: desktop events made up and pushed through the SDL queue, so they take the same
// translation path as real input.
#include <SDL.h>

#include <cstring>

#include "platform/win/keys.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_test_hooks.h"

namespace {

// Zeroing the whole union first means each field a hook leaves unset reads 0 in the translation;
// the type has to be written after that.
SDL_Event Blank(Uint32 type) {
  SDL_Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = type;
  return event;
}

// Events reach the translation at the next PeekMessageA / GetMessageA; without an SDL queue they
// are translated at once.
void Deliver(SDL_Event& event) {
  // SDL_PushEvent returns 1 only when the event was queued. A 0 (dropped by an event filter) or a
  // negative error falls through to direct translation, so the event is not lost.
  if (EnsureEvents() && SDL_PushEvent(&event) == 1) return;
  TranslateNativeEvent(event);
}

// Climbs only while the window has WS_CHILD and a parent, so a window that has a parent but lacks
// that style counts as its own top level. Null comes back as null. The walk reads the window's
// fields before the callers test liveness, so a non-null handle must still point to a window.
HWND TopLevel(HWND window) {
  while (window && (window->style & WS_CHILD) && window->parent) window = window->parent;
  return window;
}

// Any number other than 0 or 1 becomes the right button.
Uint8 SdlButton(int button) { return button == 0 ? SDL_BUTTON_LEFT : button == 1 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_RIGHT; }

// Sampled when the event is built, not when it is translated. Only the left-hand variants are
// reported, whichever side is held.
Uint16 ModifiersNow() {
  Uint16 mod = 0;
  if (IsKeyDown(VK_SHIFT)) mod |= KMOD_LSHIFT;
  if (IsKeyDown(VK_CONTROL)) mod |= KMOD_LCTRL;
  if (IsKeyDown(VK_MENU)) mod |= KMOD_LALT;
  return mod;
}

}  // namespace

void TestInjectKey(HWND window, int virtualKey, bool down, bool repeat) {
  HWND top = TopLevel(window);
  // Checked before nativeId is read; a null or dead window makes the hook do nothing.
  if (!IsLiveWindow(top)) return;
  SDL_Event event = Blank(down ? SDL_KEYDOWN : SDL_KEYUP);
  event.key.windowID = top->nativeId;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = (SDL_Scancode)SdlScancodeForVirtualKey(virtualKey);
  event.key.keysym.sym = SdlKeycodeForVirtualKey(virtualKey);
  event.key.keysym.mod = ModifiersNow();
  Deliver(event);
}

void TestInjectText(HWND window, const char* utf8) {
  HWND top = TopLevel(window);
  if (!IsLiveWindow(top) || !utf8) return;
  SDL_Event event = Blank(SDL_TEXTINPUT);
  event.text.windowID = top->nativeId;
  // The limit counts bytes, not characters. The last byte of the field is never written and keeps
  // the zero from Blank, which terminates text that fills the field.
  std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
  Deliver(event);
}

void TestInjectNativeMouseMove(HWND window, int x, int y) {
  HWND top = TopLevel(window);
  if (!IsLiveWindow(top)) return;
  SDL_Event event = Blank(SDL_MOUSEMOTION);
  event.motion.windowID = top->nativeId;
  event.motion.x = x;
  event.motion.y = y;
  Deliver(event);
}

void TestInjectNativeMouseButton(HWND window, int button, bool down, int x, int y) {
  HWND top = TopLevel(window);
  if (!IsLiveWindow(top)) return;
  SDL_Event event = Blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  event.button.windowID = top->nativeId;
  event.button.button = SdlButton(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  Deliver(event);
}

void TestInjectMouseMove(HWND window, int x, int y) {
  HWND top = TopLevel(window);
  // Native coordinates start above the menu strip: with a strip 20 high, client y 5 becomes native
  // y 25. No child offset is added, so for a child window x and y still count from the top-level
  // window's client area.
  if (top) TestInjectNativeMouseMove(top, x, y + StripHeight(top));
}

void TestInjectMouseButton(HWND window, int button, bool down, int x, int y) {
  HWND top = TopLevel(window);
  if (top) TestInjectNativeMouseButton(top, button, down, x, y + StripHeight(top));
}

void TestInjectMouseWheel(HWND window, int notches, int x, int y) {
  HWND top = TopLevel(window);
  if (!IsLiveWindow(top)) return;
  SDL_Event event = Blank(SDL_MOUSEWHEEL);
  event.wheel.windowID = top->nativeId;
  event.wheel.y = notches;
  // Set along with the integer count so that a reader of either field sees the same movement.
  event.wheel.preciseY = (float)notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  // The pointer position goes into mouseX and mouseY because the wheel event's own x and y are
  // scroll amounts.
  event.wheel.mouseX = x;
  event.wheel.mouseY = y + StripHeight(top);
  Deliver(event);
}

void TestInjectQuit() {
  SDL_Event event = Blank(SDL_QUIT);
  Deliver(event);
}

namespace {
// Goes by the same top-level and liveness rules as the input hooks, so closing or minimizing a
// child acts on its top-level window.
void InjectWindowEvent(HWND window, Uint8 what, int data1 = 0, int data2 = 0) {
  HWND top = TopLevel(window);
  if (!IsLiveWindow(top)) return;
  SDL_Event event = Blank(SDL_WINDOWEVENT);
  event.window.windowID = top->nativeId;
  event.window.event = what;
  event.window.data1 = data1;
  event.window.data2 = data2;
  Deliver(event);
}
}  // namespace

void TestInjectWindowClose(HWND window) { InjectWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }
void TestInjectMinimize(HWND window) { InjectWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED); }
void TestInjectRestore(HWND window) { InjectWindowEvent(window, SDL_WINDOWEVENT_RESTORED); }
