// Rasterisation rules that change pixels without any error: winding and culling, pixel centres, flat
// shading, blending, alpha, depth and stencil tests, clip depth, fog, fill and colour-write states.
#include <cmath>
#include <vector>
#include "d3d_test_fixture.h"

namespace {

// Each test sets render states on this fixture's device, draws a small shape, reads the target
// back and compares single pixels with values worked out by hand. The using lines make the device
// and two helpers public, because the free Check functions below reach them through a RasterTest
// pointer from outside the class.
class RasterTest : public DeviceTest {
 public:
  using DeviceTest::device;
  using DeviceTest::DrawFullQuad;
  using DeviceTest::ReadPixel;

 protected:
  // These states belong to the device, not to the fixture. A test that closes and reopens the
  // device must set them again itself, as the projection fix-up test does.
  void SetUp() override {
    DeviceTest::SetUp();
    // As the engine sets stage 0: texture x diffuse for colour and alpha (an unbound texture is white).
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth starts at 1, the far end, so the first draw passes the default LESSEQUAL test at any
    // depth from 0 to 1.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  }
};

// Screen triangles: clockwise on screen (y down) and its counter-clockwise mirror.
const ScreenVertex kClockwise[3] = {{8, 8, 0, 1, 0xFFFFFFFF, 0, 0}, {56, 8, 0, 1, 0xFFFFFFFF, 0, 0},
                                    {8, 56, 0, 1, 0xFFFFFFFF, 0, 0}};
// The same corners with the last two swapped: the winding turns round but the covered pixels stay
// the same, so one sample point serves both triangles.
const ScreenVertex kCounterClockwise[3] = {{8, 8, 0, 1, 0xFFFFFFFF, 0, 0}, {8, 56, 0, 1, 0xFFFFFFFF, 0, 0},
                                           {56, 8, 0, 1, 0xFFFFFFFF, 0, 0}};

// The cull mode names the winding that is removed, so the flags read the other way round:
// D3DCULL_CCW leaves the clockwise triangle drawn.
struct CullCase {
  DWORD cull;
  bool clockwiseDrawn, counterClockwiseDrawn;
};

// Three cull modes, two vertex paths and two windings give twelve draws. On the 64 pixel target
// clip x -0.75 lands at (-0.75 + 1) x 32 = 8 and 0.75 at 56, so both paths cover the same triangle
// and pixel (16, 16) is well inside it.
TEST_F(RasterTest, CullModesRemoveTheNamedWindingOnBothVertexPaths) {
  const CullCase cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  // The same triangles in clip space (y up): (-0.75, 0.75), (0.75, 0.75), (-0.75, -0.75) is clockwise on screen.
  const WorldVertex worldCw[3] = {{-0.75f, 0.75f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0},
                                  {0.75f, 0.75f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0},
                                  {-0.75f, -0.75f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0}};
  const WorldVertex worldCcw[3] = {worldCw[0], worldCw[2], worldCw[1]};
  for (const CullCase& c : cases) {
    for (int path = 0; path < 2; ++path) {
      for (int winding = 0; winding < 2; ++winding) {
        // Both clears matter. White left by an earlier draw would count as drawn, and depth 0 left
        // by a screen triangle would hide the transformed triangles at 0.5.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        if (path == 0) {
          device->SetFVF(kScreenFvf);
          device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, winding == 0 ? kClockwise : kCounterClockwise,
                                  sizeof(ScreenVertex));
        } else {
          device->SetFVF(kWorldFvf);
          device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, winding == 0 ? worldCw : worldCcw, sizeof(WorldVertex));
        }
        bool expected = winding == 0 ? c.clockwiseDrawn : c.counterClockwiseDrawn;
        // The target was cleared to black and both triangles are white, so red alone tells whether
        // the triangle survived culling.
        EXPECT_EQ(ReadPixel(16, 16).r == 255, expected)
            << "cull " << c.cull << (path ? " transformed" : " pre-transformed") << (winding ? " ccw" : " cw");
      }
    }
  }
}

