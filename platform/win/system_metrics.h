// System metrics and the reported OS version, in the Windows shape.
#pragma once
#include "platform/win/win_types.h"

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CXFIXEDFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYFIXEDFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CXSIZEFRAME 32
#define SM_CYFRAME 33
#define SM_CYSIZEFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// Primary screen: the desktop's display mode; a notional 1920 x 1080 screen under the offscreen or
// dummy video driver and when there is no video at all. Full-screen client: the screen less the
// caption. Frame 1, caption 9 and menu bar 20 pixels (window.h tells why those sizes).
int GetSystemMetrics(int index);
void SetScreenSizeForTest(int width, int height);  // 0, 0 goes back to the real screen
bool IsHeadlessDisplay();  // offscreen or dummy video driver, or no video: nobody sees the window

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // the caller sets sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

// NT 6.2 (build 9200) unless a test sets another. FALSE when the size field is wrong.
BOOL GetVersionExA(OSVERSIONINFOA* info);
void SetOsVersionForTest(DWORD platformId, DWORD major, DWORD minor);  // platform 0xFFFFFFFF restores NT 6.2
