// Planes (construction, distances, intersection, transform) and colours (packing, helpers).
#include <cmath>

#include "tests/platform_d3dx/d3dx_test_util.h"

namespace {

// Each test feeds hand-worked inputs through the D3DX plane or colour functions and compares the
// results with literal answers. ExpectPlaneNear and ExpectColorNear do that component by component
// within kTolerance, and the component letter in the message shows which one was off. The
// functions return their output pointer, so calls are dereferenced straight into those checks.
// Plane expectations rest on ax + by + cz + d = 0, so the plane y = 2 is written (0, 1, 0, -2).
// Packed colours are compared exactly, as whole DWORDs.
const float kPi = 3.14159265358979f;

void ExpectPlaneNear(const D3DXPLANE& expected, const D3DXPLANE& actual) {
  EXPECT_NEAR(expected.a, actual.a, kTolerance) << "a";
  EXPECT_NEAR(expected.b, actual.b, kTolerance) << "b";
  EXPECT_NEAR(expected.c, actual.c, kTolerance) << "c";
  EXPECT_NEAR(expected.d, actual.d, kTolerance) << "d";
}

void ExpectColorNear(const D3DXCOLOR& expected, const D3DXCOLOR& actual) {
  EXPECT_NEAR(expected.r, actual.r, kTolerance) << "r";
  EXPECT_NEAR(expected.g, actual.g, kTolerance) << "g";
  EXPECT_NEAR(expected.b, actual.b, kTolerance) << "b";
  EXPECT_NEAR(expected.a, actual.a, kTolerance) << "a";
}

TEST(D3dxPlane, FromPointsAndFromPointNormal) {
  struct Case { D3DXVECTOR3 v1, v2, v3; D3DXPLANE expected; };
  const Case cases[] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
    {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1, 0}},  // the other winding faces the other way
    {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {-1, 0, 0, 1}},
    {{0, 5, 0}, {0, 5, 3}, {2, 5, 0}, {0, 1, 0, -5}},
  };
  for (const Case& c : cases) {
    D3DXPLANE p;
    // The normal is the normalised cross product of v2 - v1 and v3 - v1. In the last case the
    // edges (0, 0, 3) and (2, 0, 0) cross to (0, 6, 0), which becomes (0, 1, 0), and d = -5 puts y
    // = 5 on the plane.
    ExpectPlaneNear(c.expected, *D3DXPlaneFromPoints(&p, &c.v1, &c.v2, &c.v3));
    // The three defining points must satisfy the plane equation, which checks d independently of
    // the expected literals.
    for (const D3DXVECTOR3* v : {&c.v1, &c.v2, &c.v3}) EXPECT_NEAR(0, D3DXPlaneDotCoord(&p, v), kTolerance);
  }
  const D3DXVECTOR3 point(1, 2, 3), normal(0, 0, 2), above(0, 2, 0), up(0, 1, 0);
  D3DXPLANE p;
  // d is minus the dot of normal and point: -(0*1 + 0*2 + 2*3) = -6. The length 2 of the normal
  // therefore scales d as well.
  ExpectPlaneNear({0, 0, 2, -6}, *D3DXPlaneFromPointNormal(&p, &point, &normal));  // the normal is kept as given
  ExpectPlaneNear({0, 1, 0, -2}, *D3DXPlaneFromPointNormal(&p, &above, &up));
}