// Each texel must fill exactly 2 x 2 pixels. Pixel (11, 14) reads texel ((14 - 8) / 2) x 4 + (11 -
// 8) / 2 = 13, whose colour is (208, 47, 225).
TEST_F(RasterTest, ScreenQuadWithHalfPixelOffsetPicksEveryTexelExactly) {
  std::vector<D3DCOLOR> texels(16);
  // Red rises by 16 per texel, so no two texels share a colour and a fetch from a neighbour cannot
  // pass by chance.
  for (int i = 0; i < 16; ++i) texels[i] = D3DCOLOR_XRGB(i * 16, 255 - i * 16, (i * 37) & 0xFF);
  IDirect3DTexture9* texture = MakeTexture(4, 4, texels);
  device->SetTexture(0, texture);
  DrawScreenQuad(8, 8, 16, 16, 0xFFFFFFFF);  // 8 x 8 pixels over 4 x 4 texels, point sampled
  ReadBack();
  // The loop goes one pixel past the quad on each side. A quad shifted by a pixel would light that
  // border or leave a row or column of the quad black.
  for (int y = 7; y <= 16; ++y)
    for (int x = 7; x <= 16; ++x) {
      Rgba expected = {0, 0, 0, 255};
      if (x >= 8 && x < 16 && y >= 8 && y < 16) expected = Unpack(texels[((y - 8) / 2) * 4 + (x - 8) / 2]);
      EXPECT_TRUE(Near(Pixel(x, y), expected, 0)) << x << "," << y << " got " << Pixel(x, y);
    }
  // Unbinding first makes the device drop its own reference, so the Release below is not left
  // waiting on a bound stage.
  device->SetTexture(0, nullptr);
  texture->Release();
}

