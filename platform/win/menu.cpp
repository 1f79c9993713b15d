// Menu records, their attachment to windows and the application's menu resources.
#include "platform/win/menu.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win/window_internal.h"

namespace {

// Keeps the menu records behind the HMENU handles, which are plain pointers. g_menus lists the
// menus that exist, and the functions taking a menu look the handle up there before they read
// through it. A window and its bar point at each other; SetMenu makes both links and DetachMenu
// breaks them. Builders registered under a number are run by LoadMenuA to make menus.
std::vector<HMENU> g_menus;
std::map<WORD, MenuResourceBuilder>& Resources() {
  // Built at first use, so a registration made during static initialization finds the map ready.
  static std::map<WORD, MenuResourceBuilder> resources;
  return resources;
}

HMENU NewMenu(bool bar) {
  HMENU menu = new HMENU__;
  menu->bar = bar;
  g_menus.push_back(menu);
  return menu;
}

// The item an id or a position names; popups are searched too when by command.
MenuItemRecord* FindItem(HMENU menu, UINT item, UINT flags) {
  if (!IsLiveMenu(menu)) return nullptr;
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  // The search goes depth first and the first match wins. The pointer it returns leads into an
  // items vector, so it must not be kept across an AppendMenuA on that menu.
  for (MenuItemRecord& record : menu->items) {
    if (!(record.flags & MF_POPUP) && !(record.flags & MF_SEPARATOR) && record.id == item) return &record;
    if (record.flags & MF_POPUP) {
      if (MenuItemRecord* inner = FindItem(record.popup, item, flags)) return inner;
    }
  }
  return nullptr;
}

}  // namespace

bool IsLiveMenu(HMENU menu) { return menu && std::find(g_menus.begin(), g_menus.end(), menu) != g_menus.end(); }

void DetachMenu(HMENU menu) {
  if (!IsLiveMenu(menu) || !menu->window) return;
  // The window's link is cleared only while it still names this menu; a window that has another
  // bar keeps it. No size change is announced here, so a caller that needs one must do it, as
  // SetMenu does.
  if (IsLiveWindow(menu->window) && menu->window->menu == menu) menu->window->menu = nullptr;
  menu->window = nullptr;
}

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }
BOOL IsMenu(HMENU menu) { return IsLiveMenu(menu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  if (!IsLiveMenu(menu)) return FALSE;
  MenuItemRecord item;
  item.flags = flags;
  if (flags & MF_POPUP) {
    HMENU popup = (HMENU)idOrPopup;
    if (!IsLiveMenu(popup) || popup == menu) return FALSE;
    item.popup = popup;
    // The owner decides who destroys the popup: DestroyMenu leaves alone a popup whose owner is
    // another menu. A popup appended to two menus belongs to the later one.
    popup->owner = menu;
  } else {
    item.id = (UINT)idOrPopup;
  }
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  menu->items.push_back(item);
  if (menu->window) DrawMenuBar(menu->window);
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (!IsLiveMenu(menu)) return FALSE;
  // Popups go first, while this record's items can still be read. The live test comes before the
  // owner is read, so a popup listed twice is destroyed once.
  for (MenuItemRecord& item : menu->items)
    if (item.popup && IsLiveMenu(item.popup) && item.popup->owner == menu) DestroyMenu(item.popup);
  // Windows would leave the window holding a dead handle; we detach it. No WM_SIZE: the usual
  // caller destroys the window next.
  DetachMenu(menu);
  g_menus.erase(std::remove(g_menus.begin(), g_menus.end(), menu), g_menus.end());
  delete menu;
  return TRUE;
}

BOOL SetMenu(HWND window, HMENU menu) {
  if (!IsLiveWindow(window) || !IsTopLevel(window)) return FALSE;
  if (menu && !IsLiveMenu(menu)) return FALSE;
  if (window->menu == menu) return TRUE;
  // The client size is measured before and after the change, so swapping one bar for another sends
  // no size notice when the client area stays the same.
  int oldWidth = 0, oldHeight = 0;
  ClientSize(window, &oldWidth, &oldHeight);
  if (window->menu) DetachMenu(window->menu);
  if (menu) {
    // A menu is the bar of one window at a time, so it is taken from the window that had it.
    if (menu->window && menu->window != window) DetachMenu(menu);
    menu->window = window;
  }
  window->menu = menu;
  // The window rectangle stays; the client area gives or takes the strip.
  int newWidth = 0, newHeight = 0;
  ClientSize(window, &newWidth, &newHeight);
  window->invalid = true;
  if (newWidth != oldWidth || newHeight != oldHeight) NotifyClientSizeChanged(window);
  return TRUE;
}

HMENU GetMenu(HWND window) { return IsLiveWindow(window) && IsLiveMenu(window->menu) ? window->menu : nullptr; }

BOOL DrawMenuBar(HWND window) {
  if (!IsLiveWindow(window)) return FALSE;
  window->invalid = true;
  return TRUE;
}

int GetMenuItemCount(HMENU menu) { return IsLiveMenu(menu) ? (int)menu->items.size() : -1; }

UINT GetMenuItemID(HMENU menu, int position) {
  if (!IsLiveMenu(menu) || position < 0 || position >= (int)menu->items.size()) return 0xFFFFFFFFu;
  const MenuItemRecord& item = menu->items[position];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (!IsLiveMenu(menu) || position < 0 || position >= (int)menu->items.size()) return nullptr;
  return menu->items[position].popup;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
  MenuItemRecord* record = FindItem(menu, item, flags);
  if (!record) return 0;
  if (!buffer || maxCount <= 0) return (int)record->text.size();
  // One byte is kept for the terminating zero: "Open" with maxCount 3 copies "Op" and returns 2.
  int length = std::min((int)record->text.size(), maxCount - 1);
  std::memcpy(buffer, record->text.data(), length);
  buffer[length] = 0;
  return length;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItemRecord* record = FindItem(menu, item, flags);
  if (!record) return 0xFFFFFFFFu;
  UINT previous = record->flags & (MF_GRAYED | MF_DISABLED);
  // Only these two bits are replaced. MF_ENABLED is 0, so passing it clears both: flags 0x9
  // (checked and grayed) become 0x8, and 1 is returned.
  record->flags = (record->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItemRecord* record = FindItem(menu, item, flags);
  if (!record) return 0xFFFFFFFFu;
  DWORD previous = record->flags & MF_CHECKED;
  record->flags = (record->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

void RegisterMenuResource(WORD id, MenuResourceBuilder build) {
  // A null builder removes the registration; a second builder for the same id replaces the first.
  if (build)
    Resources()[id] = build;
  else
    Resources().erase(id);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  // A resource number travels in the pointer itself, so a value above 0xFFFF is a real string
  // address and is never read as a number.
  ULONG_PTR id = (ULONG_PTR)name;
  if (id > 0xFFFF) return nullptr;  // only numbered resources exist
  auto it = Resources().find((WORD)id);
  return it == Resources().end() ? nullptr : it->second();
}
