// The device state that the engine reads: the Direct3D object and the one device, the main window,
// the back-buffer and window sizes, and the active flag of the main loop. The framework's operations
// (app/device_framework.h) open, reset and switch the device and write this record.
#pragma once
#include <cstdint>

#include "platform/win/win_types.h"

struct IDirect3D9;
struct IDirect3DDevice9;

struct FrameworkState {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  HWND focusWindow = nullptr;
  HMENU savedMenu = nullptr;
  LONG windowedStyle = 0;
  RECT boundsRect{};
  RECT clientRect{};
  int32_t createWidth = 1280;
  int32_t createHeight = 720;
  uint8_t windowed = 1;
  int32_t active = 0;               // true only while the pause count is 0
  uint8_t deviceLost = 0;
  uint8_t minimised = 0;
  uint8_t maximised = 0;
  uint8_t ignoreSizeChange = 0;
  uint8_t deviceObjectsCreated = 0;
  uint8_t deviceObjectsRestored = 0;
  uint8_t frameMoving = 1;
  uint8_t singleStep = 0;
  uint8_t showCursorInFullScreen = 0;
  uint8_t clipCursorInFullScreen = 1;
  uint8_t startInFullScreen = 0;
  uint8_t fatalErrorShown = 0;
  int32_t pauseCount = 0;
  int32_t backBufferWidth = 0;      // from the back-buffer description after creation or reset
  int32_t backBufferHeight = 0;
  // Present-parameter choices that the display options change; the present parameters are
  // rebuilt from them at every creation and reset.
  uint32_t presentInterval = 1;     // D3DPRESENT_INTERVAL_ONE; 0x80000000 for immediate
  uint32_t multiSampleType = 0;     // 0 none, 4 four samples
  uint32_t multiSampleQuality = 0;
  float time = 0;                   // framework time and elapsed time of the last frame
  float elapsedTime = 0;
};

extern FrameworkState g_framework;

bool IsAppActive();  // the pause count is 0