// The corners are red, green and blue, and one pixel is sampled towards each. All three must be
// red. OpenGL's default convention takes the last vertex, which would turn them blue.
TEST_F(RasterTest, FlatShadingTakesTheFirstVertexColour) {
  ScreenVertex v[4] = {{8, 8, 0, 1, 0xFFFF0000, 0, 0}, {56, 8, 0, 1, 0xFF00FF00, 0, 0},
                       {8, 56, 0, 1, 0xFF0000FF, 0, 0}, {56, 56, 0, 1, 0xFFFFFF00, 0, 0}};
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  device->SetFVF(kScreenFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
  ReadBack();
  EXPECT_TRUE(Near(Pixel(12, 12), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(40, 12), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(12, 40), {255, 0, 0, 255}, 0));
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  // The same triangle is drawn again without a clear: its depth equals what is stored, and equal
  // depth passes LESSEQUAL. Pixel (40, 12) lies two thirds of the way from the red to the green
  // corner, so green comes out near 170.
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
  Rgba mixed = ReadPixel(40, 12);
  EXPECT_GT(mixed.g, 100);  // Gouraud blends towards the green corner
}

// One blend setup as Direct3D values: source factor, destination factor and operation.
struct BlendCase {
  DWORD src, dst, op;
};

// The expected side of the blend test, worked out on the CPU: the weight of one channel, with s
// the source and d the target, both as 0 to 1 RGBA. A factor without a case here silently counts
// as zero, so add its case before putting it in the test's list.
float Factor(DWORD blend, const float s[4], const float d[4], int channel) {
  switch (blend) {
    case D3DBLEND_ZERO: return 0.0f;
    case D3DBLEND_ONE: return 1.0f;
    case D3DBLEND_SRCCOLOR: return s[channel];
    case D3DBLEND_INVSRCCOLOR: return 1.0f - s[channel];
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return 1.0f - s[3];
    case D3DBLEND_DESTCOLOR: return d[channel];
    default: return 0.0f;
  }
}

// Runs all 3 x 7 x 7 = 147 combinations. For example ADD with SRCALPHA and INVSRCALPHA gives red
// 200 x 96/255 + 64 x 159/255 = 75.3 + 39.9, about 115.
TEST_F(RasterTest, BlendFactorsAndOperationsCombineSourceAndTarget) {
  const DWORD factors[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCCOLOR,
                           D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTCOLOR};
  const DWORD ops[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT};
  const D3DCOLOR target = D3DCOLOR_XRGB(64, 128, 200);
  const D3DCOLOR source = D3DCOLOR_ARGB(96, 200, 50, 100);
  const float d[4] = {64 / 255.0f, 128 / 255.0f, 200 / 255.0f, 1.0f};
  const float s[4] = {200 / 255.0f, 50 / 255.0f, 100 / 255.0f, 96 / 255.0f};
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (DWORD op : ops)
    for (DWORD src : factors)
      for (DWORD dst : factors) {
        // Blending reads the target, so it has to hold the known colour again before each
        // combination.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, target, 1.0f, 0);
        device->SetRenderState(D3DRS_SRCBLEND, src);
        device->SetRenderState(D3DRS_DESTBLEND, dst);
        device->SetRenderState(D3DRS_BLENDOP, op);
        DrawScreenQuad(0, 0, 8, 8, source);
        Rgba got = ReadPixel(4, 4);
        int expected[3];
        for (int c = 0; c < 3; ++c) {
          float a = s[c] * Factor(src, s, d, c), b = d[c] * Factor(dst, s, d, c);
          // SUBTRACT is source minus target and REVSUBTRACT target minus source, each after its
          // factor has been applied.
          float r = op == D3DBLENDOP_ADD ? a + b : (op == D3DBLENDOP_SUBTRACT ? a - b : b - a);
          // The 8-bit target saturates, so the expected value is clamped too: ONE and ONE under
          // ADD give blue 100 + 200 = 300, stored as 255, and negative differences become 0.
          expected[c] = (int)std::lround(std::fmin(std::fmax(r, 0.0f), 1.0f) * 255.0f);
        }
        EXPECT_TRUE(Near(got, {expected[0], expected[1], expected[2], 255}, 2))
            << "src " << src << " dst " << dst << " op " << op << " got " << got;
      }
}

// The quad's alpha is 128 and the test reads as "alpha func reference". The references sit one
// step either side of 128, so an alpha off by one in 255 flips a result: LESS passes against 129
// but not against 128.
TEST_F(RasterTest, AlphaTestComparesEightBitAlphaWithTheReference) {
  struct AlphaCase { DWORD func, ref; bool drawn; };
  const AlphaCase cases[] = {
      {D3DCMP_NEVER, 0, false}, {D3DCMP_LESS, 129, true}, {D3DCMP_LESS, 128, false}, {D3DCMP_EQUAL, 128, true},
      {D3DCMP_EQUAL, 127, false}, {D3DCMP_LESSEQUAL, 128, true}, {D3DCMP_LESSEQUAL, 127, false},
      {D3DCMP_GREATER, 127, true}, {D3DCMP_GREATER, 128, false}, {D3DCMP_NOTEQUAL, 128, false},
      {D3DCMP_NOTEQUAL, 0, true}, {D3DCMP_GREATEREQUAL, 128, true}, {D3DCMP_GREATEREQUAL, 129, false},
      {D3DCMP_ALWAYS, 255, true}};
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  for (const AlphaCase& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device->SetRenderState(D3DRS_ALPHAREF, c.ref);
    DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_ARGB(128, 255, 255, 255));
    EXPECT_EQ(ReadPixel(4, 4).r == 255, c.drawn) << "func " << c.func << " ref " << c.ref;
  }
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
  DrawScreenQuad(0, 0, 8, 8, 0xFF00FF00);
  EXPECT_EQ(ReadPixel(4, 4).g, 255);  // off means off whatever the function
}

// Expects depth cleared to 1 and the default LESSEQUAL test with depth writes on. It leaves the
// function at GREATER and depth testing off, so a caller that goes on drawing must restore both.
void CheckDepthTestWriteAndFunction(RasterTest* t) {
  t->DrawFullQuad(0xFFFF0000, 0.5f);
  t->DrawFullQuad(0xFF00FF00, 0.7f);  // behind: fails LESSEQUAL
  EXPECT_TRUE(Near(t->ReadPixel(4, 4), {255, 0, 0, 255}, 0));
  t->DrawFullQuad(0xFF0000FF, 0.5f);  // equal passes LESSEQUAL
  EXPECT_TRUE(Near(t->ReadPixel(4, 4), {0, 0, 255, 255}, 0));
  t->device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // This quad passes the test and shows white, but the stored depth stays 0.5. Had it stored 0.2,
  // the green quad at 0.3 would fail and the pixel would remain white.
  t->DrawFullQuad(0xFFFFFFFF, 0.2f);
  t->device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  t->DrawFullQuad(0xFF00FF00, 0.3f);  // the 0.2 quad wrote no depth
  EXPECT_TRUE(Near(t->ReadPixel(4, 4), {0, 255, 0, 255}, 0));
  t->device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  // The stored depth is now 0.3 from the green quad, so 0.9 passes GREATER where LESSEQUAL would
  // have refused it.
  t->DrawFullQuad(0xFFFF00FF, 0.9f);
  EXPECT_TRUE(Near(t->ReadPixel(4, 4), {255, 0, 255, 255}, 0));
  t->device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  t->DrawFullQuad(0xFF202020, 1.0f);
  EXPECT_TRUE(Near(t->ReadPixel(4, 4), {32, 32, 32, 255}, 0));
}

