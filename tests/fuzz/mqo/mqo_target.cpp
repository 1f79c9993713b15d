// A .mqo file as a work's model command loads it (with the texture its seeds name), drawn; and the
// same bytes through the strict ReadMqoModelChecked.
#include "model/model_importers.h"
#include "tests/fuzz/foreign_model_target.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/mqo_checked.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  const std::vector<uint8_t> wood = FuzzSolidBmp(4, 4, 120, 80, 40);
  FuzzWriteFile("wood.bmp", wood.data(), wood.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  FuzzForeignModel("model.mqo", data, size, nullptr, nullptr);
  char message[512];
  ReadMqoModelChecked("model.mqo", &message);
}
