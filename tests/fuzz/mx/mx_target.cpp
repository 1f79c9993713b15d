// An .mx file as a work's model command loads it (with the texture its seeds name), drawn, written
// back with WriteMxModel and read.
#include "model/model_importers.h"
#include "tests/fuzz/foreign_model_target.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  const std::vector<uint8_t> wood = FuzzSolidBmp(4, 4, 120, 80, 40);
  FuzzWriteFile("wood.bmp", wood.data(), wood.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) { FuzzForeignModel("model.mx", data, size, WriteMxModel, "out.mx"); }
