// A .rok file as a work's model command loads it, then drawn.
#include "tests/fuzz/foreign_model_target.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
}

void FuzzOneInput(const uint8_t* data, size_t size) { FuzzForeignModel("model.rok", data, size, nullptr, nullptr); }
