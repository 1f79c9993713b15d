/*
 * Takes one input through load, render-type changes, updates and an optional write and reload,
 * then clears models and device records.
 */
#include "tests/fuzz/foreign_model_target.h"

#include "model/animation.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzForeignModel(const char* name, const uint8_t* data, size_t size, bool (*write)(int32_t, const char*),
                      const char* writtenName) {
  if (!FuzzWriteFile(name, data, size)) return;
  const int32_t slot = LoadModelFile(-1, name);
  if (Model3* model = slot >= 0 ? GetModel(slot) : nullptr) {
    MarkLoadedModelsReady();
    // The list copies the model's own type before SetRenderType runs, then come 1 and 9.
    for (int32_t renderType : {model->renderType, 1, 9}) {
      SetRenderType(model, renderType);
      UpdateModels();
    }
    if (write && write(slot, writtenName)) LoadModelFile(-1, writtenName);
  }
  // Also reached after a failed load; the reloaded copy's slot is not kept.
  DestroyAllModels();
  FuzzForgetDeviceCalls();
}
