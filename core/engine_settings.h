// Small services over the engine's global state: camera, fade, the display options that need no
// device reset, colours, random numbers, version, OS version code, window size, projection and the
// vertex capacity. The options that reset the device are in app/display_options.h.
#pragma once
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

void SetCameraEye(float x, float y, float z);
void SetCameraTarget(float x, float y, float z);
void ApplyViewMatrix();                  // nothing before the device exists
void GetCameraEye(D3DVECTOR* out);
void GetCameraTarget(D3DVECTOR* out);

void StartFadeIn(float speed);           // towards fully visible (level 1)
void StartFadeOut(float speed);          // towards black (level 0)
void SetFadeState(float level);          // level set, fade stopped

namespace QZ {
void CPU_PossessionSet(uint8_t on);
}  // namespace QZ
uint8_t GetVSync();
uint8_t GetCpuPossession();
void SetBackgroundColor(int32_t r, int32_t g, int32_t b);
void GetShadowColor(D3DCOLORVALUE* out);

int32_t RandomInt(int32_t n);            // rand() modulo n, 0 when n <= 0
float RandomFloat(float max);            // multiples of 0.001 in [0, max); 0 below 0.001
double GetEngineVersion();               // 2022.0219
char* GetEngineVersionText();            // new 16-byte buffer "2022.0219"; the caller frees it with delete[]
int32_t GetOsVersionCode();
void GetVideoMemory(int32_t* total, int32_t* free, int32_t* used);

int32_t GetWindowWidth();
int32_t GetWindowHeight();
void SetWindowSizeGlobals(int32_t width, int32_t height);  // before the device exists
void ProjectToScreen(D3DVECTOR* out, float x, float y, float z);
void UnprojectPoint(D3DVECTOR* out, int32_t x, int32_t y);
void GetProjectionMatrix(D3DMATRIX* out);
void GetViewMatrix(D3DMATRIX* out);
void GetWorldMatrix(D3DMATRIX* out);
void GetWorldViewProjection(D3DMATRIX* out);
void SetVertexCapacity(int32_t n);       // clamped to 10000..65000; g_indexCapacity = 4 n