// The case at -0.25 tells the two conventions apart: OpenGL's own clip range from -1 to 1 would
// draw it.
void CheckClipDepthRunsFromZeroToOne(RasterTest* t) {
  // With identity transforms clip z is the vertex z: below 0 is clipped, as on Direct3D 9.
  struct DepthCase { float z; bool drawn; };
  const DepthCase cases[] = {{-0.25f, false}, {0.05f, true}, {0.95f, true}, {1.25f, false}};
  // With the depth test off, only clipping can remove a triangle.
  t->device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  t->device->SetFVF(kWorldFvf);
  for (const DepthCase& c : cases) {
    t->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    WorldVertex v[3] = {{-1, 1, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0}, {3, 1, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0},
                        {-1, -3, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0}};
    t->device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(WorldVertex));
    EXPECT_EQ(t->ReadPixel(32, 32).r == 255, c.drawn) << "z " << c.z;
  }
}


// The bodies are free functions so that the fix-up test below can run the same checks on a device
// opened differently.
TEST_F(RasterTest, DepthTestWriteAndFunction) { CheckDepthTestWriteAndFunction(this); }
TEST_F(RasterTest, ClipDepthRunsFromZeroToOne) { CheckClipDepthRunsFromZeroToOne(this); }

// The same on the path of drivers without glClipControl: depth fixed up in the vertex program.
TEST_F(RasterTest, DepthRulesHoldWithTheProjectionFixUp) {
  Close();
  // The switch has to be set between Close and Open, as it is the newly opened device that should
  // go without clip control.
  D3D9AllowClipControl(false);
  Open(D3DFMT_D24S8, D3DMULTISAMPLE_NONE);
  // Allowed again at once, so that devices opened by later tests are not affected; the device just
  // opened keeps its path.
  D3D9AllowClipControl(true);
  // The reopened device starts from default states, so what SetUp did is repeated here.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  CheckDepthTestWriteAndFunction(this);
  // Undoes the states the first check leaves behind, depth testing off and GREATER.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  CheckClipDepthRunsFromZeroToOne(this);
}

// The stencil is checked by drawing. A small quad applies the operation to the start value, then a
// larger green quad shows only where the stencil equals the expected value. INVERT turns 7 into
// 255 - 7 = 248, and REPLACE stores the reference, 42.
TEST_F(RasterTest, StencilOperationsWrapOrSaturate) {
  struct StencilCase { DWORD start, op, expected; };
  const StencilCase cases[] = {{255, D3DSTENCILOP_INCR, 0},     {0, D3DSTENCILOP_DECR, 255},
                               {255, D3DSTENCILOP_INCRSAT, 255}, {0, D3DSTENCILOP_DECRSAT, 0},
                               {7, D3DSTENCILOP_INCR, 8},       {7, D3DSTENCILOP_REPLACE, 42},
                               {7, D3DSTENCILOP_INVERT, 248},   {7, D3DSTENCILOP_ZERO, 0}};
  for (const StencilCase& c : cases) {
    // Depth is left out of this clear. The quads all lie at the same depth, so they keep passing
    // LESSEQUAL from one case to the next.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0, 1.0f, c.start);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 42);
    device->SetRenderState(D3DRS_STENCILPASS, c.op);
    DrawScreenQuad(0, 0, 8, 8, 0xFF000000);
    // Mark only where the stencil now holds the expected value.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, c.expected);
    DrawScreenQuad(0, 0, 16, 16, 0xFF00FF00);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    ReadBack();
    EXPECT_EQ(Pixel(4, 4).g, 255) << "start " << c.start << " op " << c.op;
    // Pixel (12, 12) is only inside the larger quad and still holds the start value. It turns
    // green just for the saturating cases, where start and expected are the same.
    EXPECT_EQ(Pixel(12, 12).g == 255, c.start == c.expected) << "start " << c.start << " op " << c.op;
  }
}

