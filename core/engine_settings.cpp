/*
 * Reads and changes engine-wide settings and converts points between world and screen. Most
 * setters just store a value in the global records, while the camera setters also push a new view
 * matrix to the device at once. The projection functions read their matrices back from the device,
 * so they reflect whatever was set there last. Before a device exists, matrix queries give the
 * identity and point conversions give zeros.
 */
#include "core/engine_settings.h"

#include <cmath>
#include <cstdio>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_math.h"
#include "platform/win/crt_random.h"
#include "platform/win/system_metrics.h"

namespace {
// The back-buffer size after the last SyncWindowSize; 1280 x 720 until then.
int32_t g_windowWidth = 1280;
int32_t g_windowHeight = 720;

}  // namespace

// Takes effect immediately, so moving eye and target in two calls leaves the device for a moment
// with the new eye and the old target.
void SetCameraEye(float x, float y, float z) {
  g_engineScene.cameraEye = {x, y, z};
  ApplyViewMatrix();
}

void SetCameraTarget(float x, float y, float z) {
  g_engineScene.cameraTarget = {x, y, z};
  ApplyViewMatrix();
}

void ApplyViewMatrix() {
  // The camera record is already updated at this point, so a later call with a device still picks
  // up the stored values.
  if (!g_framework.device) return;
  D3DXVECTOR3 eye(g_engineScene.cameraEye.x, g_engineScene.cameraEye.y, g_engineScene.cameraEye.z);
  D3DXVECTOR3 at(g_engineScene.cameraTarget.x, g_engineScene.cameraTarget.y, g_engineScene.cameraTarget.z);
  D3DXVECTOR3 up(g_engineScene.cameraUp.x, g_engineScene.cameraUp.y, g_engineScene.cameraUp.z);
  D3DXMATRIX view;
  // Needs an eye apart from the target and an up vector not parallel to the line between them, or
  // the view axes cannot be formed.
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  g_framework.device->SetTransform(D3DTS_VIEW, &view);
}

void GetCameraEye(D3DVECTOR* out) { *out = g_engineScene.cameraEye; }
void GetCameraTarget(D3DVECTOR* out) { *out = g_engineScene.cameraTarget; }

// The sign of fadeSpeed carries the direction, so speed is expected to be positive here and in
// StartFadeOut. The level is left alone, and a fade continues from where it stands.
void StartFadeIn(float speed) { g_engineMain.fadeSpeed = speed; }
void StartFadeOut(float speed) { g_engineMain.fadeSpeed = -speed; }
void SetFadeState(float level) {
  g_engineMain.fadeLevel = level;
  g_engineMain.fadeSpeed = 0;
}

uint8_t GetVSync() { return g_engineScene.verticalSync; }

void QZ::CPU_PossessionSet(uint8_t on) {
  g_engineScene.cpuPossession = on;
  if (on) Log("CPU占有する QZ.CPU_PossessionSet()");
  else Log("CPU占有しない QZ.CPU_PossessionSet()");
}

uint8_t GetCpuPossession() { return g_engineScene.cpuPossession; }

void SetBackgroundColor(int32_t r, int32_t g, int32_t b) {
  g_engineMain.backgroundColor[0] = r;
  g_engineMain.backgroundColor[1] = g;
  g_engineMain.backgroundColor[2] = b;
}

void GetShadowColor(D3DCOLORVALUE* out) { *out = g_engineScene.shadowColor; }

int32_t RandomInt(int32_t n) { return n > 0 ? crt::rand() % n : 0; }

float RandomFloat(float max) {
  if (max <= 0) return 0;
  // A float past the int32 range (effect files can hold any) converts on x86 to INT32_MIN, and
  // rand() % INT32_MIN is rand(): the same here, without the undefined conversion.
  const float scaled = max * 1000.0f;
  // A NaN passes the first test, fails this comparison and takes the INT32_MIN branch too.
  const int32_t m = scaled < 2147483648.0f ? static_cast<int32_t>(scaled) : INT32_MIN;
  // A max under 0.001 truncates to 0, which the modulo below could not divide by.
  if (m == 0) return 0;
  // For max = 2.5, m is 2500 and the remainder 0 to 2499, so the result runs from 0 to 2.499.
  return static_cast<float>(crt::rand() % m) * 0.001f;
}

double GetEngineVersion() { return 2022.0219; }

char* GetEngineVersionText() {
  char* text = new char[16];
  std::snprintf(text, 16, "%4.4lf", GetEngineVersion());
  return text;
}

