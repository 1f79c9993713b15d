// Menus in the Windows shape. The menu bar of a window is drawn by the layer (Dear ImGui) in the
// strip at the top of the SDL window; opening it sends WM_ENTERMENULOOP, choosing an item posts
// WM_COMMAND with the item's id (after WM_EXITMENULOOP, as Windows orders them).
// Texts are CP932. Menu resources are registered by the application (there is no resource file).
#pragma once
#include "platform/win/win_types.h"

#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_UNCHECKED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u

HMENU CreateMenu();                       // a menu bar
HMENU CreatePopupMenu();
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);  // MF_POPUP: idOrPopup is the HMENU
BOOL DestroyMenu(HMENU menu);             // and its popups; detaches it from its window
BOOL SetMenu(HWND window, HMENU menu);    // the client area shrinks or grows by the strip (WM_SIZE)
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
BOOL IsMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);         // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);   // 0xFFFFFFFF for popups and bad positions
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);  // previous state, 0xFFFFFFFF when missing
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

// The application's menu resources: LoadMenuA(instance, MAKEINTRESOURCEA(id)) calls the builder
// registered for id and returns the menu it builds (a new menu each time, as a resource load does).
typedef HMENU (*MenuResourceBuilder)();
void RegisterMenuResource(WORD id, MenuResourceBuilder build);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);  // null for an unregistered id or a named resource
