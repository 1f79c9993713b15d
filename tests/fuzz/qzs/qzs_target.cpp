// A compiled program as the player starts a work whose entry file is "Program.QZS" (ChooseEntryFile:
// the state, the reader, the restart), then a few update steps of the interpreter, whose lines may
// load the pictures and the model that the work folder holds, on the recording device.
#include "app/player.h"
#include "model/model_store.h"
#include "play/program.h"
#include "render/picture_store.h"
#include "render/text_font.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/model/qzp_builder.h"

namespace {
constexpr int kSteps = 4;
// A program whose lines jump back over a load line takes a new model slot with every pass, and a
// step runs up to a thousand lines: hundreds of loads a step, each a few hundred microseconds in the
// fuzz build, and every load after the first few runs the same code. Once a step leaves more models
// than this, the steps after it are not run (a step itself always runs whole); the store's limit of
// 1024 slots, which four such steps could reach, is left to the store's own tests.
constexpr int32_t kMostModels = 32;
}  // namespace

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  // What the seeds' lines name: a picture, a model and its texture.
  const std::vector<uint8_t> picture = FuzzSolidBmp(6, 6, 0, 255, 0);
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  FuzzWriteFile("picture.bmp", picture.data(), picture.size());
  FuzzWriteFile("skin.png", picture.data(), picture.size());
  FuzzWriteFile("model.qzp", model.data(), model.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("Program.QZS", data, size)) return;
  ChooseEntryFile();
  for (int step = 0; step < kSteps && GetModelCount() <= kMostModels; ++step) ProgramRun();
  ProgramFreeState();
  ReleaseAllPictures();
  DestroyAllModels();
  g_textQueue.clear();
  g_player.playMode = kPlayNothing;
  FuzzForgetDeviceCalls();
}
