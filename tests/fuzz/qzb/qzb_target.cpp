// A 2D bone model as a movie's 2D bone model track loads it (Bone2D_Load into the track's slot,
// after changing into the track's folder, with the textures the file names), then a few frames as
// the main loop runs them (the frame step, pose, bind pose and skinning, the draw of the 2D
// overlay) on the recording device, and the model written back and read again.
#include <cstdio>

#include "content/bone2d.h"
#include "core/engine_records.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
constexpr int kFrames = 4;
constexpr int32_t kSlot = 3;
}

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  // The picture the seeds name.
  const std::vector<uint8_t> red = FuzzSolidBmp(4, 4, 255, 0, 0);
  FuzzWriteFile("red.bmp", red.data(), red.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("model.QZB", data, size)) return;
  if (Bone2D_Load(kSlot, "model.QZB") == 1) {
    for (int frame = 0; frame < kFrames; ++frame) {
      Bone2D_AdvanceAll();
      Bone2D_Update();
      Bone2D_Draw();
    }
    if (Bone2D_Save(kSlot, "saved.QZB") == 1) Bone2D_Load(kSlot + 1, "saved.QZB");
  }
  Bone2D_FreeAll();
  FuzzForgetDeviceCalls();
}
