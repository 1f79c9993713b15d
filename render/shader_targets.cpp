/*
 * Creates, frees and binds the Direct3D 9 surfaces that the shader passes draw into, all held in
 * one global record. MakeShaderTargets frees the old set, creates a new one on the current device
 * and keeps it only if it is complete. A pass then makes a SavedRenderTargets, binds a colour and
 * depth pair and clears it; the saved pair returns when that object goes out of scope. The
 * textures live in the default pool, which Direct3D wants released before a device reset, so
 * ReleaseShaderTargets has to run first.
 */
#include "render/shader_targets.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"

ShaderTargets g_shaderTargets;

namespace {

template <typename T>
void Free(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

IDirect3DTexture9* MakeTarget(IDirect3DDevice9* device, const ShaderTargets& t, D3DFORMAT format) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(static_cast<UINT>(t.width), static_cast<UINT>(t.height), 1, D3DUSAGE_RENDERTARGET,
                                   format, D3DPOOL_DEFAULT, &texture, nullptr)))
    return nullptr;
  return texture;
}

// The returned surface carries its own reference, apart from the texture's, so FreeTargets has to
// release both.
IDirect3DSurface9* LevelZero(IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
  return surface;
}

// The TRUE argument asks for discard: depth contents are not kept once another depth surface is
// bound, so a pass must clear Z after binding.
IDirect3DSurface9* MakeDepth(IDirect3DDevice9* device, const ShaderTargets& t, D3DFORMAT format) {
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(device->CreateDepthStencilSurface(static_cast<UINT>(t.width), static_cast<UINT>(t.height), format,
                                               D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr)))
    return nullptr;
  return surface;
}

// The cube is not tested, so a device that cannot make it still gets the shader mode; users of the
// cube check it for null.
bool Complete(const ShaderTargets& t) {
  for (int32_t i = 0; i < kShaderTargetCount; ++i)
    if (!t.texture[i] || !t.surface[i]) return false;
  return t.depth && t.shadowMap && t.shadowSurface && t.shadowDepth;
}

void FreeTargets(ShaderTargets* t) {
  for (int32_t i = 0; i < kShaderTargetCount; ++i) {
    Free(&t->surface[i]);
    Free(&t->texture[i]);
  }
  Free(&t->depth);
  Free(&t->shadowSurface);
  Free(&t->shadowMap);
  Free(&t->shadowDepth);
  Free(&t->cube);
}

}  // namespace

ShaderTargetsResult MakeShaderTargets() {
  IDirect3DDevice9* device = g_framework.device;
  ShaderTargets& t = g_shaderTargets;
  t.made = 1;
  Log("Shader 初期化");
  // At 2048 one A8R8G8B8 target takes 2048 × 2048 × 4 bytes, 16 MiB, against 4 MiB at 1024.
  t.width = t.height = g_engineMain.displayLayout ? 2048 : 1024;
  Log("Shader TexSize %d×%d", t.width, t.height);
  FreeTargets(&t);
  if (device) {
    for (int32_t i = 0; i < kShaderTargetCount; ++i) {
      t.texture[i] = MakeTarget(device, t, D3DFMT_A8R8G8B8);
      t.surface[i] = LevelZero(t.texture[i]);
    }
    t.depth = MakeDepth(device, t, D3DFMT_D24X8);
    Log("ShadowMap D3DFMT_R32F");
    t.shadowMap = MakeTarget(device, t, D3DFMT_R32F);
    if (!t.shadowMap) {
      Log("ShadowMap D3DFMT_R16F");
      t.shadowMap = MakeTarget(device, t, D3DFMT_R16F);
      if (!t.shadowMap) Log("ShadowMap 未対応");
    }
    t.shadowSurface = LevelZero(t.shadowMap);
    t.shadowDepth = MakeDepth(device, t, D3DFMT_D16);
    if (FAILED(device->CreateCubeTexture(static_cast<UINT>(t.width), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &t.cube, nullptr)))
      t.cube = nullptr;
  }
  if (Complete(t)) return ShaderTargetsResult::kMade;
  // A shader mode without all of its targets would draw frames without a scene.
  const bool shadowMap = t.shadowMap != nullptr;
  // The shadow map pointer is tested before this call because FreeTargets sets it to null, and the
  // result code depends on it.
  FreeTargets(&t);
  t.made = 0;
  return shadowMap ? ShaderTargetsResult::kTargetMissing : ShaderTargetsResult::kNoShadowMap;
}

bool ShaderTargetsMade() { return g_shaderTargets.made != 0; }

void ReleaseShaderTargets() {
  g_shaderTargets.made = 0;
  FreeTargets(&g_shaderTargets);
}

SavedRenderTargets::SavedRenderTargets() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  if (FAILED(device->GetRenderTarget(0, &target_))) target_ = nullptr;
  if (FAILED(device->GetDepthStencilSurface(&depth_))) depth_ = nullptr;
}

// A null saved depth is set back too, which leaves the device without a depth surface as before. A
// null colour target is skipped, since render target 0 cannot be null.
SavedRenderTargets::~SavedRenderTargets() {
  IDirect3DDevice9* device = g_framework.device;
  if (device && target_) device->SetRenderTarget(0, target_);
  if (device) device->SetDepthStencilSurface(depth_);
  Free(&target_);
  Free(&depth_);
}

void BindShaderTarget(IDirect3DSurface9* target, IDirect3DSurface9* depth) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  device->SetRenderTarget(0, target);
  device->SetDepthStencilSurface(depth);
}

void ClearShaderTarget(uint32_t colour, bool depth) {
  if (IDirect3DDevice9* device = g_framework.device)
    device->Clear(0, nullptr, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0u), colour, 1.0f, 0);
}
