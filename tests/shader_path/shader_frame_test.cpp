// A fixture work in the shader mode on the engine's headless device: its lit model, read from the
// work's own model file, lands where the fixed path puts it (the 1024 x 1024 result is stretched
// over the whole back buffer), and a broken HLSL_3D.fx costs one box and then gives fixed frames.
// QZ_SHADER_SHOT=prefix saves each compared frame as prefix-<name>.bmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/animation.h"
#include "model/model_file.h"
#include "model/qzp_format.h"
#include "platform/d3d/d3dx_texture.h"
#include "platform/win/message_box.h"
#include "render/renderer.h"
#include "render/shader_path.h"
#include "shader_work.h"
#include "tests/meshes/model_frame.h"

namespace {

class ShaderFrame : public ModelFrame {
 protected:
  void TearDown() override {
    ReleaseShaderResources();
    g_capacity.shaderMode = 0;
    ModelFrame::TearDown();
  }
  // The work's model: a lit red box of half-size 2, written to "Box.QZP" and read back from it.
  int32_t LoadWorkModel(const ShaderWork& work) {
    {
      TestModel t;
      Box(t, 255, 0, 0, 255, true, 0, 2);
      const std::string path = work.Host("Box.QZP");
      EXPECT_TRUE(WriteQzpModel(t.model, path.c_str()));
      DestroyAllModels();
    }
    const int32_t slot = AllocModelSlot();
    std::string windows;
    HostToWindowsPath(work.Host("Box.QZP"), windows);
    EXPECT_GE(LoadModelFile(slot, windows.c_str()), 0);
    MarkLoadedModelsReady();
    PlaceModel(slot, {0, 0, 0});
    return slot;
  }
  // One frame as the main loop draws it.
  void Frame(bool shaderMode, const char* shot) {
    g_capacity.shaderMode = shaderMode ? 1 : 0;
    UpdateModels();
    DrawScene();
    ReadBack();
    if (const char* prefix = std::getenv("QZ_SHADER_SHOT")) {
      IDirect3DSurface9* back = nullptr;
      g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
      D3DXSaveSurfaceToFileA((std::string(prefix) + "-" + shot + ".bmp").c_str(), D3DXIFF_BMP, back, nullptr, nullptr);
      back->Release();
    }
  }
  // The bounds of the reddish pixels.
  InkBox Red() const {
    InkBox box;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb c = Pixel(x, y);
        if (c.r < 150 || c.g > 100 || c.b > 100) continue;
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
    return box;
  }
};

TEST_F(ShaderFrame, TheLitModelCoversTheCentreAsOnTheFixedPath) {
  ShaderWork work;
  work.WriteAll();
  ScriptedMessageBoxes boxes;
  LoadWorkModel(work);
  Frame(false, "fixed");
  const InkBox fixed = Red();
  ASSERT_GT(fixed.count, 1000);
  const Rgb grey{128, 128, 128};
  EXPECT_EQ(Pixel(width / 2, height / 2).g < 100, true);
  EXPECT_EQ(Pixel(8, 8), grey);

  Frame(true, "shader");
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_EQ(g_capacity.shaderMode, 1);
  const Rgb centre = Pixel(width / 2, height / 2);
  EXPECT_GT(centre.r, 200) << centre;
  EXPECT_LT(centre.g, 80) << centre;
  const InkBox shaded = Red();
  // The same box, give or take the blend's 1% texture inset and the resampling.
  const int slack = width / 100 + 3;
  EXPECT_NEAR(shaded.left, fixed.left, slack);
  EXPECT_NEAR(shaded.right, fixed.right, slack);
  EXPECT_NEAR(shaded.top, fixed.top, slack);
  EXPECT_NEAR(shaded.bottom, fixed.bottom, slack);
  // Not squeezed into a corner of the back buffer: the far corners show the background.
  EXPECT_EQ(Pixel(8, 8), grey);
  EXPECT_EQ(Pixel(width - 8, height - 8), grey);
  EXPECT_EQ(Pixel(width - 8, 8), grey);
}

TEST_F(ShaderFrame, ABrokenHlsl3DCostsOneBoxThenTheFramesAreFixed) {
  ShaderWork work;
  work.WriteAll();
  work.Write("HLSL_3D.fx", kBrokenEffect);
  ScriptedMessageBoxes boxes;
  LoadWorkModel(work);
  Frame(false, "reference");
  const std::vector<uint8_t> reference = pixels;
  Frame(true, "broken");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find("HLSL_3D.fx(3): error"), std::string::npos) << boxes.Shown()[0].text;
  EXPECT_EQ(g_capacity.shaderMode, 0);
  EXPECT_EQ(pixels, reference) << "the frame that met the broken effect is a fixed frame";
  Frame(true, "again");  // a movie asking again in the same device lifetime
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(pixels, reference);
}

}  // namespace
