// The render targets of the shader mode: six colour targets, their depth, the shadow map with its
// depth and the cube of the (unused) cube reflection.
#pragma once
#include <cstdint>

struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct IDirect3DCubeTexture9;

enum ShaderTargetIndex : int32_t {
  kTargetDepthOfField = 0,  // T0
  kTargetCubeScratch = 1,   // T1
  kTargetBloomBright = 2,   // T2
  kTargetBloomScaled = 3,   // T3
  kTargetScene = 4,         // T4
  kTargetBlend = 5,         // T5, what the post effect copies to the back buffer
  kShaderTargetCount = 6,
};

struct ShaderTargets {
  int32_t width = 1024, height = 1024;
  IDirect3DTexture9* texture[kShaderTargetCount] = {};
  IDirect3DSurface9* surface[kShaderTargetCount] = {};  // level 0 of each texture
  IDirect3DSurface9* depth = nullptr;                   // D24X8, for T0..T5
  IDirect3DTexture9* shadowMap = nullptr;               // R32F, else R16F
  IDirect3DSurface9* shadowSurface = nullptr;
  IDirect3DSurface9* shadowDepth = nullptr;             // D16
  IDirect3DCubeTexture9* cube = nullptr;
  uint8_t made = 0;
};
extern ShaderTargets g_shaderTargets;

// Makes every target anew. The made flag is set only when the six targets with their surfaces,
// both depth surfaces and the shadow map exist; otherwise everything made is freed again (and the
// caller switches the shader mode off).
enum class ShaderTargetsResult { kMade, kNoShadowMap, kTargetMissing };
ShaderTargetsResult MakeShaderTargets();
bool ShaderTargetsMade();
void ReleaseShaderTargets();  // made flag cleared, every target freed

// The device's render target 0 and depth-stencil surface, taken when made and set back (and their
// references dropped) when it ends.
class SavedRenderTargets {
 public:
  SavedRenderTargets();
  ~SavedRenderTargets();
  SavedRenderTargets(const SavedRenderTargets&) = delete;
  SavedRenderTargets& operator=(const SavedRenderTargets&) = delete;

 private:
  IDirect3DSurface9* target_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
};

// Render target 0 and the depth-stencil surface of one pass.
void BindShaderTarget(IDirect3DSurface9* target, IDirect3DSurface9* depth);
// Clears target (and Z, when asked) of the bound target to a colour.
void ClearShaderTarget(uint32_t colour, bool depth);
