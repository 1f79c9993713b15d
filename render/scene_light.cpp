/*
 * Stores the light, colour, blend and text settings that the draw code picks up later, mostly
 * without touching the device. SetLighting, ApplyBlendMode and SetupToonStage do write device
 * state, and do nothing without a device. ResetSceneLight restores the values kept here, but not
 * those the setters put into the engine records: ambient colour, light target and shadow-map flag.
 */
#include "render/scene_light.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_math.h"

SceneLight g_sceneLight;

namespace {
float g_lastFadeLevel = -1.0f;  // so the first level handed in is always stored
int32_t g_blendMode = kBlendAlpha;
float g_textSize = 1.0f;
uint8_t g_toonFlag = 0;
}  // namespace

void ResetSceneLight() {
  g_sceneLight = SceneLight{};
  g_lastFadeLevel = -1.0f;
  g_blendMode = kBlendAlpha;
  g_textSize = 1.0f;
  g_toonFlag = 0;
}

bool SetLightPosition(float x, float y, float z) {
  g_sceneLight.x = x;
  g_sceneLight.y = y;
  g_sceneLight.z = z;
  return true;
}

bool SetLightColor(float r, float g, float b) {
  g_sceneLight.r = r;
  g_sceneLight.g = g;
  g_sceneLight.b = b;
  return true;
}

void SetAmbientColor(float r, float g, float b) {
  g_engineMain.ambientColor[0] = r;
  g_engineMain.ambientColor[1] = g;
  g_engineMain.ambientColor[2] = b;
}

void SetFadeLevel(float level) {
  // The comparison is with the last level handed in, not with g_sceneLight.fadeLevel: a direct
  // write to that field is not undone by passing the same level again.
  if (level == g_lastFadeLevel) return;
  g_lastFadeLevel = level;
  g_sceneLight.fadeLevel = level;
}

void SetLightTarget(float x, float y, float z) { g_engineScene.lightTarget = {x, y, z}; }
void SetShadowMapFlag(uint8_t on) { g_engineScene.shadowMapFlag = on; }

void SetLighting(uint8_t on) {
  if (g_framework.device) g_framework.device->SetRenderState(D3DRS_LIGHTING, on);
}

void SetBlendMode(int32_t mode) { g_blendMode = mode; }
int32_t GetBlendMode() { return g_blendMode; }

// With source 200 at alpha 0.5 over 100, alpha blending gives 150, adding 200 and reverse
// subtraction 0; the fourth mode ignores alpha and saturates.
void ApplyBlendMode() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  DWORD op, dest, src;
  switch (g_blendMode) {
    case kBlendAlpha: op = D3DBLENDOP_ADD; dest = D3DBLEND_INVSRCALPHA; src = D3DBLEND_SRCALPHA; break;
    case kBlendAdd: op = D3DBLENDOP_ADD; dest = D3DBLEND_ONE; src = D3DBLEND_SRCALPHA; break;
    case kBlendReverseSubtract: op = D3DBLENDOP_REVSUBTRACT; dest = D3DBLEND_ONE; src = D3DBLEND_SRCALPHA; break;
    case kBlendOnePlusOne: op = D3DBLENDOP_ADD; dest = D3DBLEND_ONE; src = D3DBLEND_ONE; break;
    default: return;
  }
  device->SetRenderState(D3DRS_BLENDOP, op);
  device->SetRenderState(D3DRS_DESTBLEND, dest);
  device->SetRenderState(D3DRS_SRCBLEND, src);
}

void SetTextSize(float size) { g_textSize = size; }
float GetTextSize() { return g_textSize; }
void SetToonFlag(uint8_t on) { g_toonFlag = on; }
uint8_t GetToonFlag() { return g_toonFlag; }

void SetupToonStage() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  D3DXVECTOR3 light(g_sceneLight.x, g_sceneLight.y, g_sceneLight.z);
  // An up vector parallel to the view direction gives no usable view matrix, so a vertical light
  // such as (0, 10, 0) takes (-10, 0, 0).
  D3DXVECTOR3 up = (light.x == 0 && light.z == 0) ? D3DXVECTOR3(-light.y, 0, 0) : D3DXVECTOR3(0, 1, 0);
  D3DXVECTOR3 origin(0, 0, 0);
  D3DXMATRIX view, rotation, scaling, translation, m;
  D3DXMatrixLookAtLH(&view, &origin, &light, &up);
  D3DXMatrixRotationX(&rotation, -D3DX_PI / 2);
  // With the shift by 0.5, a normal component from -1 to 1 becomes a coordinate from 0.01 to 0.99,
  // just inside the texture's edge; v is flipped.
  D3DXMatrixScaling(&scaling, 0.49f, -0.49f, 1.0f);
  D3DXMatrixTranslation(&translation, 0.5f, 0.5f, 0.0f);
  D3DXMatrixMultiply(&m, &view, &rotation);
  D3DXMatrixMultiply(&m, &m, &scaling);
  D3DXMatrixMultiply(&m, &m, &translation);
  device->SetTransform(D3DTS_TEXTURE1, &m);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}
