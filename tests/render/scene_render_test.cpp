/*
 * Draws whole frames with DrawScene and judges them in two ways: by colours read back from the
 * back buffer, or by the calls caught by a recording device put in place of g_framework.device.
 * Smaller tests call the colour, culling, projection and canvas functions directly. Settings reach
 * the engine through globals such as g_sceneLight, g_capacity and g_moviePlayState, so the order
 * of the set-up calls matters and changed state can outlive a test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "render_fixture.h"

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "model/chara_object.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/window.h"
#include "play/movie.h"
#include "render/immediate_draw.h"
#include "render/overlay_2d.h"
#include "render/render_canvas.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/text_font.h"

using namespace QZ_Lib;

namespace {

TEST_F(EngineFrame, DrawSceneClearsToTheLowBytesOfTheBackground) {
  EXPECT_EQ(width, 1280);
  // Components outside a byte wrap instead of clamping: 300 is 0x12C and keeps 0x2C = 44, 263
  // keeps 7, and -1 keeps 255.
  struct Case {
    int r, g, b;
    Rgb expected;
  } cases[] = {{128, 128, 128, {128, 128, 128}}, {200, 100, 50, {200, 100, 50}}, {300, 256 + 7, -1, {44, 7, 255}}};
  for (const Case& c : cases) {
    SetBackground(c.r, c.g, c.b);
    DrawScene();
    ReadBack();
    EXPECT_EQ(Pixel(0, 0), c.expected);
    EXPECT_EQ(Pixel(width / 2, height / 2), c.expected);
    EXPECT_EQ(Pixel(width - 1, height - 1), c.expected);
  }
}

TEST_F(EngineFrame, FadeQuadDarkensByTheFadeLevel) {
  SetBackground(200, 100, 50);
  // The alphas equal 255 minus the truncated 255 x level: 0.25 gives 63, hence 192, and 0.5 gives
  // 127, hence 128.
  struct Case {
    float level;
    int alpha;  // of the black quad
  } cases[] = {{1.0f, 0}, {0.5f, 128}, {0.25f, 192}, {0.0f, 255}};
  for (const Case& c : cases) {
    // Set after SetBackground, which leaves the fade off.
    g_sceneLight.fadeLevel = c.level;
    PrintText(10, 10, "TEXT");  // the fade covers the texts too
    DrawScene();
    ReadBack();
    // Black blended over v leaves v x (255 - alpha) / 255, so 200 under alpha 128 becomes 99. The
    // tolerance of 2 takes up rounding in the blend.
    auto faded = [&](int v) { return v * (255 - c.alpha) / 255; };
    Rgb expected{faded(200), faded(100), faded(50)};
    EXPECT_TRUE(Near(Pixel(width / 2, height / 2), expected, 2)) << c.level << " " << Pixel(width / 2, height / 2);
    EXPECT_TRUE(Near(Pixel(width - 1, height - 1), expected, 2)) << c.level;
    if (c.level == 0.0f) {
      // The full pixel count at tolerance 0 also shows that the text was drawn before the quad;
      // text on top would lower it.
      EXPECT_EQ(Ink({0, 0, 0}, 0).count, width * height);  // opaque black over everything
    }
  }
}

TEST_F(EngineFrame, DrawSceneRunsItsStepsInOrder) {
  IRecordingDevice9* recorder = CreateRecordingDevice(1280, 720);
  IDirect3DDevice9* real = g_framework.device;
  g_framework.device = recorder;
  SetBackground(10, 20, 30);
  g_sceneLight.fadeLevel = 0.5f;
  SetLightPosition(1, 2, 3);
  DrawScene();
  // The real device goes back before the first ASSERT: a failing ASSERT leaves the test at once,
  // and TearDown would then meet the recorder.
  g_framework.device = real;

  const std::vector<D3DRecord>& records = recorder->Records();
  // Gives records.size() for a kind that was not recorded. The strict chain of comparisons below
  // ends under that size, so it also shows that the seven steps took place.
  auto find = [&](RecordKind kind, size_t from = 0) {
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].kind == kind) return i;
    return records.size();
  };
  size_t material = find(RecordKind::Material);
  size_t light = find(RecordKind::Light);
  size_t enable = find(RecordKind::LightEnable);
  size_t clear = find(RecordKind::Clear);
  size_t begin = find(RecordKind::BeginScene);
  size_t draw = find(RecordKind::DrawPrimitiveUP);
  size_t end = find(RecordKind::EndScene);
  ASSERT_LT(end, records.size());
  EXPECT_LT(material, light);
  EXPECT_LT(light, enable);
  EXPECT_LT(enable, clear);
  EXPECT_LT(clear, begin);
  EXPECT_LT(begin, draw);
  EXPECT_LT(draw, end);
  EXPECT_EQ(records[light].stage, 1u);
  EXPECT_EQ(records[light].light.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(records[light].light.Position.y, 2.0f);
  EXPECT_FLOAT_EQ(records[light].light.Range, 65000.0f);
  EXPECT_FLOAT_EQ(records[material].material.Power, 20.0f);
  EXPECT_EQ(records[clear].value, D3DCOLOR_ARGB(255, 10, 20, 30));
  // The only draw of an empty scene at half fade is the fade quad: black, alpha 128, a fan of two.
  std::vector<const D3DRecord*> draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->primitive, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(draws[0]->fvf, kScreenVertexFvf);
  ScreenVertex corner;
  // Vertex 2 is the fan's corner on the right edge, copied out of the recorder's raw vertex bytes.
  std::memcpy(&corner, draws[0]->vertices.data() + 2 * sizeof(ScreenVertex), sizeof corner);
  EXPECT_EQ(corner.color, 0x80000000u);
  EXPECT_FLOAT_EQ(corner.x, 1280.0f);
  EXPECT_FLOAT_EQ(corner.u, 0.99f);
  recorder->Release();
}

TEST_F(EngineFrame, AShaderFrameWithoutAShadowMapDrawsOnTheFixedPath) {
  // No float target for the shadow map: the first shader-mode frame switches the mode off before
  // it chooses its path, so it clears and draws as the fixed path does.
  D3D9InjectCreateFailure(D3DFMT_R32F, 0);
  D3D9InjectCreateFailure(D3DFMT_R16F, 0);
  // A blue frame goes first, so red at (5, 5) has to come from the shader-mode frame.
  SetBackground(0, 0, 255);
  DrawScene();
  SetBackground(255, 0, 0);
  g_capacity.shaderMode = 1;
  DrawScene();
  ReadBack();
  EXPECT_EQ(Pixel(5, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(g_capacity.shaderMode, 0);
  D3D9ClearCreateFailures();
}

TEST(PictureTracks, ColoursAreTruncatedAndClamped) {
  // Fractions are cut, not rounded: 254.9 gives 254. 1e30 fits no int32_t and converting it would
  // be undefined behaviour, so the clamp has to come while the value is still a float.
  struct Case {
    float r, g, b, a;
    int32_t expected[4];
  } cases[] = {{300, -5, 128, 255, {255, 0, 128, 255}}, {0.9f, 254.9f, 1e30f, -1e30f, {0, 254, 255, 0}}};
  for (const Case& c : cases) {
    MovieTrackChannels channels{};
    channels.r = c.r;
    channels.g = c.g;
    channels.b = c.b;
    channels.a = c.a;
    int32_t out[4];
    TrackColour(channels, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
  }
}

TEST(Culling, ViewBoundsAreThoseOfTheVirtualScreen) {
  // The sides have a margin of 128 around the 1280 units: x 1408 stays and 1409 is culled. At the
  // bottom the upper point decides: with at.y at 800 the object stays while above.y is 784, 64
  // past 720, and is culled at 785.
  struct Case {
    D3DVECTOR at, above;
    bool culled;
  } cases[] = {
      {{640, 360, 10}, {640, 300, 10}, false},
      {{-100, 360, 10}, {-100, 300, 10}, false},
      {{-129, 360, 10}, {-129, 300, 10}, true},
      {{1408, 360, 10}, {1408, 300, 10}, false},
      {{1409, 360, 10}, {1409, 300, 10}, true},
      {{640, -65, 10}, {640, -100, 10}, true},
      {{640, 800, 10}, {640, 784, 10}, false},
      {{640, 800, 10}, {640, 785, 10}, true},
      {{640, 360, -5.5f}, {640, 300, -5.5f}, true},
      {{640, 360, 600}, {640, 300, 600}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOutsideView(c.at, c.above), c.culled) << c.at.x << " " << c.at.y << " " << c.at.z;
}

TEST_F(EngineFrame, ProjectionOfTheCameraTargetIsTheScreenCentreAtAnyWindowSize) {
  // The second round shrinks the window to 800 x 450 and still expects 640, 360: ProjectToScreen
  // answers in units of the 1280 x 720 virtual screen, not in window pixels.
  for (int w : {1280, 800}) {
    if (w != 1280) ResizeClient(w, w * 9 / 16);
    ApplyViewMatrix();
    D3DVECTOR p;
    ProjectToScreen(&p, 0, 0, 0);
    EXPECT_NEAR(p.x, 640.0f, 0.01f) << w;
    EXPECT_NEAR(p.y, 360.0f, 0.01f) << w;
    // An object 600 units in front of the camera is culled only with its cull-test byte.
    EXPECT_TRUE(DecideCulled(1, 1, 0, 0, 585));
    EXPECT_FALSE(DecideCulled(1, 0, 0, 0, 585));
    EXPECT_FALSE(DecideCulled(1, 1, 0, 0, 0));
  }
  // While a movie plays, objects it does not own are culled; after it ends they are drawn again.
  g_moviePlayState = kMoviePlaying;
  EXPECT_TRUE(DecideCulled(0, 0, 0, 0, 0));
  EXPECT_FALSE(DecideCulled(1, 0, 0, 0, 0));
  g_moviePlayState = kMovieEnded;
  EXPECT_FALSE(DecideCulled(0, 0, 0, 0, 0));
  // The state is global, so it goes back to no movie for the tests that follow.
  g_moviePlayState = kMovieNone;
}

TEST_F(EngineFrame, CanvasesAreDroppedAndRemadeAroundAReset) {
  EXPECT_EQ(CreateCanvas(8, 64, 64), -1);
  EXPECT_EQ(CreateCanvas(-1, 64, 64), -1);
  ASSERT_EQ(CreateCanvas(2, 100, 50), 2);
  const RenderCanvas& canvas = g_renderCanvases[2];
  EXPECT_EQ(canvas.used, 1);
  EXPECT_EQ(canvas.width, 100);
  RECT client;
  GetClientRect(g_framework.window, &client);
  // The canvas remembers the 100 x 50 asked for, but its texture takes the client area's width.
  EXPECT_EQ(canvas.targetWidth, client.right);
  ASSERT_NE(canvas.texture, nullptr);
  ASSERT_NE(canvas.surface, nullptr);
  D3DSURFACE_DESC desc{};
  canvas.surface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, static_cast<UINT>(client.right));
  EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  // D3D9 cannot reset a device while default-pool render targets exist, so they are released
  // before and remade after. The slot has to keep its sizes in between, as RecreateAllCanvases is
  // given none.
  ReleaseAllCanvases();
  EXPECT_EQ(canvas.texture, nullptr);
  EXPECT_EQ(canvas.surface, nullptr);
  RecreateAllCanvases();
  EXPECT_NE(canvas.texture, nullptr);
  EXPECT_EQ(g_renderCanvases[0].texture, nullptr);  // never created: no size, no texture
  InvalidateCanvas(2);
  EXPECT_EQ(canvas.invalidated, 1);
  ReleaseAllCanvases();
  // Blanking the slot before the release would lose its pointers with the texture still held.
  g_renderCanvases[2] = RenderCanvas{};
}

}  // namespace

namespace {

TEST_F(EngineFrame, SceneObjectsOutsideTheViewAreCulledOnlyWhenTheyAskForIt) {
  SetCameraEye(0, 0, -15);
  SetCameraTarget(0, 0, 0);
  struct Case {
    D3DVECTOR position;
    uint8_t cullTest;
    uint8_t culled;
  } cases[] = {
      {{0, 0, 600}, 1, 1},  // 600 units in front: beyond the depth limit
      {{0, 0, 600}, 0, 0},  // the same object without the test is drawn
      {{0, 0, 0}, 1, 0},    // the camera target is in view
      {{0, 0, -30}, 1, 1},  // behind the camera
  };
  std::vector<int32_t> ids;
  for (const Case& c : cases) {
    int32_t id = Chara_Create();
    ASSERT_GE(id, 0);
    CHARA_OBJECT* object = Chara_Get(id);
    Chara_SetPos(object, c.position.x, c.position.y, c.position.z);
    object->cullTest = c.cullTest;
    // 7 is neither expected value, so a frame that left the byte alone would fail in both kinds of
    // case.
    object->culled = 7;  // cleared by every frame
    ids.push_back(id);
  }
  DrawScene();
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(Chara_Get(ids[i])->culled, cases[i].culled) << "case " << i;
  Chara_DestroyAll();
}

}  // namespace
