// ModelRuntime: the per-slot companion of a Model3 that exists only while the player runs (bone
// states, per-material GPU buffers, loaded textures and their image information), and the render
// type of a model with its rebuild request.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_math_types.h"
#include "render/texture_loader.h"

struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct Model3;

struct BoneState {
  D3DMATRIX animated;       // model-space pose of the current frame
  D3DMATRIX bind;           // model-space bind pose: translation to the rest position
  D3DMATRIX rotationChain;
  float rotationChainQuat[4];
  uint8_t blendActive;
  int32_t blendFromMotion, blendFromFrame;
  float blendFromAccumulator;
  int32_t blendToMotion, blendToFrame;
  float blendToAccumulator;
  float blendWeight;
  float blendSpeed;
  uint8_t blendStart;
  D3DMATRIX held;
};

struct MaterialBuffer {
  IDirect3DVertexBuffer9* vertexBuffer;
  IDirect3DIndexBuffer9* indexBuffer;
  int32_t count;  // vertices (type 2) or indices (types 3 to 5); 0 = nothing to draw
};

struct ModelRuntime {
  uint8_t sized;  // written by the loading thread before the model's loaded byte
  uint8_t ready;  // written and read by the main thread only
  int32_t slot;
  std::vector<BoneState> boneStates;
  std::vector<MaterialBuffer> materialBuffers;
  std::vector<IDirect3DTexture9*> textures;
  std::vector<ImageInfo> imageInfos;
  // A render-type-5 model whose buffers hold type-4 vertices skinned on the processor, because
  // Bone.fx cannot skin it (more bones than its palette, or Bone.fx failed in this device lifetime).
  uint8_t type5OnProcessor;
};

void InitModelRuntime(ModelRuntime* runtime, int32_t slot);
void ResetModelRuntime(ModelRuntime* runtime);    // sized and ready 0, arrays emptied, nothing released
void SizeModelRuntime(ModelRuntime* runtime);     // to the model now in the slot
void SizeModelRuntimeTextures(ModelRuntime* runtime, int32_t textureCount);
void ReleaseModelRuntime(ModelRuntime* runtime);  // buffers and textures released, pointers null
void DestroyModelRuntime(ModelRuntime* runtime);  // released, then the arrays' storage freed
void DeleteSlotRuntime(int32_t slot);

bool SetRenderType(Model3* model, int32_t renderType);  // 3 is stored as 2 while the toon ramp is loaded
bool BuildRenderResources(Model3* model, int32_t slot);  // main thread, once per rendered frame
