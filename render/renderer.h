// The one renderer: the per-frame scene render in its fixed order, the draw lists it builds and
// the pass number the mesh drawers read.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_math_types.h"

struct DrawEntry {
  int32_t object;      // index of the scene object
  int32_t modelSlot;
  int32_t material;    // index in the model's material list
  float x, y, z;       // the material's centre in model space
  float depth;         // distance of object position + centre from the eye, in view space
};

enum RenderPass : int32_t { kPassScene = 0, kPassBloom = 1, kPassShadowMap = 2 };

constexpr int32_t kMeshTableSlots = 1025;

struct Renderer {
  ~Renderer();  // frees the six effects
  int32_t pass = kPassScene;
  void* meshTables[4][kMeshTableSlots] = {};  // per model slot: RenderType 3, 8, 1 and 9 meshes
  int32_t modelsDrawn = 0;
  int32_t facesDrawn = 0;
  std::vector<DrawEntry> opaque;
  std::vector<DrawEntry> transparent;
  int32_t opaqueCount = 0, opaqueCapacity = 0;
  int32_t transparentCount = 0, transparentCapacity = 0;
};
extern Renderer g_renderer;

void DrawScene();
void SetScene3DEnabled(int32_t enabled);
int32_t GetScene3DEnabled();
int32_t GetModelsDrawn();
int32_t GetFacesDrawn();

// Culling of one scene object by where its position (at) and the point 5 units above it (above)
// map on the VirtualScreen; z is the depth before the perspective divide.
bool IsOutsideView(const D3DVECTOR& at, const D3DVECTOR& above);
// The per-object culling decision: the movie rule, then the view rule when cullTest is set.
bool DecideCulled(uint8_t movieMember, uint8_t cullTest, float x, float y, float z);

// Scene-object steps of the frame (the scene objects themselves are records of the model subsystem).
void MoveEffectBoundObjects();  // effect parts of kinds 3 and 4 place their scene objects
void CullSceneObjects();

// Hooks of the engine record that nothing fills in the player.
void Hook3DScene();
void Hook2DOverlay();
