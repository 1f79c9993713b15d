// A .QZO compound object as a tool loads it (LoadQzoObject into a slot, with the part models and
// textures it names from the work folder), then a few frames as the main loop runs them (the update
// step, the part matrices), a change to its last motion, and the object written back and read again.
#include "model/chara_object.h"
#include "model/compound_object.h"
#include "model/model_store.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/model/qzp_builder.h"

namespace {
constexpr int kFrames = 4;
constexpr int32_t kSlot = 2;
}  // namespace

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  // The part models the seeds name, and their texture.
  const std::vector<uint8_t> part = BuildQzpFixture(2020000);
  FuzzWriteFile("arm.QZP", part.data(), part.size());
  FuzzWriteFile("hand.QZP", part.data(), part.size());
  const std::vector<uint8_t> skin = FuzzSolidBmp(4, 4, 200, 100, 50);
  FuzzWriteFile("skin.png", skin.data(), skin.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("object.QZO", data, size)) return;
  if (LoadQzoObject(kSlot, "object.QZO")) {
    for (int frame = 0; frame < kFrames; ++frame) {
      AdvanceCompoundObjects();
      UpdateCompoundObjects();
      if (frame == 1) SetCompoundObjectMotion(GetCompoundObject(kSlot), GetCompoundObject(kSlot)->motionCount - 1);
    }
    if (WriteQzoFile(kSlot, "saved.QZO")) LoadQzoObject(kSlot + 1, "saved.QZO");
  }
  FreeAllCompoundObjects();
  DestroyAllModels();
  Chara_DestroyAll();  // the objects' scene objects, so that the process ends holding none
  FuzzForgetDeviceCalls();
}
