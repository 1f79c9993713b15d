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
  FuzzWritePictures(5, 3);  // the part pictures the seeds name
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
