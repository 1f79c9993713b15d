/*
 * Loads an image file into a slot's runtime texture list, then copies the image's width and height
 * into the model's own texture entry.
 */
#include "model/model_texture.h"

#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "render/texture_loader.h"

void LoadModelTexture(int32_t slot, int32_t index, const char* path) {
  ModelRuntime* runtime = GetModelRuntime(slot);
  if (!runtime || index < 0 || static_cast<size_t>(index) >= runtime->textures.size() ||
      static_cast<size_t>(index) >= runtime->imageInfos.size())
    return;
  LoadTexture(&runtime->textures[index], path, &runtime->imageInfos[index]);
  // When the texture is null after loading, the model keeps the size it had.
  if (!runtime->textures[index]) return;
  Model3* model = GetModel(slot);
  if (!model || static_cast<size_t>(index) >= model->textures.size()) return;
  model->textures[index].width = static_cast<int32_t>(runtime->imageInfos[index].Width);
  model->textures[index].height = static_cast<int32_t>(runtime->imageInfos[index].Height);
}
