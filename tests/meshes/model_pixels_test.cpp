// Models on the engine's own headless device: a frame drawn by DrawScene shows a placed model
// where the camera math puts it, blends transparent materials, and lays the blob and planar shadows.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_settings.h"
#include "model_frame.h"
#include "platform/d3d/d3dx_math.h"
#include "render/fixed_passes.h"
#include "render/scene_light.h"

namespace {

TEST_F(ModelFrame, ALitCubeAppearsWhereTheCameraPutsIt) {
  TestModel t;
  Box(t, 255, 0, 0, 255, true);
  const D3DVECTOR place{3, 1, 0};
  PlaceModel(t.slot, place);
  DrawScene();
  ReadBack();
  const Rgb centre = At(place);
  EXPECT_GT(centre.r, 200) << centre;  // lit by the light in front of it
  EXPECT_LT(centre.g, 80) << centre;
  EXPECT_LT(centre.b, 80) << centre;
  EXPECT_GT(centre.g, 10) << "the ambient light adds to the lit red " << centre;
  EXPECT_EQ(At({place.x + 1.6f, place.y, -1}), (Rgb{128, 128, 128}));  // just right of the front face
  EXPECT_EQ(At({place.x, place.y - 1.6f, -1}), (Rgb{128, 128, 128}));
  EXPECT_EQ(At({0, 0, 0}), (Rgb{128, 128, 128}));
  // Every render type that keeps vertex data draws the same cube.
  for (int type : {0, 1, 2, 9}) {
    SetRenderType(t.model, type);
    BuildRenderResources(t.model, t.slot);
    DrawScene();
    ReadBack();
    EXPECT_TRUE(Near(At(place), centre, 2)) << "render type " << type << " " << At(place);
    EXPECT_EQ(At({place.x + 1.6f, place.y, -1}), (Rgb{128, 128, 128})) << type;
  }
}

TEST_F(ModelFrame, TransparentMaterialsBlendOverWhatIsBehindThem) {
  TestModel wall, glass, hidden;
  Box(wall, 0, 0, 255);
  Box(glass, 255, 0, 0, 128, false, 0, 0.5f);
  Box(hidden, 0, 255, 0, 128, false, 0, 0.5f);
  PlaceModel(hidden.slot, {0, 0, 4});  // behind the opaque wall
  PlaceModel(glass.slot, {0, 0, -3});  // in front of it
  PlaceModel(wall.slot, {0, 0, 0});
  DrawScene();
  ReadBack();
  const Rgb blended = At({0, 0, -3.5f});
  EXPECT_TRUE(Near(blended, Rgb{128, 0, 127}, 3)) << blended;  // half red over blue
  EXPECT_EQ(At({0.8f, 0.8f, -1}), (Rgb{0, 0, 255}));             // the wall beside the glass
  // The glass over the background and nothing of the hidden box shows through the wall.
  EXPECT_EQ(Ink({0, 255, 0}, 40).count, 0);
}

TEST_F(ModelFrame, BlobShadowLiesUnderTheObject) {
  SetCameraEye(0, 10, -10);
  TestModel t;
  Box(t, 255, 255, 255, 255, false, 2.0f, 0.5f);
  t.model->shadowType = 1;
  t.model->shadowSize = 0.4f;  // half-size 2
  IDirect3DTexture9* blob = SolidTexture(0xFF000000);
  SetBlobShadowTexture(blob);
  blob->Release();
  PlaceModel(t.slot, {0, 0, 0});
  DrawScene();
  ReadBack();
  EXPECT_EQ(At({0, 0, -1.8f}), (Rgb{0, 0, 0}));
  EXPECT_EQ(At({1.8f, 0, 0}), (Rgb{0, 0, 0}));
  EXPECT_EQ(At({0, 0, -2.5f}), (Rgb{128, 128, 128}));
  EXPECT_EQ(At({2.5f, 0, 0}), (Rgb{128, 128, 128}));
  EXPECT_EQ(At({0, 2, 0}), (Rgb{255, 255, 255}));  // the object itself
}

TEST_F(ModelFrame, PlanarShadowFallsOnTheGroundBelowTheModel) {
  SetCameraEye(0, 10, -10);
  for (int type : {3, 21}) {
    TestModel t;
    Box(t, 255, 255, 255, 255, false, 2.0f, 0.5f);
    t.model->shadowType = type;
    const int32_t object = PlaceModel(t.slot, {2, 0, 0}, {type == 21 ? 30.0f : 0.0f, 0, 0});
    DrawScene();
    ReadBack();
    // The footprint of the box at y = 0, whatever the object's turn about the vertical axis.
    EXPECT_EQ(At({2, -0.01f, -0.3f}), (Rgb{0, 0, 0})) << type;
    EXPECT_EQ(At({2, -0.01f, -1.0f}), (Rgb{128, 128, 128})) << type;
    EXPECT_EQ(At({0.5f, -0.01f, 0}), (Rgb{128, 128, 128})) << type;
    EXPECT_EQ(t.model->shadowDirection.y, 1.0f);
    Chara_Get(object)->inUse = 0;
    Chara_Get(object)->modelSlot = -1;
  }
}

TEST_F(ModelFrame, AModelLargerThanTheScratchDrawsCompletely) {
  const int32_t saved = VertexCapacity;
  VertexCapacity = 10;  // the scratch holds 20 triangles; the grid below has 200
  TestModel t;
  t.SetMaterials(1);
  const int n = 10;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = -2.5f + 0.5f * i, y = -2.5f + 0.5f * j;
      const int a = t.AddPosition(x, y, 0), b = t.AddPosition(x, y + 0.5f, 0), c = t.AddPosition(x + 0.5f, y + 0.5f, 0),
                d = t.AddPosition(x + 0.5f, y, 0);
      t.AddFace(0, {{a}, {b}, {c}, {d}});
    }
  float yellow[4] = {255, 255, 0, 255};
  std::memcpy(t.Material(0).colour, yellow, sizeof yellow);
  t.model->lightFlag = 0;
  t.Activate(0);
  PlaceModel(t.slot, {0, 0, 0});
  DrawScene();
  VertexCapacity = saved;
  ReadBack();
  EXPECT_EQ(GetFacesDrawn(), 200);
  const float probes[][2] = {{-2.4f, -2.4f}, {2.4f, 2.4f}, {-2.4f, 2.4f}, {2.4f, -2.4f}, {0.1f, 0.1f}};
  for (const auto& p : probes) EXPECT_EQ(At({p[0], p[1], 0}), (Rgb{255, 255, 0})) << p[0] << ", " << p[1];
  EXPECT_EQ(At({2.7f, 0, 0}), (Rgb{128, 128, 128}));
}

}  // namespace
