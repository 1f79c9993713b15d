// Inside the window layer only: the menu bar run from the keyboard, as Windows runs it after a tap of
// Alt or F10 (WM_SYSCOMMAND SC_KEYMENU): a highlighted title, its menu dropped with Down or Enter,
// the arrows to walk titles and items, Enter or an item's mnemonic to choose, Escape to step back.
// The menu strip draws it and sends the menu loop messages, the same ones the pointer path sends.
#pragma once
#include <utility>
#include <vector>

#include "platform/win/win_types.h"

struct KeyMenuState {
  bool active = false;
  int title = 0;          // the bar item highlighted
  std::vector<int> open;  // one entry per dropped menu, outermost first: its item highlighted
};

enum class KeyMenuResult { kOpen, kClosed, kChosen };

// Starts on the bar. Character 0 highlights the first title; another character drops the menu of
// the title it is the mnemonic of, and with no such title the menu does not start (false).
bool KeyMenuStart(KeyMenuState* state, HMENU bar, int character);

// A key pressed while the keyboard menu runs; kChosen sets *chosen to the command.
KeyMenuResult KeyMenuPress(KeyMenuState* state, HMENU bar, int virtualKey, UINT* chosen);

// Draws the bar with its highlighted title and the dropped menus in the current ImGui frame; a
// click picks a title or an item as the keys would, a click elsewhere closes. The rectangles drawn
// go to the test hooks' lists.
KeyMenuResult DrawKeyMenu(KeyMenuState* state, HMENU bar, UINT* chosen, std::vector<std::pair<int, RECT>>* barRects,
                          std::vector<std::pair<UINT, RECT>>* itemRects);
