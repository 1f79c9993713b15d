// The engine pieces that targets share: the recording device in place of the engine's device (it
// keeps textures and buffers in memory and opens no window), message boxes answered at once with
// their first button, and the LoaderLock and mesh scratch that model loads and builds use.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/scratch_arrays.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/message_box.h"
#include "platform/win/threads.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"

inline IRecordingDevice9* g_fuzzRecorder = nullptr;

inline void FuzzUseRecordingDevice() {
  SetMessageBoxAnswerer([](HWND, const char*, const char*, UINT type) { return MessageBoxFirstButton(type); });
  g_fuzzRecorder = CreateRecordingDevice(640, 480);
  g_framework.device = g_fuzzRecorder;
  g_framework.backBufferWidth = 640;
  g_framework.backBufferHeight = 480;
}

// The recording device keeps every call; an input's calls are dropped after it.
inline void FuzzForgetDeviceCalls() { g_fuzzRecorder->ClearRecords(); }

inline void FuzzStartModelStore() {
  InitializeCriticalSection(&g_engineMain.loaderLock);
  if (!g_meshScratch) g_meshScratch = std::calloc(static_cast<size_t>(g_vertexCapacity), 40 * 6);
}

// A w x h 24-bit BMP of one colour, for the pictures a seed names.
inline std::vector<uint8_t> FuzzSolidBmp(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  return MakeSolidBmp(w, h, r, g, b);
}

// The pictures seeds name: "red.bmp" (8 x 16) and "green.qzi" (w x h, two skipped words, width,
// height, then B, G, R, A pixels of opaque green).
inline void FuzzWritePictures(uint8_t greenWidth, uint8_t greenHeight) {
  const std::vector<uint8_t> red = FuzzSolidBmp(8, 16, 255, 0, 0);
  std::vector<uint8_t> green(16 + size_t{greenWidth} * greenHeight * 4, 0);
  green[8] = greenWidth;
  green[12] = greenHeight;
  for (size_t i = 16; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  FuzzWriteFile("red.bmp", red.data(), red.size());
  FuzzWriteFile("green.qzi", green.data(), green.size());
}
