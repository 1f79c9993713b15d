// The default window procedure: what Windows does for the messages a procedure passes on.
#include "platform/win/keys.h"
#include "platform/win/window_internal.h"

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window)) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT:
      window->invalid = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &point);
      int width = 0, height = 0;
      ClientSize(window, &width, &height);
      if (point.x >= 0 && point.x < width && point.y >= 0 && point.y < height) return HTCLIENT;
      int strip = StripHeight(window);
      if (strip && point.x >= 0 && point.x < width && point.y < 0 && point.y >= -strip) return HTMENU;
      if (point.y < -strip && point.x >= 0 && point.x < width) return HTCAPTION;
      return HTBORDER;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ApplyClassCursor(window);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0u) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_KEYMENU: {  // the menu bar of the top-level window, run from the keyboard
          HWND top = window;
          while (top && (top->style & WS_CHILD) && top->parent) top = top->parent;
          if (top != window) return SendMessageA(top, message, wParam, lParam);
          ChromeOpenMenuByKeyboard(window, (int)lParam);
          break;
        }
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window to close, as the system menu would; F10 opens the menu bar.
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (wParam == VK_F10) SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSKEYUP:
      // A tap of Alt alone opens the menu bar.
      if (wParam == VK_MENU && window->altTapped) {
        window->altTapped = false;
        SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a letter drops the menu whose mnemonic it is.
      if (wParam != ' ') SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
      return 0;
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthA(window);
    case WM_GETTEXT:
      return GetWindowTextA(window, (LPSTR)lParam, (int)wParam);
    case WM_SETTEXT:
      return SetWindowTextA(window, (LPCSTR)lParam);
    case WM_POWERBROADCAST:
      return TRUE;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}
