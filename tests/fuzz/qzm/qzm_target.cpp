// A QZM motion list read into a new model (LoadQzmModel), written back out and read again.
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzm_format.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("motion.qzm", data, size)) return;
  const int32_t slot = AllocModelSlot();
  if (LoadQzmModel(slot, "motion.qzm") == 1 && WriteQzmModel(slot, "out.qzm") == 1) LoadQzmModel(AllocModelSlot(), "out.qzm");
  DestroyAllModels();
}
