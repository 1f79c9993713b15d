// The menu bar run from the keyboard: what Windows' menu loop does after SC_KEYMENU, on the menu
// records, drawn with Dear ImGui in the menu strip.
#include "platform/win/menu_keyboard.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/win/chrome_internal.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/window_internal.h"

namespace {

// Runs a menu bar from the keyboard on a KeyMenuState: the highlighted title, and in open one
// highlighted index per dropped level. KeyMenuStart fills it, KeyMenuPress changes it key by key,
// and DrawKeyMenu shows it and applies clicks and hovering. The dropped menus are not stored;
// LevelMenu finds them again from the title through open, so a menu destroyed meanwhile is
// noticed. A command is chosen in Act or ActOnTitle, which hand out its id and close the state.
bool IsSeparator(const MenuItemRecord& item) { return (item.flags & MF_SEPARATOR) != 0; }
bool IsEnabled(const MenuItemRecord& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }
// A popup that was destroyed counts as none, so after a true answer item.popup can be read.
bool HasPopup(const MenuItemRecord& item) { return (item.flags & MF_POPUP) && IsLiveMenu(item.popup); }

// The next item from `from` in direction dir (+1 or -1) that is not a separator, wrapping around;
// from -1 starts before the first (dir +1) or after the last (dir -1). -1 when there is none.
int Step(HMENU menu, int from, int dir) {
  const int n = (int)menu->items.size();
  if (n == 0) return -1;
  // The starts -1 and n lie just outside the items: for n = 4, -1 with dir +1 gives (-1 + 1 + 4) %
  // 4 = 0, and 4 with dir -1 gives (4 - 1 + 4) % 4 = 3.
  int at = from < 0 ? (dir > 0 ? -1 : n) : from;
  for (int i = 0; i < n; ++i) {
    // Adding n keeps the remainder from going negative when stepping back from 0. The last of the
    // n tries is the starting item itself, so a lone usable item is returned again.
    at = (at + dir + n) % n;
    if (!IsSeparator(menu->items[(size_t)at])) return at;
  }
  return -1;
}

// The mnemonic of an item: the ASCII letter or digit after a single '&', upper case; 0 for none.
int Mnemonic(const std::string& text) {
  // Scanning byte by byte is enough: '&' is 0x26, and the second byte of a CP932 character is 0x40
  // or higher. A '&' at the very end names nothing.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      // "&&" stands for a literal ampersand, so both are skipped: "A&&B&C" yields 'C'.
      ++i;
      continue;
    }
    const unsigned char c = (unsigned char)text[i + 1];
    // The first single '&' decides, even when what follows is no ASCII letter or digit and the
    // answer is 0.
    return c < 0x80 && std::isalnum(c) ? std::toupper(c) : 0;
  }
  return 0;
}

// The items a typed key names: by their mnemonics, or, when no mnemonic matches, by the first
// letter of the items that have none (as Windows does for menus written without '&').
std::vector<int> Matches(HMENU menu, int key) {
  std::vector<int> byMnemonic, byFirstLetter;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItemRecord& item = menu->items[i];
    if (IsSeparator(item) || item.text.empty()) continue;
    const int mnemonic = Mnemonic(item.text);
    if (mnemonic == key) byMnemonic.push_back((int)i);
    const unsigned char first = (unsigned char)item.text[0];
    if (mnemonic == 0 && first < 0x80 && std::toupper(first) == key) byFirstLetter.push_back((int)i);
  }
  return byMnemonic.empty() ? byFirstLetter : byMnemonic;
}

// The bar can change or be destroyed between two keys or frames, so the title index is checked
// again before bar->items is indexed with it.
bool TitleFits(const KeyMenuState& state, HMENU bar) {
  return IsLiveMenu(bar) && state.title >= 0 && state.title < (int)bar->items.size();
}

// The menu shown at a dropped level: the title's popup, then each highlighted item's popup.
HMENU LevelMenu(const KeyMenuState& state, HMENU bar, size_t level) {
  if (!TitleFits(state, bar)) return nullptr;
  const MenuItemRecord& title = bar->items[(size_t)state.title];
  if (!HasPopup(title)) return nullptr;
  HMENU menu = title.popup;
  // Level k reads the entries 0 to k-1, so open needs at least that many. With open {2, 0}, level
  // 1 is the popup of item 2 in the title's menu, and the 0 is only the highlight within it.
  for (size_t l = 0; l < level; ++l) {
    const int at = state.open[l];
    if (at < 0 || at >= (int)menu->items.size() || !HasPopup(menu->items[(size_t)at])) return nullptr;
    menu = menu->items[(size_t)at].popup;
  }
  return menu;
}

