// Sequences of calls as the renderer makes them: many tiny draws that must share generated programs
// (the stencil pass is drawn by the engine's own pass, tests/meshes/shadow_pixels_test.cpp).
#include "d3d_test_fixture.h"

namespace {

class ScenarioTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }
};

TEST_F(ScenarioTest, ThousandsOfTinyDrawsShareOneProgramPerStateCombination) {
  IDirect3DTexture9* texture = MakeTexture(1, 1, {0xFFFFFFFF});
  size_t before = D3D9ProgramCount(device);
  for (int i = 0; i < 3000; ++i) {
    device->SetTexture(0, (i % 2) ? texture : nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i % 3) == 0);  // GL state only, no new program
    DrawScreenQuad((float)(i % 60), 0, (float)(i % 60) + 4, 4, 0xFFFFFFFF);
  }
  // Untextured and textured: two combinations.
  EXPECT_EQ(D3D9ProgramCount(device) - before, 2u);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(D3D9ProgramCount(device) - before, 3u);  // back to a combination already made
  device->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