// A depth-only clear of a packed depth-stencil buffer: the stencil a draw or a partial clear wrote
// survives it, and after a full clear it leaves depth and stencil as a full clear would.
TEST_F(RasterTest, DepthOnlyClearsKeepTheStencilAsItWas) {
  // One action of a scripted sequence. The rectangle and the draw touch only the left half of the
  // target, and a depth clear ignores the value.
  struct Step {
    enum Kind { kFullClear, kDepthClear, kStencilRect, kStencilDraw } kind;
    DWORD value;  // stencil value of a full clear, a rectangle or a draw
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    DWORD inside, outside;  // stencil expected in the left half and in the right half afterwards
  };
  // No expected value is 0, the stencil argument passed with the depth clears, so a depth clear
  // that also wiped the stencil would show. The last case checks that a full clear replaces an
  // earlier draw's 9 on the left with 4.
  const Case cases[] = {
      {"full clear, then depth only", {{Step::kFullClear, 7}, {Step::kDepthClear, 0}}, 7, 7},
      {"a draw writes, then depth only", {{Step::kFullClear, 7}, {Step::kStencilDraw, 5}, {Step::kDepthClear, 0}}, 5, 7},
      {"a partial stencil clear, then depth only", {{Step::kFullClear, 7}, {Step::kStencilRect, 3}, {Step::kDepthClear, 0}},
       3, 7},
      {"depth only twice after a draw", {{Step::kFullClear, 2}, {Step::kStencilDraw, 9}, {Step::kDepthClear, 0},
        {Step::kDepthClear, 0}}, 9, 2},
      {"a draw, then a full clear, then depth only", {{Step::kFullClear, 2}, {Step::kStencilDraw, 9},
        {Step::kFullClear, 4}, {Step::kDepthClear, 0}}, 4, 4},
  };
  const D3DRECT left = {0, 0, 32, 64};
  for (const Case& c : cases) {
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kFullClear:
          // Depth is set to 0.25 rather than 1 on purpose for the check: if the later depth clear
          // did nothing, the marking quads at 0.9 would fail the depth test.
          device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, step.value);
          break;
        case Step::kDepthClear:
          device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
          break;
        case Step::kStencilRect:
          device->Clear(1, &left, D3DCLEAR_STENCIL, 0, 1.0f, step.value);
          break;
        case Step::kStencilDraw:
          // With depth testing off the quad passes whatever depth is stored and writes none, so
          // the step changes only the stencil and the colour.
          device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
          device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
          device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
          device->SetRenderState(D3DRS_STENCILREF, step.value);
          device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
          DrawScreenQuad(0, 0, 32, 64, 0xFF000000);
          device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
          device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
          break;
      }
    }
    // The depth is 1 everywhere: a quad at 0.9 passes LESSEQUAL; it marks where the stencil holds
    // each expected value, green on the left and blue on the right.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // A stencil draw leaves REPLACE set, which would make the marking quads overwrite the values
    // they are meant to test.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, c.inside);
    DrawScreenQuad(0, 0, 32, 64, 0xFF00FF00, 0.9f);
    device->SetRenderState(D3DRS_STENCILREF, c.outside);
    DrawScreenQuad(32, 0, 64, 64, 0xFF0000FF, 0.9f);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    ReadBack();
    EXPECT_TRUE(Near(Pixel(8, 8), {0, 255, 0, 255}, 0)) << c.name << " left " << Pixel(8, 8);
    EXPECT_TRUE(Near(Pixel(56, 56), {0, 0, 255, 255}, 0)) << c.name << " right " << Pixel(56, 56);
  }
}

