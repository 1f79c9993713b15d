// An animated 2D object as the player starts a work whose entry file is "Start.QZA" (ChooseEntryFile:
// Obj2_Load with its part pictures, placed at (320, 240)), then a few frames of motion as the main
// loop runs them (the frame step, the motion applied to the parts) and the draw of the 2D overlay,
// on the recording device.
#include <cstdio>

#include "app/player.h"
#include "content/obj2.h"
#include "core/engine_records.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
constexpr int kFrames = 4;
}

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", FuzzWorkFolderWindows().c_str());
  // The part pictures the seeds name: a BMP and a 5 x 3 qzi.
  const std::vector<uint8_t> red = FuzzSolidBmp(8, 16, 255, 0, 0);
  std::vector<uint8_t> green(16 + 5 * 3 * 4, 0);
  green[8] = 5;
  green[12] = 3;
  for (size_t i = 16; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  FuzzWriteFile("red.bmp", red.data(), red.size());
  FuzzWriteFile("green.qzi", green.data(), green.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("Start.QZA", data, size)) return;
  ChooseEntryFile();
  for (int frame = 0; frame < kFrames; ++frame) {
    Obj2_AdvanceAll();
    Obj2_ApplyMotionAll();
    Obj2_DrawAll();
  }
  Obj2_FreeAll();
  g_player.playMode = kPlayNothing;
  FuzzForgetDeviceCalls();
}
