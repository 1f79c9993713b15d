/*
 * Checks the small engine settings that work without a window or device: random numbers, version
 * and capacity, system version codes, fades, camera, shadow colour and anti-aliasing. The values
 * live in global records, so a setter's effect is read from the record or through the matching
 * getter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/display_options.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "platform/win/crt_random.h"
#include "platform/win/system_metrics.h"
#include "render/stencil_shadow.h"

namespace {

TEST(Settings, RandomEdges) {
  crt::srand(7);
  for (int i = 0; i < 2000; ++i) {
    float f = RandomFloat(1.0f);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    // Results lie on a grid of thousandths, so a thousand times the value must be almost whole. A
    // limit of 0.0005 is below one such step and gives 0, as do zero and negative limits.
    float thousandths = f * 1000.0f;
    ASSERT_NEAR(thousandths, std::round(thousandths), 1e-3f);
    int r = RandomInt(6);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 6);
  }
  EXPECT_EQ(RandomFloat(0.0005f), 0.0f);
  EXPECT_EQ(RandomFloat(0.0f), 0.0f);
  EXPECT_EQ(RandomFloat(-3.0f), 0.0f);
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomInt(-5), 0);
  crt::srand(1);
  EXPECT_EQ(RandomInt(100), 41);  // the library sequence starts 41, 18467, ...
  // The second number of the sequence, 18467, leaves 67 when divided by 100.
  EXPECT_EQ(RandomInt(100), 67);
}

TEST(Settings, VersionAndCapacity) {
  EXPECT_DOUBLE_EQ(GetEngineVersion(), 2022.0219);
  char* text = GetEngineVersionText();
  EXPECT_STREQ(text, "2022.0219");
  // The text is allocated with new[] for each caller, who has to free it.
  delete[] text;
  // The vertex capacity is held between 10000 and 65000 and the index capacity is four times the
  // result, so 70000 becomes 65000 with 260000 indices.
  SetVertexCapacity(70000);
  EXPECT_EQ(g_vertexCapacity, 65000);
  EXPECT_EQ(g_indexCapacity, 260000);
  SetVertexCapacity(5);
  EXPECT_EQ(g_vertexCapacity, 10000);
  EXPECT_EQ(g_indexCapacity, 40000);
  SetVertexCapacity(65000);
}

TEST(Settings, OsVersionCodes) {
  struct Case {
    DWORD platform, major, minor;
    int32_t code;
  } cases[] = {
      {2, 6, 2, 8}, {2, 10, 0, 6}, {2, 6, 1, 7}, {2, 6, 0, 6}, {2, 5, 1, 5}, {2, 5, 2, 5},
      {2, 5, 0, 4}, {2, 4, 0, 3},  {1, 4, 10, 2}, {0, 3, 1, 1}, {3, 6, 2, 0},
  };
  // Several versions share a code: 10.0 gives 6 like 6.0, and 5.2 gives 5 like 5.1. A platform
  // number outside 0 to 2 gives 0.
  for (const Case& c : cases) {
    SetOsVersionForTest(c.platform, c.major, c.minor);
    EXPECT_EQ(GetOsVersionCode(), c.code) << c.platform << " " << c.major << "." << c.minor;
  }
  SetOsVersionForTest(0xFFFFFFFFu, 0, 0);
  EXPECT_EQ(GetOsVersionCode(), 8);  // the layer reports NT 6.2
}

TEST(Settings, FadeCameraAndColoursWithoutADevice) {
  // The fade-out takes a positive speed and stores it negated; SetFadeState then sets the level
  // and stops any fade under way.
  StartFadeOut(0.5f);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, -0.5f);
  SetFadeState(0.25f);
  EXPECT_FLOAT_EQ(g_engineMain.fadeLevel, 0.25f);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, 0.0f);
  SetCameraEye(1, 2, 3);  // stored; applied once a device exists
  D3DVECTOR eye;
  GetCameraEye(&eye);
  EXPECT_FLOAT_EQ(eye.y, 2);
  SetShadowColor(0.1f, 0.2f, 0.3f, 0.4f);
  D3DCOLORVALUE shadow;
  GetShadowColor(&shadow);
  EXPECT_FLOAT_EQ(shadow.a, 0.4f);
  g_engineMain.caps.fourSampleSupport = 0;
  SetAntiAlias(1);
  EXPECT_EQ(g_engineMain.antiAlias, 0);  // no four-sample support: off
}

}  // namespace
