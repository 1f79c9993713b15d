// The cube-map reflection of the shader path: the scene around scene object 0 rendered into the
// six faces of the cube target, and that object drawn with the cube as its environment. Nothing in
// the player calls these operations.
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_effect.h"
#include "render/effect_slots.h"
#include "render/mesh_draw.h"
#include "render/shader_path.h"
#include "render/shader_targets.h"

namespace {

float g_reflectionAngle = 0;  // degrees about Y; nothing sets it
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The object the first 3D map names for its reflection. No 3D map can be loaded yet.
bool FirstMapReflectionObject(int32_t*) { return false; }

// Falls back to identity when no transform is found, so the cube camera and the draws below have a
// defined matrix either way.
D3DXMATRIX WorldOf(int32_t object) {
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  if (const CharaTransform* transform = Chara_GetTransform(object)) world = transform->world;
  return world;
}

// Scene object 0 with its model, when it exists, is visible and its model is ready to draw.
Model3* ReflectedModel(int32_t* slot) {
  const QZ_Lib::CHARA_OBJECT* object = Chara_Get(0);
  // The slot index is tested before GetModel uses it. The output slot is written only when a model
  // is returned, so a caller must not rely on it after null.
  if (!object || !object->inUse || !object->visible || object->modelSlot < 0) return nullptr;
  Model3* model = GetModel(object->modelSlot);
  if (!IsModelActive(model)) return nullptr;
  *slot = object->modelSlot;
  return model;
}

void SetVector(ID3DXEffect* effect, const char* name, float x, float y, float z, float w) {
  const D3DXVECTOR4 v(x, y, z, w);
  effect->SetVector(name, &v);
}

// With w at 0 the length comes from x, y and z alone: (-25, 50, -25) has length about 61.24 and
// becomes about (-0.408, 0.816, -0.408).
void SetNormalizedLight(ID3DXEffect* effect, float x, float y, float z) {
  D3DXVECTOR4 light(x, y, z, 0), normal;
  D3DXVec4Normalize(&normal, &light);
  effect->SetVector("Light", &normal);
}

void RenderReflectionOf(int32_t object) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  // Has to stand before the first bind: its destructor puts the old target and depth back on each
  // way out, the failed effect load included.
  SavedRenderTargets saved;
  BindShaderTarget(g_shaderTargets.surface[kTargetCubeScratch], g_shaderTargets.depth);
  ClearShaderTarget(0xFF000000u, true);
  static constexpr EffectLoadLog log{"*** ERROR *** HLSL_3D.fx", nullptr, true};
  ID3DXEffect* effect = LoadEffectSlot(kEffectHlsl3D, log);
  if (!effect) {
    Log("*** Init Error *** RenderHLSL_Reflection()");
    return;
  }
  D3DXMATRIX world;
  D3DXMatrixRotationY(&world, g_reflectionAngle * kDegrees);
  effect->SetMatrix("World", &world);
  SetNormalizedLight(effect, -25, 50, -25);
  SetVector(effect, "Ambient", 1, 1, 1, 1);
  effect->SetTechnique("ReflectionBasicTechnique");
  // Both tables are indexed by D3DCUBEMAP_FACES (+X, -X, +Y, -Y, +Z, -Z), so their order must not
  // change. The two Y faces take a Z up vector, because an up vector parallel to the view
  // direction leaves the look-at matrix without a sideways axis.
  static const D3DXVECTOR3 kLook[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const D3DXVECTOR3 kUp[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  const D3DXMATRIX centre = WorldOf(0);
  for (int32_t face = 0; face < 6; ++face) {
    effect->SetFloat("uv_rot", 0);
    // The camera sits two units above the origin of object 0: with a translation of (10, 0, 5) the
    // eye is (10, 2, 5) and face 0 looks at (11, 2, 5).
    const D3DXVECTOR3 eye(centre._41, centre._42 + 2, centre._43);
    const D3DXVECTOR3 at(eye.x + kLook[face].x, eye.y + kLook[face].y, eye.z + kLook[face].z);
    D3DXMATRIX view, worldView, projection, wvp;
    D3DXMatrixLookAtLH(&view, &eye, &at, &kUp[face]);
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixPerspectiveLH(&projection, 1, 1, 0.1f, 10000);
    D3DXMatrixMultiply(&wvp, &worldView, &projection);
    effect->SetMatrix("WView", &worldView);
    effect->SetMatrix("WVProj", &wvp);
    IDirect3DSurface9* surface = nullptr;
    // A face whose surface cannot be had is skipped and the loop goes on with the next. A surface
    // that is returned carries a reference, dropped at the end of its turn.
    if (!g_shaderTargets.cube ||
        FAILED(g_shaderTargets.cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface)))
      continue;
    BindShaderTarget(surface, g_shaderTargets.depth);
    ClearShaderTarget(0xFF000000u, true);
    DrawReflectionObject(object, effect);
    surface->Release();
  }
}

}  // namespace

