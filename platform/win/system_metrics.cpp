// Screen metrics from SDL's desktop mode, the fixed non-client sizes, and the reported OS version.
#include "platform/win/system_metrics.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "platform/win/window_internal.h"

namespace {

// Zero means no override, and both must be positive to take effect.
std::atomic<int> g_testScreenWidth{0}, g_testScreenHeight{0};

// The defaults describe version 6.2 of the NT line, the one GetVersionExA pairs with build 9200.
struct OsVersion {
  DWORD platform = VER_PLATFORM_WIN32_NT;
  DWORD major = 6;
  DWORD minor = 2;
};
OsVersion g_osVersion;

void ScreenSize(int* width, int* height) {
  if (g_testScreenWidth > 0 && g_testScreenHeight > 0) {
    *width = g_testScreenWidth;
    *height = g_testScreenHeight;
    return;
  }
  // Without a real display (offscreen and dummy drivers report a made-up mode) the layer reports a
  // common desktop, so headless runs size their windows as on a desktop.
  *width = 1920;
  *height = 1080;
  // The first size query may start SDL video. If that fails, the 1920 by 1080 set above stands.
  if (!EnsureVideo() || HeadlessVideo()) return;
  SDL_DisplayMode mode;
  // Asks for display 0 only; an error or an empty mode also leaves the fallback size in place.
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    *width = mode.w;
    *height = mode.h;
  }
}

}  // namespace

void SetScreenSizeForTest(int width, int height) {
  g_testScreenWidth = width;
  g_testScreenHeight = height;
}

int GetSystemMetrics(int index) {
  int width = 0, height = 0;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED:
      ScreenSize(&width, &height);
      // A maximized window's frame hangs over the screen edge on both sides, hence twice the frame
      // size.
      return index == SM_CXMAXIMIZED ? width + 2 * kFrameSize : width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      ScreenSize(&width, &height);
      return height;
    case SM_CYFULLSCREEN:
      ScreenSize(&width, &height);
      // The height left for a client area once the caption is taken off; the width above loses
      // nothing.
      return height - kCaptionHeight;
    case SM_CYMAXIMIZED:
      ScreenSize(&width, &height);
      return height + 2 * kFrameSize;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrameSize;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return kMenuStripHeight;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return kCaptionHeight + 2 * kFrameSize;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return 1;
    // An index not handled here gives 0, which a caller cannot tell from a real zero.
    default: return 0;
  }
}

void SetOsVersionForTest(DWORD platformId, DWORD major, DWORD minor) {
  // This platform value restores the defaults, and major and minor are then ignored.
  if (platformId == 0xFFFFFFFFu) {
    g_osVersion = OsVersion{};
    return;
  }
  g_osVersion = OsVersion{platformId, major, minor};
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must fill in the size beforehand. The longer OSVERSIONINFOEXA has another size and
  // is refused, with nothing written.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  info->dwMajorVersion = g_osVersion.major;
  info->dwMinorVersion = g_osVersion.minor;
  info->dwPlatformId = g_osVersion.platform;
  // The build number belongs to 6.2 alone; a version set through SetOsVersionForTest, such as 5.1,
  // reports build 0.
  info->dwBuildNumber = g_osVersion.platform == VER_PLATFORM_WIN32_NT && g_osVersion.major == 6 &&
                                g_osVersion.minor == 2
                            ? 9200
                            : 0;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  return TRUE;
}
