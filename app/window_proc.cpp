/*
 * Handles the main window's messages: sizing, closing, keys, mouse, framework commands, and
 * painting while the loop is inactive. MainWindowClassProc hands each message to MenuCommand first
 * and then to WindowProc, which passes the larger cases to helpers. In WindowProc a break lets the
 * default handling follow, while a return ends the message there. Input and window state are left
 * in g_engineMain and g_framework for the loop to use. A close is put off while a synchronous load
 * is pumping messages.
 */
#include "app/window_proc.h"

#include "app/device_framework.h"
#include "app/framework_timer.h"
#include "app/display_options.h"
#include "app/player.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/frame_timing.h"
#include "model/lib_data_loader.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "render/renderer.h"
#include "sound/media.h"

namespace {

// These ids must stay apart from the player menu's, because MenuCommand and OnFrameworkCommand
// both see each WM_COMMAND.
constexpr UINT kCommandChooseDevice = 40002;
constexpr UINT kCommandSwitchScreen = 40003;
constexpr UINT kCommandToggleFrameMoving = 40004;
constexpr UINT kCommandSingleStep = 40005;
constexpr UINT kCommandClose = 40006;

void StorePoint(LPARAM lParam, int32_t* x, int32_t* y) {
  *x = MouseWordToCoordinate(LOWORD(lParam));
  *y = MouseWordToCoordinate(HIWORD(lParam));
}

LRESULT DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The media window reports its mode to its parent; a file that stopped plays again when it loops.
  if (message == kMediaNotifyMode && lParam == kMediaModeStopped) {
    if (Media::IsLooping()) Media::Replay();
    else Media::Stop();
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void OnSize(HWND window, WPARAM wParam, LPARAM lParam) {
  RECT rect;
  GetWindowRect(window, &rect);
  int32_t width = rect.right - rect.left;
  // The height follows from the width, so a height the user dragged to is replaced.
  int32_t height = SizedWindowHeight(width, g_engineMain.displayLayout, g_engineMain.osVersionCode);
  // This can send WM_SIZE back into this function. The same width gives the same height, so the
  // nested call changes nothing and the recursion ends.
  MoveWindow(window, rect.left, rect.top, width, height, TRUE);
  if (wParam != SIZE_MINIMIZED) {
    // Only a changed client size resets the device; a restore from minimised always does.
    if (g_framework.minimised) {
      g_framework.minimised = 0;
      ResetRenderDevice();
    } else {
      CheckClientSizeChange();
    }
    // Comes after the possible reset, because the window size globals follow the back buffer.
    SyncWindowSize();
  } else {
    g_framework.minimised = 1;
  }
}

// The close itself: the device released, the window destroyed, the quit posted.
void CloseWindowNow(HWND window) {
  // The device goes before the interface that made it, and both go before the window they draw to.
  ReleaseRenderDevice();
  if (g_framework.d3d) {
    g_framework.d3d->Release();
    g_framework.d3d = nullptr;
  }
  DestroyDebugFont();
  if (HMENU menu = GetMenu(window)) {
    // Detached before it is destroyed; a menu still attached would be destroyed again by
    // DestroyWindow.
    SetMenu(window, nullptr);
    DestroyMenu(menu);
  }
  DestroyWindow(window);
  PostQuitMessage(0);
  g_framework.window = nullptr;
  // WinMain and ChooseEntryFile test this pointer after a load to learn whether the window is
  // still there.
  if (g_engineMain.mainWindow == window) g_engineMain.mainWindow = nullptr;
}

// The window whose close is waiting for a load to end, or null.
HWND g_pendingClose = nullptr;

void RunPendingClose() {
  HWND window = g_pendingClose;
  // Cleared before the close. Several closes during one load each register this callback, and
  // later runs then find null and do nothing.
  g_pendingClose = nullptr;
  if (window && IsWindow(window)) CloseWindowNow(window);
}

// A close while a synchronous load pumps messages waits for the load to end: the loader thread
// may be creating a model's textures on the device the close releases.
void OnClose(HWND window) {
  if (IsSynchronousLoadPumping()) {
    if (!g_pendingClose) g_pendingClose = window;
    RunWhenSynchronousLoadsEnd(RunPendingClose);
    return;
  }
  CloseWindowNow(window);
}

// Sets *handled to true only for commands that are finished here. The toggle, the single step and
// unknown ids leave it false, so WindowProc goes on to the default handling.
LRESULT OnFrameworkCommand(HWND window, UINT command, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (command) {
    case kCommandChooseDevice:
      // Each SuspendLoop(true) needs its matching false once the dialog or the switch is over, or
      // the loop stays paused.
      SuspendLoop(true);
      ChooseDeviceDialog();
      SuspendLoop(false);
      return 0;
    case kCommandSwitchScreen:
      SuspendLoop(true);
      if (FAILED(SwitchScreenMode())) ShowDeviceError(static_cast<HRESULT>(0x8200000Cu), kDeviceErrorFatal);
      SuspendLoop(false);
      return 0;
    case kCommandToggleFrameMoving:
      g_framework.frameMoving = !g_framework.frameMoving;
      // The application timer follows the flag, so a pause does not count as running time.
      if (g_framework.frameMoving) FrameworkTimerStart();
      else FrameworkTimerStop();
      break;
    case kCommandSingleStep:
      // While frames are moving, the first single step only stops the timer. A further one moves
      // the stopped time on by a tenth of a second, which FrameRender then reads as 0.1 s elapsed.
      if (g_framework.frameMoving) FrameworkTimerStop();
      else FrameworkTimerAdvance();
      g_framework.frameMoving = 0;
      g_framework.singleStep = 1;
      break;
    case kCommandClose:
      SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  *handled = false;
  return 0;
}

}  // namespace

// A captured mouse can be left of or above the client area, and its negative position arrives as a
// large word: 65531 becomes -5, while 10000 stays 10000.
int32_t MouseWordToCoordinate(WORD word) { return word > 10000 ? static_cast<int32_t>(word) - 65536 : word; }

// Width 1286 in the wide layout gives 1292 * 0.5625 + 25 = 751.75, cut to 751; code 5 or 7 makes
// it 752, code 8 makes it 753, and a code below 5 makes it 743. Layout 1 with width 634 gives 640
// * 0.75 + 44 = 524 before the same correction. Code 6 and codes above 8 add nothing.
int32_t SizedWindowHeight(int32_t width, int32_t displayLayout, int32_t osVersionCode) {
  double h = displayLayout == 1 ? (width + 6) * 0.75 + 44 : (width + 6) * 0.5625 + 25;
  int32_t height = static_cast<int32_t>(h);
  if (osVersionCode < 5) height -= 8;
  else if (osVersionCode == 5 || osVersionCode == 7) height += 1;
  else if (osVersionCode == 8) height += 2;
  return height;
}

LRESULT CALLBACK MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MenuCommand(window, message, wParam, lParam);
  return WindowProc(window, message, wParam, lParam);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MouseState& mouse = g_engineMain.mouse;
  switch (message) {
    case WM_SIZE:
      OnSize(window, wParam, lParam);
      break;
    case WM_ACTIVATE:
      TimerResetRequest();
      break;
    case WM_PAINT:
      // An active loop presents its own frames, so this serves only a paused window. The break
      // matters: the default procedure validates the painted area, without which WM_PAINT would
      // keep coming.
      if (g_framework.device && !g_framework.active && g_framework.windowed && g_framework.deviceObjectsCreated &&
          g_framework.deviceObjectsRestored)
        PaintPresent();
      break;
    case WM_CLOSE:
      OnClose(window);
      return 0;
    case WM_SETCURSOR:
      // Returning 1 keeps the default procedure from putting the class cursor back.
      if (g_framework.active && !g_framework.windowed) {
        SetCursor(nullptr);
        if (g_framework.showCursorInFullScreen && g_framework.device) g_framework.device->ShowCursor(TRUE);
        return 1;
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = 100;
      info->ptMinTrackSize.y = 100;
      break;
    }
    case WM_NCHITTEST:
      // The whole window counts as client area in full screen, so there is no border or caption to
      // drag.
      if (!g_framework.windowed) return HTCLIENT;
      break;
    case WM_KEYDOWN:
      // The key tables are indexed by virtual key code, and codes of 256 or more are ignored.
      if (wParam < 256) {
        g_engineMain.keyDown[wParam] = 1;
        // Auto-repeat sends further key-down messages while a key is held; only a state of 0
        // becomes 1, so repeats do not count as new presses.
        if (g_engineMain.keyEdge[wParam] == 0) g_engineMain.keyEdge[wParam] = 1;
      }
      break;
    case WM_KEYUP:
      if (wParam < 256) {
        g_engineMain.keyDown[wParam] = 0;
        g_engineMain.keyEdge[wParam] = 3;
      }
      break;
    case WM_COMMAND: {
      bool handled = false;
      LRESULT result = OnFrameworkCommand(window, LOWORD(wParam), wParam, lParam, &handled);
      if (handled) return result;
      break;
    }
    case WM_SYSCOMMAND:
      if (!g_framework.windowed) {
        // Windows uses the low four bits of the command itself, so they are masked off before the
        // comparison.
        switch (wParam & 0xFFF0) {
          case SC_SIZE: case SC_MOVE: case SC_MAXIMIZE: case SC_KEYMENU: case SC_MONITORPOWER:
            return 1;
          default:
            break;
        }
      }
      break;
    case WM_MOUSEMOVE:
      StorePoint(lParam, &mouse.x, &mouse.y);
      if (g_framework.active && g_framework.device) {
        POINT cursor;
        GetCursorPos(&cursor);
        if (!g_framework.windowed) ScreenToClient(window, &cursor);
        g_framework.device->SetCursorPosition(cursor.x, cursor.y, 0);
      }
      break;
    case WM_LBUTTONDOWN:
      mouse.leftDown = 1;
      // With the capture held, the button-up still arrives when the mouse is released outside the
      // window. The other two buttons do the same.
      SetCapture(window);
      StorePoint(lParam, &mouse.leftDownX, &mouse.leftDownY);
      break;
    case WM_MBUTTONDOWN:
      mouse.middleDown = 1;
      SetCapture(window);
      StorePoint(lParam, &mouse.middleDownX, &mouse.middleDownY);
      break;
    case WM_RBUTTONDOWN:
      mouse.rightDown = 1;
      SetCapture(window);
      StorePoint(lParam, &mouse.rightDownX, &mouse.rightDownY);
      break;
    case WM_LBUTTONUP:
      mouse.leftDown = 0;
      ReleaseCapture();
      StorePoint(lParam, &mouse.leftUpX, &mouse.leftUpY);
      break;
    case WM_MBUTTONUP:
      mouse.middleDown = 0;
      ReleaseCapture();
      StorePoint(lParam, &mouse.middleUpX, &mouse.middleUpY);
      break;
    case WM_RBUTTONUP:
      mouse.rightDown = 0;
      ReleaseCapture();
      StorePoint(lParam, &mouse.rightUpX, &mouse.rightUpY);
      break;
    case WM_ENTERMENULOOP:
      // An open menu runs its own message loop; WM_EXITMENULOOP brings the matching resume.
      SuspendLoop(true);
      break;
    case WM_EXITMENULOOP:
      SuspendLoop(false);
      break;
    case WM_POWERBROADCAST:
      if (wParam == 0 || wParam == 7) return 1;  // suspend query, resume from suspend
      break;
    default:
      break;
  }
  return DefaultProcedure(window, message, wParam, lParam);
}

// Leaves the window alone while a video plays. The scene is drawn afresh only when displayLayout
// is 0; otherwise the back buffer is presented as it is.
void PaintPresent() {
  if (Media::IsVideoPlaying() || !g_framework.device) return;
  if (!g_engineMain.displayLayout) DrawScene();
  g_framework.device->Present(nullptr, nullptr, nullptr, nullptr);
}