void Close(KeyMenuState* state) {
  state->active = false;
  state->open.clear();
}

// Drops the highlighted title's menu with its first (or last) item highlighted.
bool Drop(KeyMenuState* state, HMENU bar, bool last) {
  if (!TitleFits(*state, bar)) return false;
  const MenuItemRecord& title = bar->items[(size_t)state->title];
  if (!HasPopup(title) || !IsEnabled(title)) return false;
  // One entry means one dropped level. Step gives -1 for a menu without a usable item; it then
  // drops with nothing highlighted.
  state->open.assign(1, Step(title.popup, -1, last ? -1 : 1));
  return true;
}

void MoveTitle(KeyMenuState* state, HMENU bar, int dir) {
  // Read before open is cleared: moving along the bar drops the next menu only if one was dropped.
  // If the new title has no popup or is disabled, just its highlight moves.
  const bool dropped = !state->open.empty();
  const int next = Step(bar, state->title, dir);
  if (next >= 0) state->title = next;
  state->open.clear();
  if (dropped) Drop(state, bar, false);
}

// Enter on item `index` of the deepest dropped menu: a popup opens, a command is chosen.
KeyMenuResult Act(KeyMenuState* state, HMENU bar, int index, UINT* chosen) {
  // Callers make sure that open is not empty; otherwise size() - 1 would wrap around.
  HMENU menu = LevelMenu(*state, bar, state->open.size() - 1);
  if (!menu || index < 0 || index >= (int)menu->items.size()) return KeyMenuResult::kOpen;
  // The highlight moves before the item is tested, so a disabled item gets highlighted but does
  // nothing more.
  state->open.back() = index;
  const MenuItemRecord& item = menu->items[(size_t)index];
  if (!IsEnabled(item) || IsSeparator(item)) return KeyMenuResult::kOpen;
  if (HasPopup(item)) {
    state->open.push_back(Step(item.popup, -1, 1));
    return KeyMenuResult::kOpen;
  }
  *chosen = item.id;
  Close(state);
  return KeyMenuResult::kChosen;
}

// Enter on the highlighted title: its menu drops, or the bar's own command is chosen.
KeyMenuResult ActOnTitle(KeyMenuState* state, HMENU bar, UINT* chosen) {
  // The title is indexed unchecked, so callers must have passed TitleFits first.
  const MenuItemRecord& title = bar->items[(size_t)state->title];
  if (HasPopup(title)) {
    Drop(state, bar, false);
    return KeyMenuResult::kOpen;
  }
  if (!IsEnabled(title) || IsSeparator(title)) return KeyMenuResult::kOpen;
  *chosen = title.id;
  Close(state);
  return KeyMenuResult::kChosen;
}

// A typed letter or digit: one match acts, several highlight the next of them in turn.
KeyMenuResult Type(KeyMenuState* state, HMENU bar, int key, UINT* chosen) {
  const bool onBar = state->open.empty();
  HMENU menu = onBar ? bar : LevelMenu(*state, bar, state->open.size() - 1);
  if (!menu) return KeyMenuResult::kOpen;
  const std::vector<int> matches = Matches(menu, key);
  if (matches.empty()) return KeyMenuResult::kOpen;
  const int current = onBar ? state->title : state->open.back();
  if (matches.size() > 1) {
    // Matches come in ascending order, so the first one past the current item is the next, and
    // matches[0] is the wrap: for {1, 4, 6}, item 4 leads to 6 and item 6 to 1.
    int next = matches[0];
    for (int m : matches)
      if (m > current) {
        next = m;
        break;
      }
    (onBar ? state->title : state->open.back()) = next;
    return KeyMenuResult::kOpen;
  }
  if (!onBar) return Act(state, bar, matches[0], chosen);
  state->title = matches[0];
  return ActOnTitle(state, bar, chosen);
}

RECT ItemRect() {
  // ImGui reports the item submitted last, so this must be called right after the widget it
  // measures.
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return RECT{(LONG)min.x, (LONG)min.y, (LONG)max.x, (LONG)max.y};
}

}  // namespace