TEST_F(RasterTest, LinearFogBlendsTowardsTheFogColour) {
  struct FogCase { DWORD tableMode, vertexMode; float z; int expected; };
  const FogCase cases[] = {{D3DFOG_NONE, D3DFOG_LINEAR, 0.5f, 128}, {D3DFOG_LINEAR, D3DFOG_NONE, 0.5f, 128},
                           {D3DFOG_NONE, D3DFOG_LINEAR, 0.25f, 191}, {D3DFOG_LINEAR, D3DFOG_NONE, 0.75f, 64},
                           {D3DFOG_NONE, D3DFOG_NONE, 0.5f, 255}};
  // The cases differ in depth and nothing is cleared between them. With the depth test on, the
  // triangle at 0.75 would be hidden by the earlier one at 0.25.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 0));
  // SetRenderState takes a DWORD, so the float travels as its bit pattern; a plain conversion
  // would pass the integer instead.
  device->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
  device->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
  device->SetFVF(kWorldFvf);
  for (const FogCase& c : cases) {
    device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    // Without a fog mode the fog factor is the specular alpha (255 here: no fog).
    WorldVertex v[3] = {{-1, 1, c.z, 0, 0, -1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                        {3, 1, c.z, 0, 0, -1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                        {-1, -3, c.z, 0, 0, -1, 0xFFFFFFFF, 0xFF000000, 0, 0}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(WorldVertex));
    Rgba got = ReadPixel(32, 32);
    EXPECT_NEAR(got.r, c.expected, 2) << "table " << c.tableMode << " vertex " << c.vertexMode << " z " << c.z;
  }
}

// Both fog modes stay at NONE, so the top byte of the specular colour, 0x40 = 64, is the factor.
// Red is 64 from the vertex plus 191 from the fog, while green and blue keep only 64.
TEST_F(RasterTest, PreTransformedFogComesFromSpecularAlpha) {
  struct Lit { float x, y, z, rhw; D3DCOLOR diffuse, specular; };
  Lit v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0x40000000}, {7.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0x40000000},
              {7.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0x40000000}, {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0x40000000}};
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Lit));
  Rgba got = ReadPixel(4, 4);  // factor 64/255 of the vertex colour, the rest fog red
  EXPECT_TRUE(Near(got, {255, 64, 64, 255}, 2)) << got;
}

TEST_F(RasterTest, FillModesAndColourWrite) {
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  DrawScreenQuad(8, 8, 40, 40, 0xFFFFFFFF);
  ReadBack();
  // Pixel (24, 20) is off both diagonals of the quad, so the edge shared by its two triangles
  // cannot cross it whichever way the quad is split.
  EXPECT_EQ(Pixel(24, 20).r, 0);  // inside a wireframe quad stays clear
  EXPECT_TRUE(Pixel(7, 20).r == 255 || Pixel(8, 20).r == 255);  // the edge lies between the two
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
  DrawScreenQuad(8, 8, 40, 40, 0xFFFFFFFF);
  ReadBack();
  EXPECT_EQ(Pixel(24, 20).r, 0);
  // Pixel (12, 12) lies on a diagonal of the quad, so it would be lit if edges were drawn instead
  // of points.
  EXPECT_EQ(Pixel(12, 12).r, 0);
  int lit = 0;
  for (int y = 6; y < 42; ++y)
    for (int x = 6; x < 42; ++x) lit += Pixel(x, y).r == 255;
  EXPECT_GE(lit, 4);   // the four corners and nothing else
  EXPECT_LE(lit, 6);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  // Only green may be written, so red and blue keep the 0 the target already held at this pixel.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN);
  DrawScreenQuad(8, 8, 40, 40, 0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadPixel(24, 20), {0, 255, 0, 255}, 0));
}