// Maps Windows versions to small codes: NT 5.0 gives 4, 5.1 gives 5, 6.0 gives 6, 6.1 gives 7 and
// 6.2 gives 8. A failed query or unknown platform gives 0.
int32_t GetOsVersionCode() {
  OSVERSIONINFOA info{};
  // GetVersionExA checks this size and fails if it is not set beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return 1;
    case VER_PLATFORM_WIN32_WINDOWS: return 2;
    case VER_PLATFORM_WIN32_NT:
      if (info.dwMajorVersion >= 6) return info.dwMinorVersion >= 2 ? 8 : info.dwMinorVersion == 1 ? 7 : 6;
      if (info.dwMajorVersion == 5) return info.dwMinorVersion >= 1 ? 5 : 4;
      return 3;
    default: return 0;
  }
}

// Video memory is only queried on old systems; the layer reports a current one, so this stays 0.
void GetVideoMemory(int32_t* total, int32_t* free, int32_t* used) {
  *total = *free = *used = 0;
}

int32_t GetWindowWidth() { return g_windowWidth; }
int32_t GetWindowHeight() { return g_windowHeight; }
void SetWindowSizeGlobals(int32_t width, int32_t height) {
  g_windowWidth = width;
  g_windowHeight = height;
}

void ProjectToScreen(D3DVECTOR* out, float x, float y, float z) {
  *out = {0, 0, 0};
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  D3DXMATRIX world, view, projection, combined;
  D3DXMatrixIdentity(&world);
  // Treats the point as already in world space. The identity stays on the device afterwards, so
  // code that needs another world matrix, UnprojectPoint included, must have it set again.
  device->SetTransform(D3DTS_WORLD, &world);
  device->GetTransform(D3DTS_VIEW, &view);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&combined, &world, &view);
  D3DXMatrixMultiply(&combined, &combined, &projection);
  D3DXVECTOR4 clip;
  D3DXVECTOR3 point(x, y, z);
  D3DXVec3Transform(&clip, &point, &combined);
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  // Maps -1..1 to pixels, with y flipped because screen rows count downwards. A ratio of 0.5 on a
  // 1280 wide viewport gives 1.5 x 1280 x 0.5 = 960.
  out->x = (clip.x / clip.w + 1.0f) * static_cast<float>(viewport.Width) * 0.5f;
  out->y = (1.0f - clip.y / clip.w) * static_cast<float>(viewport.Height) * 0.5f;
  // Unlike x and y, this stays in clip space without the divide by w, so it is not a 0 to 1 depth.
  out->z = clip.z;
  // Converts to the 1280 x 720 virtual screen: x = 960 in a 1920 wide window becomes 640. The size
  // tests keep a zero out of the divisions.
  if (g_engineMain.virtualScreenScaling && g_windowWidth > 0 && g_windowHeight > 0) {
    out->x *= 1280.0f / static_cast<float>(g_windowWidth);
    out->y *= 720.0f / static_cast<float>(g_windowHeight);
  }
}

// Takes x and y as real viewport pixels; the virtual screen scaling of ProjectToScreen is not
// undone here.
void UnprojectPoint(D3DVECTOR* out, int32_t x, int32_t y) {
  *out = {0, 0, 0};
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  D3DVIEWPORT9 viewport;
  D3DXMATRIX world, view, projection;
  device->GetViewport(&viewport);
  device->GetTransform(D3DTS_WORLD, &world);
  device->GetTransform(D3DTS_VIEW, &view);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  // Depth 0 picks the point on the near plane when the viewport's MinZ is 0.
  D3DXVECTOR3 screen(static_cast<float>(x), static_cast<float>(y), 0.0f), result;
  D3DXVec3Unproject(&result, &screen, &viewport, &projection, &view, &world);
  *out = {result.x, result.y, result.z};
}

namespace {
void GetDeviceTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* out) {
  if (g_framework.device) {
    g_framework.device->GetTransform(which, out);
  } else {
    SetIdentityMatrix(out);
  }
}
}  // namespace

void GetProjectionMatrix(D3DMATRIX* out) { GetDeviceTransform(D3DTS_PROJECTION, out); }
void GetViewMatrix(D3DMATRIX* out) { GetDeviceTransform(D3DTS_VIEW, out); }
void GetWorldMatrix(D3DMATRIX* out) { GetDeviceTransform(D3DTS_WORLD, out); }

void GetWorldViewProjection(D3DMATRIX* out) {
  D3DXMATRIX world, view, projection, combined;
  GetWorldMatrix(&world);
  GetViewMatrix(&view);
  GetProjectionMatrix(&projection);
  D3DXMatrixMultiply(&combined, &world, &view);
  // D3DXMatrixMultiply accepts its output as an input, so the product can build up in place.
  D3DXMatrixMultiply(&combined, &combined, &projection);
  *out = combined;
}

// Keeps both capacities in step: 5000 becomes 10000 vertices and 40000 indices. Nothing is
// reallocated here, and EngineStartup puts both back to their defaults, so a call before it has no
// lasting effect.
void SetVertexCapacity(int32_t n) {
  if (n < 10000) n = 10000;
  if (n > 65000) n = 65000;
  g_vertexCapacity = n;
  g_indexCapacity = 4 * n;
}