bool KeyMenuStart(KeyMenuState* state, HMENU bar, int character) {
  *state = KeyMenuState{};
  if (!IsLiveMenu(bar)) return false;
  const int first = Step(bar, -1, 1);
  if (first < 0) return false;
  // Without a character the first title is highlighted and nothing drops; with one, the matching
  // title's menu drops at once.
  if (character == 0) {
    state->active = true;
    state->title = first;
    return true;
  }
  const int key = character < 0x80 ? std::toupper(character) : 0;
  const std::vector<int> matches = key ? Matches(bar, key) : std::vector<int>{};
  if (matches.empty()) return false;
  state->active = true;
  // When several titles share the letter, the first is taken. If its menu cannot drop, the bar
  // stays active with that title highlighted.
  state->title = matches[0];
  Drop(state, bar, false);
  return true;
}

KeyMenuResult KeyMenuPress(KeyMenuState* state, HMENU bar, int virtualKey, UINT* chosen) {
  if (!state->active) return KeyMenuResult::kClosed;
  // Checked once here, so the cases below can index the bar with the title.
  if (!TitleFits(*state, bar)) {
    Close(state);
    return KeyMenuResult::kClosed;
  }
  KeyMenuResult result = KeyMenuResult::kOpen;
  const bool dropped = !state->open.empty();
  switch (virtualKey) {
    case VK_MENU:
    case VK_F10:
      Close(state);
      break;
    case VK_ESCAPE:
      // Escape goes back one step at a time: submenu, menu, highlighted title, closed.
      if (dropped)
        state->open.pop_back();
      else
        Close(state);
      break;
    case VK_LEFT:
      // Inside a submenu Left returns to its parent; in the title's own menu or on the bar it
      // moves to the previous title.
      if (state->open.size() > 1)
        state->open.pop_back();
      else
        MoveTitle(state, bar, -1);
      break;
    case VK_RIGHT: {
      HMENU menu = dropped ? LevelMenu(*state, bar, state->open.size() - 1) : nullptr;
      const int at = dropped ? state->open.back() : -1;
      // Right opens the highlighted submenu if it is enabled; on anything else, or with nothing
      // dropped, it moves to the next title. Act cannot choose a command here, as the item has a
      // popup.
      if (menu && at >= 0 && at < (int)menu->items.size() && HasPopup(menu->items[(size_t)at]) &&
          IsEnabled(menu->items[(size_t)at]))
        result = Act(state, bar, at, chosen);
      else
        MoveTitle(state, bar, 1);
      break;
    }
    case VK_DOWN:
    case VK_UP: {
      const int dir = virtualKey == VK_DOWN ? 1 : -1;
      if (!dropped) {
        // Down drops the menu with its first item highlighted, Up with its last.
        Drop(state, bar, dir < 0);
        break;
      }
      if (HMENU menu = LevelMenu(*state, bar, state->open.size() - 1)) state->open.back() = Step(menu, state->open.back(), dir);
      break;
    }
    case VK_RETURN:
    case VK_SEPARATOR:
      result = dropped ? Act(state, bar, state->open.back(), chosen) : ActOnTitle(state, bar, chosen);
      break;
    default:
      // Virtual key codes of digits and letters equal their upper case ASCII codes, so they can be
      // compared with mnemonics as they are.
      if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        result = Type(state, bar, virtualKey, chosen);
      break;
  }
  // This test must come first: choosing a command also closes the state, and the line below would
  // report kClosed and lose the choice.
  if (result == KeyMenuResult::kChosen) return result;
  return state->active ? KeyMenuResult::kOpen : KeyMenuResult::kClosed;
}