TEST(D3dxPlane, DotsNormalizeAndScale) {
  const D3DXPLANE p(0, 1, 0, -2);
  const D3DXVECTOR3 v(5, 7, 1);
  const D3DXVECTOR4 direction(5, 7, 1, 0), point(5, 7, 1, 1);
  EXPECT_FLOAT_EQ(5, D3DXPlaneDotCoord(&p, &v));  // distance above y = 2
  // DotNormal leaves d out, so only y = 7 remains. The four-component Dot below multiplies d by w,
  // which makes w = 0 agree with DotNormal and w = 1 with DotCoord.
  EXPECT_FLOAT_EQ(7, D3DXPlaneDotNormal(&p, &v));
  EXPECT_FLOAT_EQ(7, D3DXPlaneDot(&p, &direction));
  EXPECT_FLOAT_EQ(5, D3DXPlaneDot(&p, &point));

  struct Case { D3DXPLANE in, out; };
  // Normalising divides d by the normal's length too, or the plane would move: (3, 0, 4, 10) has
  // length 5 and gives d = 2. A zero normal has no direction, and the result is zero in all four
  // components, d included.
  const Case cases[] = {
    {{0, 2, 0, 4}, {0, 1, 0, 2}}, {{3, 0, 4, 10}, {0.6f, 0, 0.8f, 2}}, {{0, 0, 0, 5}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    D3DXPLANE out;
    ExpectPlaneNear(c.out, *D3DXPlaneNormalize(&out, &c.in));
  }
  D3DXPLANE scaled;
  // Scale multiplies d along with the normal, -2 * 3 = -6, so the result still describes y = 2.
  ExpectPlaneNear({0, 3, 0, -6}, *D3DXPlaneScale(&scaled, &p, 3));
}

TEST(D3dxPlane, IntersectLine) {
  const D3DXPLANE y2(0, 1, 0, -2);
  struct Case { D3DXVECTOR3 v1, v2, hit; };
  const Case cases[] = {
    {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},     // beyond the segment: the line counts, not the segment
    {{1, 0, 0}, {1, 4, 0}, {1, 2, 0}},
    {{3, 5, 1}, {3, 4, 1}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 out;
    ASSERT_EQ(&out, D3DXPlaneIntersectLine(&out, &y2, &c.v1, &c.v2));
    ExpectVec3Near(c.hit, out);
  }
  const D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0);
  D3DXVECTOR3 out(9, 9, 9);
  // This line runs along y = 0, parallel to the plane, so there is no hit. The call reports that
  // with null and must leave the output as it was, which the 9s make visible.
  EXPECT_EQ(nullptr, D3DXPlaneIntersectLine(&out, &y2, &a, &b));
  EXPECT_TRUE(out == D3DXVECTOR3(9, 9, 9));
}

TEST(D3dxPlane, TransformByTheInverseTransposeMovesThePlane) {
  struct Case { const char* name; D3DXPLANE in; D3DXMATRIX transform; D3DXPLANE out; };
  D3DXMATRIX up3, quarterZ;
  D3DXMatrixTranslation(&up3, 0, 3, 0);
  D3DXMatrixRotationZ(&quarterZ, kPi / 2);
  // In "both" the left factor acts first: the quarter turn takes x = 1 to y = 1, then the lift by
  // 3 takes it to y = 4, hence d = -4. Lifting first and turning afterwards would leave y = 1.
  const Case cases[] = {
    {"ground lifted by 3", {0, 1, 0, 0}, up3, {0, 1, 0, -3}},
    {"x = 1 turned onto y = 1", {1, 0, 0, -1}, quarterZ, {0, 1, 0, -1}},
    {"both", {1, 0, 0, -1}, quarterZ * up3, {0, 1, 0, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX inverse, inverseTranspose;
    // Points go through the matrix itself, but plane coefficients need its inverse transpose to
    // keep the dot with the moved points at zero. The function applies the matrix it is given, so
    // the caller has to prepare it.
    D3DXMatrixInverse(&inverse, nullptr, &c.transform);
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXPLANE out;
    ExpectPlaneNear(c.out, *D3DXPlaneTransform(&out, &c.in, &inverseTranspose));
  }
}

TEST(D3dxColor, PackedArgbRoundTripsEveryByte) {
  const D3DXCOLOR c(0x80FF4000u);
  ExpectColorNear({1, 64 / 255.0f, 0, 128 / 255.0f}, c);
  EXPECT_EQ(0x80FF4000u, (DWORD)c);
  for (DWORD v = 0; v < 256; ++v) {
    // The multipliers 7 and 13 are odd, so modulo 256 they permute the byte values. Each of the
    // four channels thus meets all 256 values, while the channels mostly differ from one another,
    // so a swapped pair shows up.
    const DWORD packed = (v << 24) | ((255 - v) << 16) | (((v * 7) & 0xff) << 8) | ((v * 13) & 0xff);
    ASSERT_EQ(packed, (DWORD)D3DXCOLOR(packed)) << v;
  }
}

TEST(D3dxColor, PackingClampsAndRounds) {
  struct Case { D3DXCOLOR in; DWORD out; };
  // Packing clamps to 0..1, scales by 255 and rounds to nearest: 0.5 gives 127.5 and becomes 0x80,
  // 0.25 gives 63.75 and becomes 0x40, 0.75 gives 191.25 and becomes 0xBF.
  const Case cases[] = {
    {{1.5f, -0.2f, 0.5f, 1}, 0xFFFF0080u},
    {{0, 0, 0, 0}, 0x00000000u},
    {{0.25f, 0.75f, 1 / 255.0f, 0.999f}, 0xFF40BF01u},
    {{1, 1, 1, 2}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, (DWORD)c.in) << std::hex << c.out;
}

TEST(D3dxColor, Helpers) {
  const D3DXCOLOR a(0.2f, 0.4f, 1, 0.5f), b(0.5f, 1, 0.2f, 0.5f), red(1, 0, 0, 0.3f), mixed(0.75f, 0.25f, 0.5f, 0.9f);
  D3DXCOLOR out;
  ExpectColorNear({0.8f, 0.6f, 0, 0.5f}, *D3DXColorNegative(&out, &a));
  ExpectColorNear({0.1f, 0.4f, 0.2f, 0.25f}, *D3DXColorModulate(&out, &a, &b));
  ExpectColorNear({0.35f, 0.7f, 0.6f, 0.5f}, *D3DXColorLerp(&out, &a, &b, 0.5f));
  // Sums, differences and scales are not clamped, so 1.4 and negative values survive, and alpha is
  // combined like the other channels.
  ExpectColorNear({0.7f, 1.4f, 1.2f, 1}, *D3DXColorAdd(&out, &a, &b));
  ExpectColorNear({-0.3f, -0.6f, 0.8f, 0}, *D3DXColorSubtract(&out, &a, &b));
  ExpectColorNear({0.4f, 0.8f, 2, 1}, *D3DXColorScale(&out, &a, 2));
  ExpectColorNear({0.2125f, 0.2125f, 0.2125f, 0.3f}, *D3DXColorAdjustSaturation(&out, &red, 0));
  ExpectColorNear(red, *D3DXColorAdjustSaturation(&out, &red, 1));
  // Saturation moves each channel away from the grey luminance, here 0.2125 for pure red: 0.2125 +
  // 2 * (1 - 0.2125) = 1.7875 and 0.2125 + 2 * (0 - 0.2125) = -0.2125. Alpha is carried over.
  ExpectColorNear({1.7875f, -0.2125f, -0.2125f, 0.3f}, *D3DXColorAdjustSaturation(&out, &red, 2));
  ExpectColorNear({0.5f, 0.5f, 0.5f, 0.9f}, *D3DXColorAdjustContrast(&out, &mixed, 0));
  // Contrast works around 0.5: 0.5 + 2 * (0.75 - 0.5) = 1 and 0.5 + 2 * (0.25 - 0.5) = 0, with
  // alpha again kept.
  ExpectColorNear({1, 0, 0.5f, 0.9f}, *D3DXColorAdjustContrast(&out, &mixed, 2));
  const D3DCOLORVALUE& value = a;  // passes where the device wants a D3DCOLORVALUE
  EXPECT_EQ(0.4f, value.g);
  // Blue passes through 2 on the way. Clamping in the operators would bring it back as 0.5 instead
  // of 1.
  ExpectColorNear(a, a * 2.0f / 2.0f);
}

}  // namespace
