/*
 * Keeps a slot's runtime arrays in step with the counts of its Model3 and rebuilds its mesh
 * buffers on request. A runtime is initialised once with its slot number, sized from the model
 * found there, and later released or destroyed. The arrays hold raw COM pointers, so entries must
 * be released before they are dropped. SetRenderType only records a type and raises
 * rebuildRequest; BuildRenderResources does the work later and lowers the request.
 */
#include "model/model_runtime.h"

#include <cstring>

#include "model/mesh_builders.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "render/gpu_skinning.h"
#include "render/scene_light.h"

void InitModelRuntime(ModelRuntime* runtime, int32_t slot) {
  runtime->boneStates.clear();
  runtime->materialBuffers.clear();
  runtime->textures.clear();
  runtime->imageInfos.clear();
  runtime->slot = slot;
  ResetModelRuntime(runtime);
}

// The slot number survives, so SizeModelRuntime can follow directly. Pointers still held are
// forgotten, so ReleaseModelRuntime has to run first on a runtime that owns resources.
void ResetModelRuntime(ModelRuntime* runtime) {
  runtime->sized = 0;
  runtime->ready = 0;
  runtime->type5OnProcessor = 0;
  runtime->boneStates.clear();
  runtime->materialBuffers.clear();
  runtime->textures.clear();
  runtime->imageInfos.clear();
}

// A negative count is taken as 0. Going from 5 to 3 releases entries 3 and 4 before the resize
// drops them; growing adds null textures.
void SizeModelRuntimeTextures(ModelRuntime* runtime, int32_t textureCount) {
  const size_t count = textureCount > 0 ? static_cast<size_t>(textureCount) : 0;
  for (size_t i = count; i < runtime->textures.size(); ++i)
    if (runtime->textures[i]) runtime->textures[i]->Release();  // a shrink must not leak a texture
  runtime->textures.resize(count, nullptr);
  runtime->imageInfos.resize(count, ImageInfo{});
}

void SizeModelRuntime(ModelRuntime* runtime) {
  Model3* model = GetModel(runtime->slot);
  if (!model) return;
  // The resize keeps bone states that already exist, so the loop below clears their blending too;
  // otherwise a blend of the previous model could carry on.
  runtime->boneStates.resize(static_cast<size_t>(model->boneCount > 0 ? model->boneCount : 0), BoneState{});
  for (BoneState& state : runtime->boneStates) {
    state.blendActive = 0;
    state.blendFromMotion = state.blendFromFrame = 0;
    state.blendFromAccumulator = 0;
    state.blendToMotion = state.blendToFrame = 0;
    state.blendToAccumulator = 0;
    state.blendWeight = state.blendSpeed = 0;
    state.blendStart = 0;
  }
  const size_t materials = static_cast<size_t>(model->materialCount > 0 ? model->materialCount : 0);
  for (size_t i = materials; i < runtime->materialBuffers.size(); ++i) {
    MaterialBuffer& b = runtime->materialBuffers[i];
    if (b.vertexBuffer) b.vertexBuffer->Release();
    if (b.indexBuffer) b.indexBuffer->Release();
  }
  runtime->materialBuffers.resize(materials, MaterialBuffer{});
  SizeModelRuntimeTextures(runtime, model->textureCount);
  // Set last, once the arrays have their sizes, since IsModelActive takes it as the sign that they
  // can be used.
  runtime->sized = 1;
}

// The lists keep their length and the pointers become null, so a second call, as from
// DestroyModelRuntime after a sweep, releases nothing twice.
void ReleaseModelRuntime(ModelRuntime* runtime) {
  runtime->sized = 0;
  runtime->ready = 0;
  for (MaterialBuffer& b : runtime->materialBuffers) {
    if (b.vertexBuffer) b.vertexBuffer->Release();
    if (b.indexBuffer) b.indexBuffer->Release();
    b.vertexBuffer = nullptr;
    b.indexBuffer = nullptr;
  }
  for (IDirect3DTexture9*& texture : runtime->textures) {
    if (texture) texture->Release();
    texture = nullptr;
  }
}

void DestroyModelRuntime(ModelRuntime* runtime) {
  ReleaseModelRuntime(runtime);
  // Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
  std::vector<BoneState>().swap(runtime->boneStates);
  std::vector<MaterialBuffer>().swap(runtime->materialBuffers);
  std::vector<IDirect3DTexture9*>().swap(runtime->textures);
  std::vector<ImageInfo>().swap(runtime->imageInfos);
}

bool SetRenderType(Model3* model, int32_t renderType) {
  if (!model) return false;
  model->renderType = (renderType == 3 && GetToonFlag()) ? 2 : renderType;
  model->rebuildRequest = 1;
  return true;
}

bool BuildRenderResources(Model3* model, int32_t slot) {
  if (!model || !model->loaded.Load() || !GetModelRuntime(slot)) return false;
  // A model without positions returns before the request is lowered, so its build stays pending
  // until it has some.
  if (model->positionCount <= 0 || model->rebuildRequest == 0) return true;
  model->rebuildRequest = 0;
  // The model does not record which type was built last, and renderType may already be the new
  // one, so the resources of these types are released whatever the type is now.
  ReleaseMeshType3(slot);
  ReleaseMeshType4(slot);
  ReleaseMeshType5(slot);
  ReleaseDisplacedModel(slot);
  if (model->version < 2009000 && (model->renderType == 4 || model->renderType == 5)) model->renderType = 3;
  bool built = true;
  ModelRuntime* runtime = GetModelRuntime(slot);
  // Decided after the version check above, which may have turned type 5 into 3. When set, type 4
  // buffers are built while renderType stays 5.
  runtime->type5OnProcessor = model->renderType == 5 && !BoneFxSkinsModel(*model);
  switch (runtime->type5OnProcessor ? 4 : model->renderType) {
    case 1: built = BuildMeshType1(model, slot); break;
    case 2: BuildMeshType2(model, slot); break;
    case 3: BuildMeshType3(model, slot); break;
    case 4: BuildMeshType4(model, slot); break;
    case 5: BuildMeshType5(model, slot); break;
    case 8: built = BuildDisplacedModel(model, slot); break;
    case 9: built = BuildMeshType9(model, slot); break;
    default: break;
  }
  // Type 0 matches no case, and the request is already down, so a failed build is not tried again
  // each frame. The call still returns true.
  if (!built) model->renderType = 0;
  return true;
}
