// The built-in "LISTBOX" class: lines, selection and the top line, answered through its messages.
#include "platform/win/list_box.h"

#include <algorithm>
#include <cstring>

#include "platform/win/window_internal.h"

// Answers the list box messages from three fields of the window record: the lines, the selection
// (-1 for none) and the top line. wParam is read as a signed index up front, and count is taken
// before any change, so the cases that add or remove a line work out their answer from the old
// count. A message without a case goes to DefWindowProcA.
LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<std::string>& lines = window->listLines;
  int count = (int)lines.size();
  int index = (int)(INT_PTR)wParam;
  switch (message) {
    case LB_ADDSTRING:
      lines.push_back(lParam ? (const char*)lParam : "");
      if (window->style & LBS_SORT) {
        std::string added = lines.back();
        std::sort(lines.begin(), lines.end());
        // The sort may move the line, so its index is looked up by text; among equal lines the
        // first is reported: adding "b" to "a", "b" returns 1.
        return std::find(lines.begin(), lines.end(), added) - lines.begin();
      }
      return count;
    case LB_INSERTSTRING:
      if (index == -1) index = count;
      if (index < 0 || index > count) return LB_ERR;
      lines.insert(lines.begin() + index, lParam ? (const char*)lParam : "");
      // The selection stays on its line: with 2 selected, an insert at 0, 1 or 2 makes it 3. A
      // cleared selection (-1) is below every valid index and stays.
      if (window->listSelection >= index) ++window->listSelection;
      return index;
    case LB_DELETESTRING:
      if (index < 0 || index >= count) return LB_ERR;
      lines.erase(lines.begin() + index);
      if (window->listSelection == index) window->listSelection = -1;
      else if (window->listSelection > index) --window->listSelection;
      return count - 1;
    case LB_RESETCONTENT:
      lines.clear();
      window->listSelection = -1;
      window->listTop = 0;
      return 0;
    case LB_SETCURSEL:
      if (index == -1) {
        window->listSelection = -1;
        return LB_ERR;  // Windows answers LB_ERR for a cleared selection too
      }
      if (index < 0 || index >= count) return LB_ERR;
      window->listSelection = index;
      // This only scrolls up: top 5 and selection 2 give top 2, while top 2 and selection 5 leave
      // 2.
      window->listTop = std::min(window->listTop, index);
      return index;
    case LB_GETCURSEL:
      return window->listSelection;
    case LB_GETTEXTLEN:
      if (index < 0 || index >= count) return LB_ERR;
      return (LRESULT)lines[index].size();
    case LB_GETTEXT:
      // As on Windows the buffer must hold LB_GETTEXTLEN + 1 bytes.
      if (index < 0 || index >= count || !lParam) return LB_ERR;
      std::memcpy((char*)lParam, lines[index].c_str(), lines[index].size() + 1);
      return (LRESULT)lines[index].size();
    case LB_GETCOUNT:
      return count;
    case LB_SETTOPINDEX:
      if (index < 0 || (index >= count && count > 0)) return LB_ERR;
      window->listTop = index;
      return 0;
    case LB_GETTOPINDEX:
      return window->listTop;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
