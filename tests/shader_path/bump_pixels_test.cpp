// A bump-mapped model on the engine's headless device with a fixture BumpMap.fx that multiplies the
// device stage-0 colour by the normal map: the first frame that draws it puts it where "mWVP" says
// and shows both textures. QZ_BUMP_SHOT=file.bmp saves that frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bump_work.h"
#include "model/animation.h"
#include "platform/d3d/d3dx_texture.h"
#include "platform/win/message_box.h"
#include "render/renderer.h"
#include "render/shader_path.h"
#include "shader_work.h"
#include "tests/meshes/model_frame.h"

namespace {

class BumpPixels : public ModelFrame {
 protected:
  void TearDown() override {
    ReleaseShaderResources();
    ModelFrame::TearDown();
  }
  void Frame() {
    UpdateModels();
    DrawScene();
    ReadBack();
  }
};

TEST_F(BumpPixels, TheFirstDrawnFrameShowsBothTexturesWhereTheTransformsPutIt) {
  ShaderWork work;
  work.Write("BumpMap.fx", kBumpMapEffect);
  ScriptedMessageBoxes boxes;
  TestModel t;
  t.SetMaterials(1);
  const float xy[4][2] = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
  int32_t p[4];
  for (int i = 0; i < 4; ++i) p[i] = t.AddPosition(xy[i][0], xy[i][1], 0, i >= 2 ? 1.0f : 0.0f, i == 1 || i == 2 ? 0.0f : 1.0f);
  t.AddFace(0, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
  SetBumpMaterial(t.Material(0), 4);
  t.Material(0).zWrite = 1;
  t.model->textureCount = 3;
  ModelRuntime* runtime = GetModelRuntime(t.slot);
  SizeModelRuntimeTextures(runtime, 3);
  runtime->textures[1] = SolidTexture(0xFFFF8000u);  // colour: orange
  runtime->textures[2] = SolidTexture(0xFF80FF80u);  // normal map: (128, 255, 128)
  t.Activate(6);
  PlaceModel(t.slot, {1, 0.5f, 0});

  Frame();  // loads BumpMap.fx only
  const Rgb grey{128, 128, 128};
  EXPECT_EQ(At({1, 0.5f, 0}), grey);
  Frame();
  if (const char* shot = std::getenv("QZ_BUMP_SHOT")) {
    IDirect3DSurface9* back = nullptr;
    g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DXSaveSurfaceToFileA(shot, D3DXIFF_BMP, back, nullptr, nullptr);
    back->Release();
  }
  EXPECT_TRUE(boxes.Shown().empty());
  const Rgb both{128, 128, 0};  // orange times the normal map
  // The quad spans x -1..3, y -0.5..1.5 in the world.
  for (D3DVECTOR inside : {D3DVECTOR{1, 0.5f, 0}, D3DVECTOR{-0.9f, -0.4f, 0}, D3DVECTOR{2.9f, 1.4f, 0}})
    EXPECT_TRUE(Near(At(inside), both, 3)) << At(inside) << " at " << inside.x << ", " << inside.y;
  for (D3DVECTOR outside : {D3DVECTOR{-1.1f, 0.5f, 0}, D3DVECTOR{3.1f, 0.5f, 0}, D3DVECTOR{1, 1.6f, 0}, D3DVECTOR{1, -0.6f, 0}})
    EXPECT_EQ(At(outside), grey) << outside.x << ", " << outside.y;
}

}  // namespace
