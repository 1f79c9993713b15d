// On the engine's headless device: stencil shadows darken what lies inside a caster's volume once,
// beside blob shadows too; the shadow quad follows the shadow colour and the window size; and a
// displaced model is drawn raised where its texture is bright.
#include <gtest/gtest.h>

#include "model/model_editing.h"
#include "model_frame.h"
#include "render/stencil_shadow.h"

namespace {

// The device is made with a stencil buffer: the wish is set before the engine starts.
class StencilFrame : public ModelFrame {
 protected:
  void SetUp() override {
    g_capacity.stencilWish = 1;
    ModelFrame::SetUp();
    ASSERT_GT(g_engineMain.caps.skinningLevel, 0);
    SetCameraEye(0, 10, -15);
    SetCameraTarget(0, -5, 0);
    SetLightPosition(20, 40, 0);
  }
  void TearDown() override {
    ReleaseStencilShadows();
    ModelFrame::TearDown();
    g_capacity.stencilWish = 0;
    g_engineScene.shadowColor = {0, 0, 0, 0.2f};
    g_engineScene.cameraTarget = {0, 0, 0};
  }
  // A white unlit floor at y = -5 facing up.
  void Floor(TestModel& t) {
    t.SetMaterials(1);
    t.AddPosition(-20, -5, -20), t.AddPosition(-20, -5, 20), t.AddPosition(20, -5, 20), t.AddPosition(20, -5, -20);
    t.AddFace(0, {{0}, {1}, {2}, {3}}, {0, 1, 0});
    t.model->lightFlag = 0;
    t.Activate(3);
    PlaceModel(t.slot, {0, 0, 0});
  }
  void Caster(TestModel& t, D3DVECTOR place) {
    Box(t, 255, 0, 0);
    t.model->shadowType = 4;
    PlaceModel(t.slot, place);
  }
  static constexpr Rgb kFloor{255, 255, 255};
  static constexpr Rgb kShadowed{204, 204, 204};  // the default shadow colour, alpha 0.2
};

TEST_F(StencilFrame, TheFloorInsideTheVolumeIsDarkenedOnceAndTheRestIsNot) {
  TestModel floor, cube, second;
  Floor(floor);
  Caster(cube, {0, 0, 0});
  DrawScene();
  ReadBack();
  // The light at (20, 40, 0) throws the cube's shadow 2.5 to the left of it on the floor.
  EXPECT_TRUE(Near(At({-2.5f, -5, 0}), kShadowed, 2)) << At({-2.5f, -5, 0});
  EXPECT_TRUE(Near(At({-3.5f, -5, 0.5f}), kShadowed, 2)) << At({-3.5f, -5, 0.5f});
  EXPECT_EQ(At({-2.5f, -5, 4}), kFloor);
  EXPECT_EQ(At({3, -5, 0}), kFloor);
  EXPECT_EQ(At({-6, -5, 0}), kFloor);
  // Two volumes over one spot still darken it only once.
  Caster(second, {1.5f, 0, 0});
  DrawScene();
  ReadBack();
  EXPECT_TRUE(Near(At({-1.75f, -5, 0}), kShadowed, 2)) << At({-1.75f, -5, 0});
  EXPECT_TRUE(Near(At({-0.5f, -5, 0}), kShadowed, 2)) << At({-0.5f, -5, 0});
  EXPECT_EQ(At({3, -5, 0}), kFloor);
}

// A volume box over x, y in [-0.5, 0.5] from z 0.3 to 0.7 in clip space: its near side faces the
// camera (clockwise on screen), its far side faces away.
void DrawClipSpaceVolume() {
  struct P {
    float x, y, z;
  };
  const P v[12] = {{-0.5f, 0.5f, 0.3f}, {0.5f, 0.5f, 0.3f}, {-0.5f, -0.5f, 0.3f}, {0.5f, 0.5f, 0.3f},
                   {0.5f, -0.5f, 0.3f}, {-0.5f, -0.5f, 0.3f}, {-0.5f, 0.5f, 0.7f}, {-0.5f, -0.5f, 0.7f},
                   {0.5f, 0.5f, 0.7f},  {0.5f, 0.5f, 0.7f},   {-0.5f, -0.5f, 0.7f}, {0.5f, -0.5f, 0.7f}};
  g_framework.device->SetFVF(D3DFVF_XYZ);
  g_framework.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, v, sizeof(P));
}

// The passes alone on one volume: a wall inside it is counted once and darkened, a wall behind it
// sees both sides pass and the counts cancel.
class ScenarioTest : public StencilFrame {};

TEST_F(ScenarioTest, StencilShadowVolumeDarkensItsSilhouetteOnly) {
  IDirect3DDevice9* device = g_framework.device;
  DrawScene();  // makes the shadow quad; nothing casts
  ASSERT_NE(GetShadowQuad(), nullptr);
  D3DMATRIX identity = {};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  struct Wall {
    float x, y, z, rhw;
    D3DCOLOR colour;
  };
  for (float depth : {0.5f, 0.9f}) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    device->BeginScene();
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, nullptr);
    const float w = (float)width, h = (float)height;
    const Wall wall[4] = {{0, h, depth, 1, 0xFFFFFFFF}, {0, 0, depth, 1, 0xFFFFFFFF}, {w, h, depth, 1, 0xFFFFFFFF},
                          {w, 0, depth, 1, 0xFFFFFFFF}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wall, sizeof(Wall));
    StencilShadowPasses(DrawClipSpaceVolume);
    DrawShadowQuad();
    device->EndScene();
    ReadBack();
    const bool inside = depth < 0.7f;
    EXPECT_TRUE(Near(Pixel(width / 2, height / 2), inside ? kShadowed : kFloor, 2)) << depth << Pixel(width / 2, height / 2);
    EXPECT_EQ(Pixel(width / 8, height / 2), kFloor) << "outside the silhouette";
  }
}

