// Models on the engine's own headless device: a frame drawn by DrawScene shows a placed model
// where the camera math puts it, blends transparent materials, and lays the blob and planar shadows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine_settings.h"
#include "model/model_file.h"
#include "model_frame.h"
#include "tests/model/qzp_builder.h"
#include "platform/d3d/d3dx_math.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"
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
  const int32_t saved = g_vertexCapacity;
  g_vertexCapacity = 10;  // the scratch holds 20 triangles; the grid below has 200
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
  g_vertexCapacity = saved;
  ReadBack();
  EXPECT_EQ(GetFacesDrawn(), 200);
  const float probes[][2] = {{-2.4f, -2.4f}, {2.4f, 2.4f}, {-2.4f, 2.4f}, {2.4f, -2.4f}, {0.1f, 0.1f}};
  for (const auto& p : probes) EXPECT_EQ(At({p[0], p[1], 0}), (Rgb{255, 255, 0})) << p[0] << ", " << p[1];
  EXPECT_EQ(At({2.7f, 0, 0}), (Rgb{128, 128, 128}));
}

// A .QZP file whose face 3 of 6 names position 1000: the face is dropped at loading, the other five
// load and draw.
TEST_F(ModelFrame, AFaceNamingAMissingPositionIsDroppedAndTheOthersDraw) {
  constexpr int kQuads = 6;
  ByteBuilder b;
  b.Raw("QZP", 3).I32(2020000).I32(4 * kQuads).I32(1).I32(0).I32(1);
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};  // clockwise seen from the camera
  for (int q = 0; q < kQuads; ++q)
    for (const auto& c : corners) b.F32(-5.0f + 2.0f * q + 0.75f * c[0]).F32(0.75f * c[1]).F32(0);
  b.F32(0).F32(0).F32(-1);  // one normal
  b.F32(0).F32(0);          // one UV
  for (int i = 0; i < 4 * kQuads; ++i) b.U8(0).U8(0).F32(0).U8(0);
  b.I32(kQuads);
  for (int q = 0; q < kQuads; ++q) {
    b.U8(4);
    for (int c = 0; c < 4; ++c) b.I32(q == 2 && c == 1 ? 1000 : 4 * q + c).I32(0).I32(0).I32(0);
    b.I32(0);
  }
  b.I16(1).I32(0);         // one unused texture entry
  b.I16(0).F32(1);         // displacement request, stored value
  b.I32(1).Text("red");    // one material, unlit red
  b.I32(0).F32(255).F32(0).F32(0).F32(255).I32(kFillSolid).U8(0);
  b.F32(0).F32(0).F32(1).F32(1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  b.U8(0).I16(0).U8(0).I16(0).U8(0).F32(0).U8(0).F32(0).U8(0).I16(0).U8(0).I16(0).F32(0).U8(0).I16(0).U8(0).F32(0);
  b.U8(0).I16(0).U8(1);    // alpha test off, reference, Z-write
  b.I32(0).I32(0).U8(0);   // no sub-mesh, no UV scroll
  b.I32(0).I32(0).I32(0).F32(1).I16(0);  // unlit, no vertex colours
  b.I32(1).I32(1).I32(0).Text("m").I32(60).U8(1).I16(-1);  // one motion, no UV keys
  b.I32(1).Text("root").I32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1);
  b.I32(1).I32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1);

  char pattern[] = "/tmp/qz_model_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string file = folder + "/faces.qzp";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.bytes.data(), 1, b.bytes.size(), f);
  std::fclose(f);
  std::string windowsPath = file;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  const int32_t slot = LoadModelFile(-1, windowsPath.c_str());
  std::system(("rm -rf " + folder).c_str());
  ASSERT_GE(slot, 0);
  Model3* model = GetModel(slot);
  ASSERT_EQ(model->faceCount, kQuads - 1);
  ASSERT_EQ(model->release.Load(), 0);
  ModelRuntime* runtime = GetModelRuntime(slot);
  SizeModelRuntime(runtime);
  runtime->ready = 1;
  SetRenderType(model, 3);
  BuildRenderResources(model, slot);
  PlaceModel(slot, {0, 0, 0});
  DrawScene();
  ReadBack();
  for (int q = 0; q < kQuads; ++q) {
    const Rgb want = q == 2 ? Rgb{128, 128, 128} : Rgb{255, 0, 0};
    EXPECT_EQ(At({-5.0f + 2.0f * q, 0, 0}), want) << "quad " << q + 1;
  }
}

}  // namespace