// Called for each frame while the menu is active. Clicks are only noted while drawing and applied
// after the loops, so the levels are not rearranged by them halfway through. The two rectangle
// lists are appended to and not emptied here.
KeyMenuResult DrawKeyMenu(KeyMenuState* state, HMENU bar, UINT* chosen, std::vector<std::pair<int, RECT>>* barRects,
                          std::vector<std::pair<UINT, RECT>>* itemRects) {
  if (!state->active || !TitleFits(*state, bar)) {
    Close(state);
    return KeyMenuResult::kClosed;
  }
  RECT titleRect{};
  int clickedTitle = -1;
  if (ImGui::BeginMainMenuBar()) {
    for (size_t i = 0; i < bar->items.size(); ++i) {
      const MenuItemRecord& item = bar->items[i];
      if (IsSeparator(item)) continue;
      ImGui::PushID((int)i);
      if (ImGui::MenuItem(MenuLabel(item.text, nullptr).c_str(), nullptr, (int)i == state->title, IsEnabled(item)))
        clickedTitle = (int)i;
      const RECT rect = ItemRect();
      barRects->push_back({(int)i, rect});
      if (!(item.flags & MF_POPUP)) itemRects->push_back({item.id, rect});
      if ((int)i == state->title) titleRect = rect;
      ImGui::PopID();
    }
    ImGui::EndMainMenuBar();
  }

  // ImGui's own focus and navigation are kept off these windows, since the keys are handled by
  // KeyMenuPress.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  // Hovering counts only while the pointer moves; a resting pointer would otherwise pull the
  // highlight back after each arrow key.
  const bool pointerMoved = ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0;
  ImVec2 at((float)titleRect.left, (float)titleRect.bottom);
  int clickedLevel = -1, clickedItem = -1;
  for (size_t level = 0; level < state->open.size(); ++level) {
    HMENU menu = LevelMenu(*state, bar, level);
    if (!menu) {
      // A level whose menu no longer exists is dropped along with those below it.
      state->open.resize(level);
      break;
    }
    ImGui::SetNextWindowPos(at);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    char name[48];
    // The level is part of the name because ImGui tells windows apart by name.
    std::snprintf(name, sizeof name, "##keyboard_menu_%d", (int)level);
    ImGui::Begin(name, nullptr, flags);
    ImGui::PopStyleColor();
    ImVec2 next = at;
    for (size_t j = 0; j < menu->items.size(); ++j) {
      const MenuItemRecord& item = menu->items[j];
      ImGui::PushID((int)j);
      if (IsSeparator(item)) {
        ImGui::Separator();
        ImGui::PopID();
        continue;
      }
      std::string shortcut;
      std::string label = MenuLabel(item.text, &shortcut);
      if (HasPopup(item)) label += "  >";
      else if (!shortcut.empty()) label += "    " + shortcut;
      if ((item.flags & MF_CHECKED)) label = "    " + label;
      const bool highlighted = level < state->open.size() && state->open[level] == (int)j;
      if (ImGui::Selectable(label.c_str(), highlighted, IsEnabled(item) ? 0 : ImGuiSelectableFlags_Disabled)) {
        clickedLevel = (int)level;
        clickedItem = (int)j;
      }
      const RECT rect = ItemRect();
      if (item.flags & MF_CHECKED)
        ImGui::RenderCheckMark(ImGui::GetWindowDrawList(), ImVec2((float)rect.left + 2, (float)rect.top + 2),
                               ImGui::GetColorU32(ImGuiCol_Text), (float)(rect.bottom - rect.top) - 4);
      if (pointerMoved && ImGui::IsItemHovered() && level < state->open.size()) {
        // Levels below the hovered one close. Hovering only moves the highlight; a submenu opens
        // by click or key.
        state->open.resize(level + 1);
        state->open[level] = (int)j;
      }
      if (!HasPopup(item)) itemRects->push_back({item.id, rect});
      // The next level starts at the height of the highlighted row; its x is then set to this
      // window's right edge, beyond the row's padding.
      if (highlighted) next = ImVec2((float)rect.right, (float)rect.top);
      ImGui::PopID();
    }
    next.x = ImGui::GetWindowPos().x + ImGui::GetWindowSize().x;
    ImGui::End();
    at = next;
  }

  if (clickedTitle >= 0) {
    // The dropped title clicked again closes the menu; another title drops its own.
    if (clickedTitle == state->title && !state->open.empty()) {
      Close(state);
      return KeyMenuResult::kClosed;
    }
    state->title = clickedTitle;
    state->open.clear();
    return ActOnTitle(state, bar, chosen);
  }
  if (clickedLevel >= 0) {
    // Act works on the deepest level, so the clicked one is made the deepest: with open {2, 0, 1},
    // a click in level 0 leaves {2}, and Act puts the clicked item in its place.
    state->open.resize((size_t)clickedLevel + 1);
    return Act(state, bar, clickedItem, chosen);
  }
  // The click that presses an item makes it active; the window under it still counts as hovered.
  if (ImGui::IsMouseClicked(0) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    Close(state);
    return KeyMenuResult::kClosed;
  }
  return KeyMenuResult::kOpen;
}
