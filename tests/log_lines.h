// What the engine logged, read from the list box of the log window (open it first).
#pragma once
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/win/list_box.h"
#include "platform/win/messages.h"

inline std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  HWND list = LogListBox();
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char line[256] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    lines.push_back(line);
  }
  return lines;
}

inline void ClearLogLines() { SendMessageA(LogListBox(), LB_RESETCONTENT, 0, 0); }