// Draws one quad through 16-bit and 32-bit indices, first from user memory and then from buffers.
// Each draw moves to new pixels, changes colour or follows a clear, so an earlier result cannot
// stand in for it.
TEST_F(RasterTest, IndexedDrawsWithSixteenAndThirtyTwoBitIndices) {
  // Vertices with padding after the FVF part: the stride is larger than the FVF size.
  struct Padded { ScreenVertex v; float pad[3]; };
  Padded quad[4] = {{{-0.5f, -0.5f, 0, 1, 0xFF00FF00, 0, 0}, {}}, {{15.5f, -0.5f, 0, 1, 0xFF00FF00, 0, 0}, {}},
                    {{15.5f, 15.5f, 0, 1, 0xFF00FF00, 0, 0}, {}}, {{-0.5f, 15.5f, 0, 1, 0xFF00FF00, 0, 0}, {}}};
  const WORD indices16[6] = {0, 1, 2, 0, 2, 3};
  const DWORD indices32[6] = {0, 1, 2, 0, 2, 3};
  device->SetFVF(kScreenFvf);
  ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices16, D3DFMT_INDEX16, quad, sizeof(Padded)),
            D3D_OK);
  // This pixel is in the lower left, inside the second triangle (0, 2, 3), so the later indices
  // must have been read correctly too.
  EXPECT_EQ(ReadPixel(2, 12).g, 255);
  for (Padded& p : quad) p.v.x += 20;
  ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices32, D3DFMT_INDEX32, quad, sizeof(Padded)),
            D3D_OK);
  EXPECT_EQ(ReadPixel(22, 12).g, 255);
  // The same from buffers, with a base vertex.
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib16 = nullptr;
  IDirect3DIndexBuffer9* ib32 = nullptr;
  // Room for eight vertices, with the quad copied into slots 4 to 7. A draw that ignored the base
  // vertex or the stream offset would miss it.
  ASSERT_EQ(device->CreateVertexBuffer(sizeof(Padded) * 8, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib16, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib32, nullptr), D3D_OK);
  void* p;
  vb->Lock(0, 0, &p, 0);
  // The quad already moved 20 to the right; 32 down puts it on x 20 to 35 and y 32 to 47, clear of
  // the two green quads.
  for (Padded& q : quad) { q.v.y += 32; q.v.color = 0xFFFF0000; }
  std::memcpy((Padded*)p + 4, quad, sizeof quad);
  vb->Unlock();
  ib16->Lock(0, 0, &p, 0);
  std::memcpy(p, indices16, sizeof indices16);
  ib16->Unlock();
  ib32->Lock(0, 0, &p, 0);
  std::memcpy(p, indices32, sizeof indices32);
  ib32->Unlock();
  device->SetStreamSource(0, vb, 0, sizeof(Padded));
  device->SetIndices(ib16);
  // The base vertex 4 is added to each index, so index 0 fetches slot 4.
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
  EXPECT_TRUE(Near(ReadPixel(22, 44), {255, 0, 0, 255}, 0));
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetIndices(ib32);
  // The same four vertices are skipped through the stream's byte offset this time, with a base
  // vertex of 0.
  device->SetStreamSource(0, vb, sizeof(Padded) * 4, sizeof(Padded));
  // Starting at index 3 leaves out the first triangle, so pixel (34, 33) in the upper right corner
  // has to stay black.
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), D3D_OK);  // second triangle only
  ReadBack();
  EXPECT_TRUE(Near(Pixel(21, 44), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(34, 33), {0, 0, 0, 255}, 0));
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  vb->Release();
  ib16->Release();
  ib32->Release();
}

// Pixels (6, 2) and (2, 6) lie on the diagonal x + y = 8 shared by the strip's two triangles, so a
// gap along that edge would show there.
TEST_F(RasterTest, PrimitiveTypesStripFanLinesAndPoints) {
  ScreenVertex strip[4] = {{0, 0, 0, 1, 0xFFFF0000, 0, 0}, {8, 0, 0, 1, 0xFFFF0000, 0, 0},
                           {0, 8, 0, 1, 0xFFFF0000, 0, 0}, {8, 8, 0, 1, 0xFFFF0000, 0, 0}};
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetFVF(kScreenFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex));
  ScreenVertex line[2] = {{20, 4, 0, 1, 0xFF00FF00, 0, 0}, {40, 4, 0, 1, 0xFF00FF00, 0, 0}};
  device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex));
  ScreenVertex point = {50, 50, 0, 1, 0xFF0000FF, 0, 0};
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(ScreenVertex));
  ReadBack();
  EXPECT_EQ(Pixel(6, 2).r, 255);
  EXPECT_EQ(Pixel(2, 6).r, 255);
  EXPECT_EQ(Pixel(30, 4).g, 255);
  EXPECT_EQ(Pixel(50, 50).b, 255);
  // The point is one pixel wide, so its right-hand neighbour stays clear.
  EXPECT_EQ(Pixel(51, 50).b, 0);
}

}  // namespace
