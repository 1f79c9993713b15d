// Inside the platform layer only: what the graphics device does for the layer's window chrome.
//
// The SDL window of a top-level window holds the menu strip (its top MenuStripHeight rows, when a
// menu is attached) above the client area, so the client is the bottom client-height rows of the
// drawable: glViewport(0, 0, client width, client height) on the default framebuffer addresses it.
#pragma once
#include "platform/win/win_types.h"

// Draws the menu bar (and any open menu) with Dear ImGui over the top of the window's default
// framebuffer; call it after blitting the back buffer into the client area and before swapping, with
// the window's GL context current. It also runs the menu: it reads the pointer and keys routed to it
// and posts WM_ENTERMENULOOP, WM_EXITMENULOOP and WM_COMMAND. Without a menu (or a dialog) it
// draws nothing. A closed bar that looks as in the frames before is copied from a cached texture.
// The GL state it changes is restored; the framebuffer bindings are restored too. Returns true when
// it drew with ImGui (whose renderer may leave other bindings, such as textures and the vertex
// array, changed), false when it drew nothing or only copied the cached strip.
bool DrawWindowChrome(HWND window);

// Frees the chrome's GL objects; call it with the same GL context current before destroying that
// context (DestroyWindow does it too when the context is still current then). Drawing again later
// makes new objects in whatever context is current.
void ReleaseWindowChrome(HWND window);

int MenuStripHeight(HWND window);  // 0 without a menu
