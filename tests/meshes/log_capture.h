// The engine's log lines of a test's span: the log window is opened (with no executable folder, so
// no file is written) and its list box read back.
#pragma once
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "core/log.h"
#include "platform/win/list_box.h"
#include "platform/win/messages.h"

class LogCapture {
 public:
  LogCapture() {
    saved_ = g_engineMain.executableFolder[0];
    g_engineMain.executableFolder[0] = '\0';
    OpenLogWindow();
  }
  ~LogCapture() {
    CloseLogWindow();
    g_engineMain.executableFolder[0] = saved_;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    HWND list = LogListBox();
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char line[300] = {};
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      lines.emplace_back(line);
    }
    return lines;
  }
  // How many lines hold the text.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  char saved_ = '\0';
};
