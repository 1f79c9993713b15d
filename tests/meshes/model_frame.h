// The engine's headless device drawing models: a fixture with a grey background, a camera at
// (0, 0, -15) and the light in front, with the projection of world points into the back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../render/render_fixture.h"
#include "core/engine_settings.h"
#include "mesh_test_env.h"
#include "platform/d3d/d3dx_math.h"
#include "render/fixed_passes.h"
#include "render/scene_light.h"

class ModelFrame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    InitializeCriticalSection(&g_engineMain.loaderLock);
    SetBackground(128, 128, 128);
    SetCameraEye(0, 0, -15);
    SetCameraTarget(0, 0, 0);
    SetLightPosition(0, 0, -40);
  }
  void TearDown() override {
    SetBlobShadowTexture(nullptr);
    DestroyAllModels();
    Chara_DestroyAll();
    g_engineScene.cameraEye = {0, 0, -15};
    EngineFrame::TearDown();
  }
  // Where a world point lands in the back buffer, by the view and projection of the frame.
  void Project(D3DVECTOR p, int* x, int* y) {
    const D3DVECTOR& e = g_engineScene.cameraEye;
    const D3DVECTOR& t = g_engineScene.cameraTarget;
    D3DXVECTOR3 eye(e.x, e.y, e.z), at(t.x, t.y, t.z), up(0, 1, 0), point(p.x, p.y, p.z), out;
    D3DXMATRIX view, projection, both;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, float(width) / float(height), 0.1f, 65000.0f);
    D3DXMatrixMultiply(&both, &view, &projection);
    D3DXVec3TransformCoord(&out, &point, &both);
    *x = int(std::floor((out.x + 1) * 0.5f * width));
    *y = int(std::floor((1 - out.y) * 0.5f * height));
  }
  Rgb At(D3DVECTOR p) {
    int x, y;
    Project(p, &x, &y);
    return Pixel(x, y);
  }
  // A unit-half-size box of one colour, unlit unless asked, ready to draw.
  void Box(TestModel& t, float r, float g, float b, float a = 255, bool lit = false, float cy = 0, float half = 1) {
    t.SetMaterials(1);
    t.AddBox(half, 0, 0, cy, 0);
    float colour[4] = {r, g, b, a};
    std::memcpy(t.Material(0).colour, colour, sizeof colour);
    t.model->lightFlag = lit ? 1 : 0;
    t.Activate(3);
  }
  IDirect3DTexture9* SolidTexture(D3DCOLOR colour) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(g_framework.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
    texture->UnlockRect(0);
    return texture;
  }
};