// Draws with whichever technique the caller has set. The model is that of scene object 0; the
// object argument picks only the world matrix. Parameters are set before Begin, so the passes see
// them.
void DrawReflectionObject(int32_t object, ID3DXEffect* effect) {
  if (!effect) return;
  SetVector(effect, "Diffuse", 1, 1, 1, 1);
  int32_t slot = -1;
  Model3* model = ReflectedModel(&slot);
  if (!model) return;
  const D3DXMATRIX world = WorldOf(object);
  effect->SetMatrix("World", &world);
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    DrawObjectPart(-1, slot, model);
  }
  effect->End();
}

// Sets no parameter and no technique: the caller must have set both on the effect. When Begin
// fails nothing is drawn and End is not called.
void DrawModelWithEffect(Model3* model, ID3DXEffect* effect) {
  if (!model || !effect) return;
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    DrawObjectPart(-1, model->slotIndex, model);
  }
  effect->End();
}

void RenderHLSL_Reflection() {
  int32_t object = -1;
  if (FirstMapReflectionObject(&object)) RenderReflectionOf(object);
}

// Uses the effect already in the slot and does not load it. The cube is only sampled here, so its
// faces have to be rendered beforehand by RenderReflectionOf.
void RenderCubeReflectionScene() {
  IDirect3DDevice9* device = g_framework.device;
  ID3DXEffect* effect = EffectInSlot(kEffectHlsl3D);
  if (!device || !effect || !Chara_Get(0)) return;
  SavedRenderTargets saved;
  BindShaderTarget(g_shaderTargets.surface[kTargetCubeScratch], g_shaderTargets.depth);
  D3DXMATRIX world, view, projection, worldView, wvp;
  D3DXMatrixRotationY(&world, 0);
  const D3DXVECTOR3 eye(g_engineScene.cameraEye), at(g_engineScene.cameraTarget), up(g_engineScene.cameraUp);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixMultiply(&worldView, &world, &view);
  // The projection is the one last set on the device, so it must be in place before this call.
  device->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&wvp, &worldView, &projection);
  effect->SetMatrix("World", &world);
  effect->SetMatrix("WView", &worldView);
  effect->SetMatrix("WVProj", &wvp);
  SetNormalizedLight(effect, 1, -1, 1);
  SetVector(effect, "Ambient", 0.2f, 0.2f, 0.2f, 1);
  BindShaderTarget(g_shaderTargets.surface[kTargetBlend], g_shaderTargets.depth);
  // Scene and object share this one clear. The scene's depth values are still there when the
  // object is drawn last, so nearer scenery can hide it.
  ClearShaderTarget(0xFF000000u, true);
  effect->SetTechnique("ReflectionBasicTechnique");
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  effect->SetMatrix("World", &identity);
  RenderHLSL_3D(effect);
  effect->SetTechnique("ReflectionTechnique");
  const D3DXMATRIX objectWorld = WorldOf(0);
  effect->SetMatrix("World", &objectWorld);
  effect->SetTexture("EnvTex", g_shaderTargets.cube);
  effect->SetFloat("Reflectivity", 0.2f);
  DrawReflectionObject(0, effect);
}
