// The scene's one light with its fade level, the ambient colour, the blend mode of the next draw
// and the texture stage of toon shading.
#pragma once
#include <cstdint>

struct SceneLight {
  float x = 0, y = 0, z = 0;
  float r = 1, g = 1, b = 1;
  float fadeLevel = 0;  // 1 fully visible, 0 black
};
extern SceneLight g_sceneLight;

enum BlendMode : int32_t { kBlendAlpha = 0, kBlendAdd = 1, kBlendReverseSubtract = 2, kBlendOnePlusOne = 3 };

bool SetLightPosition(float x, float y, float z);
bool SetLightColor(float r, float g, float b);
void SetAmbientColor(float r, float g, float b);
void SetFadeLevel(float level);       // stores only a level that differs from the last one handed in
void SetLightTarget(float x, float y, float z);
void SetShadowMapFlag(uint8_t on);
void SetLighting(uint8_t on);         // D3DRS_LIGHTING
void SetBlendMode(int32_t mode);      // for the next ApplyBlendMode
int32_t GetBlendMode();
void ApplyBlendMode();                // BLENDOP, DESTBLEND, SRCBLEND of the mode; other modes change nothing
void SetTextSize(float size);
float GetTextSize();
void SetupToonStage();
void SetToonFlag(uint8_t on);
uint8_t GetToonFlag();
void ResetSceneLight();               // the values of a fresh start
