// A .QZP model as a work's model command loads it (LoadModelFile: the reader, its textures and the
// post-processing), then what follows once the main loop sees it: ready, a motion switch with a
// blend, a few motion steps, and each frame's render-resource build, bone pose and CPU skinning, for
// every render type the mesh builders make, on the recording device.
#include "model/animation.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/motion.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  // The texture the seeds name beside the model.
  const std::vector<uint8_t> skin = FuzzSolidBmp(4, 4, 200, 100, 50);
  FuzzWriteFile("skin.png", skin.data(), skin.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("model.qzp", data, size)) return;
  const int32_t slot = LoadModelFile(-1, "model.qzp");
  if (Model3* model = slot >= 0 ? GetModel(slot) : nullptr) {
    MarkLoadedModelsReady();
    model->animated = 1;  // as a work that plays its motions
    SetMotionBlend(model, model->motionCount - 1, 0.05f);
    const int32_t fileType = model->renderType;
    for (int32_t renderType : {fileType, 1, 2, 3, 4, 5, 8, 9}) {
      SetRenderType(model, renderType);
      AdvanceModelMotion(model);
      UpdateModels();
    }
  }
  DestroyAllModels();
  FuzzForgetDeviceCalls();
}
