// An X file as a work's model command loads it (LoadModelFile: D3DXLoadMeshFromXA, the import with
// its textures and weld, the post-processing), then what follows once the main loop sees it: the
// render resources of a few render types and the skinning of each frame, and the model written
// back out as an X file and read again.
#include "model/animation.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/x_model.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  // The texture the seeds name beside the model.
  const std::vector<uint8_t> wood = FuzzSolidBmp(4, 4, 120, 80, 40);
  FuzzWriteFile("wood.bmp", wood.data(), wood.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("model.x", data, size)) return;
  const int32_t slot = LoadModelFile(-1, "model.x");
  if (Model3* model = slot >= 0 ? GetModel(slot) : nullptr) {
    MarkLoadedModelsReady();
    for (int32_t renderType : {model->renderType, 1, 9}) {
      SetRenderType(model, renderType);
      UpdateModels();
    }
    if (ExportXModel(slot, "out.x") == 1) LoadModelFile(-1, "out.x");
  }
  DestroyAllModels();
  FuzzForgetDeviceCalls();
}
