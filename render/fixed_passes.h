// The fixed-function passes of the scene: default states, compound objects, the draw lists and
// the blob and planar shadows.
#pragma once
#include <cstdint>

struct Model3;
struct IDirect3DTexture9;

void SetDefaultRenderStates();
void DrawCompoundObjects();
void DrawListsFixed();
void DrawBlobShadows();
void DrawPlanarShadows();

void ApplyMaterialAlphaTest(const Model3* model, int32_t material);
void ResetMaterialAlphaTest(const Model3* model, int32_t material);

// The blob texture ("System\shadow2d.png"), loaded on first use; a test may hand one in.
IDirect3DTexture9* GetBlobShadowTexture();
void SetBlobShadowTexture(IDirect3DTexture9* texture);  // takes a reference; null releases