TEST_F(StencilFrame, ABlobShadowsTextureDoesNotReachTheShadowQuad) {
  TestModel floor, cube, blob;
  Floor(floor);
  Caster(cube, {0, 0, 0});
  // A blob whose texture is fully transparent: left on stage 0 it would hide the stencil quad.
  IDirect3DTexture9* clear = SolidTexture(0x00FFFFFF);
  SetBlobShadowTexture(clear);
  clear->Release();
  Box(blob, 0, 0, 255, 255, false, 0, 0.5f);
  blob.model->shadowType = 1;
  PlaceModel(blob.slot, {8, -4, 8});
  DrawScene();
  ReadBack();
  EXPECT_TRUE(Near(At({-2.5f, -5, 0}), kShadowed, 2)) << At({-2.5f, -5, 0});
  EXPECT_EQ(At({3, -5, 0}), kFloor);
}

TEST_F(StencilFrame, TheQuadFollowsTheShadowColourAndTheWindowSize) {
  TestModel floor;
  Floor(floor);
  DrawScene();
  ASSERT_NE(GetShadowQuad(), nullptr);
  struct Case {
    D3DCOLORVALUE colour;
    DWORD packed;
  } cases[] = {{{1, 0, 0, 0.5f}, 0x7FFF0000u}, {{std::nanf(""), 2, -1, 0.5f}, 0x7F00FF00u}};
  for (const Case& c : cases) {
    SetShadowColor(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
    ResizeClient(800 + (c.packed & 0xFF), 600);
    struct QuadVertex {
      float x, y, z, rhw;
      DWORD diffuse;
    } quad[4];
    void* data = nullptr;
    ASSERT_EQ(GetShadowQuad()->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(quad, data, sizeof quad);
    GetShadowQuad()->Unlock();
    const float w = float(width), h = float(height);
    ASSERT_EQ(width, 800 + int(c.packed & 0xFF));
    const float corners[4][2] = {{0, h}, {0, 0}, {w, h}, {w, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quad[i].x, corners[i][0]) << i;
      EXPECT_EQ(quad[i].y, corners[i][1]) << i;
      EXPECT_EQ(quad[i].z, 0.0f);
      EXPECT_EQ(quad[i].rhw, 1.0f);
      EXPECT_EQ(quad[i].diffuse, c.packed) << std::hex << quad[i].diffuse;
    }
  }
}

TEST_F(ModelFrame, ADisplacedPlaneIsDrawnRaisedWhereItsTextureIsBright) {
  TestModel t;
  t.SetMaterials(1);
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x) t.AddPosition(x - 2.0f, y - 2.0f, 0, x / 4.0f, y / 4.0f);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int p = y * 5 + x;
      t.AddFace(0, {{p}, {p + 5}, {p + 6}, {p + 1}});
    }
  const float red[4] = {255, 0, 0, 255};
  std::memcpy(t.Material(0).colour, red, sizeof red);
  t.Material(0).displacement = 1;
  t.Material(0).displacementTexture = 1;
  t.Material(0).displacementStrength = 20;  // 255 x 20 x 0.001: about 5 units towards the camera
  t.model->lightFlag = 0;
  t.model->subdivisionLevel = 1;
  // Bright in the right half of the texture.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(g_framework.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = x >= 4 ? 0xFF0000FFu : 0xFF000000u;
  texture->UnlockRect(0);
  t.model->textureCount = 2;
  SizeTextures(t.model, 2);
  t.model->textures[1].width = t.model->textures[1].height = 8;
  t.Activate(0);
  ModelRuntime* runtime = GetModelRuntime(t.slot);
  SizeModelRuntimeTextures(runtime, 2);
  runtime->textures[1] = texture;  // released with the slot
  PlaceModel(t.slot, {0, 0, 0});
  const D3DVECTOR raisedEdge{2.5f, 1, 0};  // just right of the flat plane's edge
  DrawScene();
  ReadBack();
  EXPECT_EQ(At(raisedEdge), (Rgb{128, 128, 128}));
  const Rgb flatLeft = At({-1.5f, 1, 0});
  EXPECT_EQ(flatLeft, (Rgb{255, 0, 0}));
  SetRenderType(t.model, 8);
  BuildRenderResources(t.model, t.slot);
  ASSERT_EQ(t.model->renderType, 8);
  DrawScene();
  ReadBack();
  EXPECT_EQ(At(raisedEdge), (Rgb{255, 0, 0}));  // the raised half is nearer and looks larger
  EXPECT_EQ(At({-1.5f, 1, 0}), flatLeft);
}

}  // namespace
