/*
 * Formats diagnostic lines and passes them to the stderr echo and, while the list box exists, to
 * that list box and a file. Log calls WriteLine, which calls AppendToFile, which calls Log again
 * when it has just created the file. The two window handles are the shared state: OpenLogWindow
 * sets them, and the window's destruction clears them, which also stops the file output.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>

#include "core/engine_records.h"
#include "platform/win/files.h"
#include "platform/win/keys.h"
#include "platform/win/system_metrics.h"
#include "platform/win/list_box.h"
#include "platform/win/log_echo.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

HWND g_logWindow = nullptr;
HWND g_logListBox = nullptr;
int32_t g_lineCounter = 0;
bool g_classRegistered = false;

constexpr int kLogWidth = 292;

void AppendToFile(const char* line) {
  // With an empty folder the path would start with a backslash and name the root of the current
  // drive.
  if (g_engineMain.executableFolder[0] == '\0') return;
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%s", g_engineMain.executableFolder, "_Log.txt");
  if (!g_engineScene.logReady) {
    FILE* created = FileOpen(path, "w");
    if (!created) return;
    // Must be set before the nested Log below, which would otherwise create the file again and
    // recurse without end. It stays set when the window closes, so a reopened window goes on
    // appending. If creation failed, the next line tries again.
    g_engineScene.logReady = 1;
    std::fclose(created);
    // Goes through this same path, so the announcement is the file's first line.
    Log("ログファイルが使用できる状態になりました。");
  }
  FILE* file = FileOpen(path, "a");
  if (!file) return;
  std::fputs(line, file);
  std::fputc('\n', file);
  std::fclose(file);
}

void WriteLine(const char* line) {
  AppendToFile(line);
  SendMessageA(g_logListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  // The list box is unsorted, so the counter equals the index of the line just added; selecting it
  // scrolls it into view.
  SendMessageA(g_logListBox, LB_SETCURSEL, static_cast<WPARAM>(g_lineCounter), 0);
  ++g_lineCounter;
}

}  // namespace

// Every line is echoed to stderr by the platform layer; the window and the file get it only while
// the log window exists.
void Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);  // cut to 255 characters
  va_end(args);
  if (g_logListBox) WriteLine(line);  // first: the file's announcement comes before the line, here too
  EchoLogLine(line);
}

// Nothing is formatted or written, but the caller's arguments are still evaluated.
void LogDetail(const char*, ...) {}

bool IsLogWindowOpen() { return g_logWindow != nullptr; }
HWND LogListBox() { return g_logListBox; }

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // WM_SIZE already arrives while the window is being created, before the list box exists.
      if (g_logListBox) MoveWindow(g_logListBox, 0, 0, LOWORD(lParam) - 8, HIWORD(lParam) - 32, TRUE);
      break;
    case WM_KEYUP:
      if (wParam == VK_ESCAPE) CloseLogWindow();
      break;
    case WM_DESTROY:
      // Runs however the window is destroyed, so Log stops sending to a list box that is going
      // away.
      if (window == g_logWindow) {
        g_logWindow = nullptr;
        g_logListBox = nullptr;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void OpenLogWindow() {
  if (g_logWindow) return;
  // The class outlives the window, so a second opening must not register it again.
  if (!g_classRegistered) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = LogWindowProc;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "LogWin";
    g_classRegistered = RegisterClassExA(&windowClass) != 0;
    if (!g_classRegistered) return;
  }
  RECT rect{0, 0, kLogWidth, GetSystemMetrics(SM_CYFULLSCREEN)};
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE);
  int height = rect.bottom;
  g_logWindow = CreateWindowExA(0, "LogWin", "Log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, rect.right - rect.left,
                                height, nullptr, nullptr, nullptr, nullptr);
  if (!g_logWindow) return;
  g_logListBox = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, kLogWidth,
                                 height + 32, g_logWindow, nullptr, nullptr, nullptr);
  // The new list box is empty, so its indices start at 0 again.
  g_lineCounter = 0;
}

void MoveLogWindow(int x, int y, int width, int height) {
  if (g_logWindow) MoveWindow(g_logWindow, x, y, width, height, TRUE);
}

void CloseLogWindow() {
  if (!g_logWindow) return;
  HWND window = g_logWindow;
  // DestroyWindow sends WM_DESTROY before it returns, so LogWindowProc clears both handles during
  // this call.
  DestroyWindow(window);
  g_logWindow = nullptr;
  g_logListBox = nullptr;
}
