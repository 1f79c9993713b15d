// Vector functions: lengths, normalisation, curves, transforms, project and unproject.
#include <cmath>

#include "tests/platform_d3dx/d3dx_test_util.h"

namespace {

// Small tables of hand-worked inputs drive the two-, three- and four-component vector functions,
// and the helpers from the shared header compare the results. Outputs are often pre-filled with a
// marker such as 9 or 7, so a component left unwritten, or one written on failure, becomes
// visible. Several calls repeat with the input also serving as output, because these functions
// must tolerate that aliasing. The projection tests share the Camera struct, whose fixed geometry
// lets the expected pixels and depths be worked out by hand.
const float kPi = 3.14159265358979f;

TEST(D3dxVector, NormalizeGivesUnitLengthAndKeepsZeroAtZero) {
  struct Case3 { D3DXVECTOR3 in, out; };
  // The square of 1e-20 is 1e-40, below the smallest normal float, so a squared length held in
  // single precision loses accuracy or vanishes. The last case requires a unit vector all the
  // same.
  const Case3 cases3[] = {
    {{0, 0, 0}, {0, 0, 0}}, {{3, 0, 4}, {0.6f, 0, 0.8f}}, {{0, -2, 0}, {0, -1, 0}},
    {{1e-20f, 0, 0}, {1, 0, 0}},  // tiny but not zero: still a direction
  };
  for (const Case3& c : cases3) {
    D3DXVECTOR3 out(9, 9, 9), inPlace = c.in;
    EXPECT_EQ(&out, D3DXVec3Normalize(&out, &c.in));
    ExpectVec3Near(c.out, out);
    // Input and output are the same object, so the length must be taken before any component is
    // overwritten.
    ExpectVec3Near(c.out, *D3DXVec3Normalize(&inPlace, &inPlace));
  }
  struct Case2 { D3DXVECTOR2 in, out; };
  const Case2 cases2[] = {{{0, 0}, {0, 0}}, {{3, 4}, {0.6f, 0.8f}}, {{-5, 0}, {-1, 0}}};
  for (const Case2& c : cases2) {
    D3DXVECTOR2 out(9, 9);
    ExpectVec2Near(c.out, *D3DXVec2Normalize(&out, &c.in));
  }
  struct Case4 { D3DXVECTOR4 in, out; };
  const Case4 cases4[] = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
                          {{0, 0, -3, 4}, {0, 0, -0.6f, 0.8f}}};
  for (const Case4& c : cases4) {
    D3DXVECTOR4 out(9, 9, 9, 9);
    ExpectVec4Near(c.out, *D3DXVec4Normalize(&out, &c.in));
  }
}

TEST(D3dxVector, LengthDotAndCross) {
  struct Case { D3DXVECTOR3 a, b, cross; float dot; };
  // Cyclic pairs of axes give the third axis, and swapping the operands flips the sign. For (1, 2,
  // 3) and (4, 5, 6): x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3. Parallel vectors
  // give zero.
  const Case cases[] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0},
    {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}, 32},
    {{2, 2, 2}, {-1, -1, -1}, {0, 0, 0}, -6},
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 cross, inPlace = c.a;
    ExpectVec3Near(c.cross, *D3DXVec3Cross(&cross, &c.a, &c.b));
    // The output overlaps the first operand; storing x early would spoil the y and z terms that
    // still need the old value.
    ExpectVec3Near(c.cross, *D3DXVec3Cross(&inPlace, &inPlace, &c.b));
    EXPECT_FLOAT_EQ(c.dot, D3DXVec3Dot(&c.a, &c.b));
  }
  const D3DXVECTOR3 v(2, 3, 6);
  EXPECT_FLOAT_EQ(7, D3DXVec3Length(&v));
  EXPECT_FLOAT_EQ(49, D3DXVec3LengthSq(&v));
  const D3DXVECTOR2 a(3, 4), b(1, 0);
  EXPECT_FLOAT_EQ(5, D3DXVec2Length(&a));
  EXPECT_FLOAT_EQ(3, D3DXVec2Dot(&a, &b));
  // CCW is a.x * b.y - a.y * b.x, here 3*0 - 4*1 = -4. Swapping the arguments negates it.
  EXPECT_FLOAT_EQ(-4, D3DXVec2CCW(&a, &b));  // b is clockwise of a
  EXPECT_FLOAT_EQ(4, D3DXVec2CCW(&b, &a));
  const D3DXVECTOR4 q(1, 2, 2, 4);
  EXPECT_FLOAT_EQ(5, D3DXVec4Length(&q));
}

TEST(D3dxVector, Vec4CrossIsOrthogonalToAllThree) {
  struct Case { D3DXVECTOR4 u, v, t; };
  const Case cases[] = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
    {{1, 2, 3, 4}, {-2, 0, 1, 5}, {0.5f, -1, 2, 0}},
    {{3, -1, 0, 2}, {1, 1, 1, 1}, {0, 2, -3, 1}},
  };
  for (const Case& c : cases) {
    D3DXVECTOR4 out;
    D3DXVec4Cross(&out, &c.u, &c.v, &c.t);
    EXPECT_NEAR(0, D3DXVec4Dot(&out, &c.u), 1e-4f);
    EXPECT_NEAR(0, D3DXVec4Dot(&out, &c.v), 1e-4f);
    EXPECT_NEAR(0, D3DXVec4Dot(&out, &c.t), 1e-4f);
    // A zero vector would pass the three orthogonality checks, so the length must also be clearly
    // above zero.
    EXPECT_GT(D3DXVec4Length(&out), 0.5f);
  }
  // Orthonormal inputs: the determinant expansion along (e1, e2, e3, e4) gives -e4.
  D3DXVECTOR4 out;
  ExpectVec4Near({0, 0, 0, -1}, *D3DXVec4Cross(&out, &cases[0].u, &cases[0].v, &cases[0].t));
}

TEST(D3dxVector, LerpMinMaxAndCurves) {
  const D3DXVECTOR3 a(1, 2, 3), b(3, 6, 9);
  D3DXVECTOR3 out;
  struct LerpCase { float s; D3DXVECTOR3 out; };
  // The parameter is not clamped: s = 2 goes on past b, with x = 1 + 2 * (3 - 1) = 5.
  const LerpCase lerps[] = {{0, {1, 2, 3}}, {1, {3, 6, 9}}, {0.5f, {2, 4, 6}}, {2, {5, 10, 15}}};
  for (const LerpCase& c : lerps) ExpectVec3Near(c.out, *D3DXVec3Lerp(&out, &a, &b, c.s));

  const D3DXVECTOR3 mixed(2, 1, 10);
  // The choice is made per component, so the result (1, 1, 3) is neither of the two inputs.
  ExpectVec3Near({1, 1, 3}, *D3DXVec3Minimize(&out, &a, &mixed));
  ExpectVec3Near({2, 2, 10}, *D3DXVec3Maximize(&out, &a, &mixed));

  // A Hermite curve from 0 to 1 with unit tangents at both ends is the straight line at unit speed.
  const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), tangent(1, 0, 0);
  for (float s : {0.0f, 0.25f, 0.5f, 1.0f}) {
    ExpectVec3Near({s, 0, 0}, *D3DXVec3Hermite(&out, &p0, &tangent, &p1, &tangent, s));
  }
  // Hermite ends are the end points whatever the tangents.
  const D3DXVECTOR3 wild(5, -7, 2);
  // The arguments alternate point, tangent, point, tangent. Exchanging a point with a tangent
  // would bring wild into the result.
  ExpectVec3Near(a, *D3DXVec3Hermite(&out, &a, &wild, &b, &wild, 0));
  ExpectVec3Near(b, *D3DXVec3Hermite(&out, &a, &wild, &b, &wild, 1));

  // Catmull-Rom through evenly spaced points on a line runs along it from v1 (s = 0) to v2 (s = 1).
  const D3DXVECTOR2 k0(0, 0), k1(1, 2), k2(2, 4), k3(3, 6);
  D3DXVECTOR2 out2;
  // The outer keys k0 and k3 only shape the tangents; the curve itself spans k1 = (1, 2) to k2 =
  // (2, 4), hence 1 + s and 2 + 2s.
  for (float s : {0.0f, 0.3f, 1.0f}) ExpectVec2Near({1 + s, 2 + 2 * s}, *D3DXVec2CatmullRom(&out2, &k0, &k1, &k2, &k3, s));
  const D3DXVECTOR4 q0(0, 0, 0, 0), q1(1, 1, 1, 1), q2(2, 2, 2, 2), q3(3, 3, 3, 3);
  D3DXVECTOR4 out4;
  ExpectVec4Near({1.5f, 1.5f, 1.5f, 1.5f}, *D3DXVec4CatmullRom(&out4, &q0, &q1, &q2, &q3, 0.5f));
  // A bend: the curve still passes through the middle keys.
  const D3DXVECTOR3 c0(0, 0, 0), c1(1, 0, 0), c2(1, 1, 0), c3(0, 1, 0);
  ExpectVec3Near(c1, *D3DXVec3CatmullRom(&out, &c0, &c1, &c2, &c3, 0));
  ExpectVec3Near(c2, *D3DXVec3CatmullRom(&out, &c0, &c1, &c2, &c3, 1));
  // At s = 0.5 the four keys weigh -1/16, 9/16, 9/16 and -1/16. That gives x = 9/16 + 9/16 =
  // 1.125, bulging past the keys, and y = 9/16 - 1/16 = 0.5.
  ExpectVec3Near({1.125f, 0.5f, 0}, *D3DXVec3CatmullRom(&out, &c0, &c1, &c2, &c3, 0.5f));

  const D3DXVECTOR3 t0(0, 0, 0), t1(4, 0, 0), t2(0, 4, 0);
  // The weights apply to the edges from t0: 0.25 * (4, 0, 0) + 0.5 * (0, 4, 0) = (1, 2, 0).
  ExpectVec3Near({1, 2, 0}, *D3DXVec3BaryCentric(&out, &t0, &t1, &t2, 0.25f, 0.5f));
  ExpectVec3Near(t1, *D3DXVec3BaryCentric(&out, &t0, &t1, &t2, 1, 0));
}

TEST(D3dxVector, TransformsWithAndWithoutTheWDivide) {
  D3DXMATRIX translate, wIsZ, wIsTwo;
  D3DXMatrixTranslation(&translate, 5, 6, 7);
  // With row vectors the fourth column produces w. Here its only 1 stands in the z row, so w
  // equals the input z, as in a perspective matrix; the next matrix gives w = 2 for every point.
  wIsZ = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
  wIsTwo = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);

  struct Case { const char* name; const D3DXMATRIX* m; D3DXVECTOR3 in, coord, normal; D3DXVECTOR4 full; };
  // Coord divides by w, normal ignores the translation row and never divides, and full keeps w as
  // computed. For "w = z", (2, 4, 2) gives full (2, 4, 2, 2) and coord (1, 2, 1).
  const Case cases[] = {
    {"translation", &translate, {1, 0, 0}, {6, 6, 7}, {1, 0, 0}, {6, 6, 7, 1}},
    {"w = z", &wIsZ, {2, 4, 2}, {1, 2, 1}, {2, 4, 2}, {2, 4, 2, 2}},
    {"w = 2", &wIsTwo, {2, 4, 6}, {1, 2, 3}, {2, 4, 6}, {2, 4, 6, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 out, inPlace = c.in;
    D3DXVECTOR4 full;
    ExpectVec3Near(c.coord, *D3DXVec3TransformCoord(&out, &c.in, c.m));
    ExpectVec3Near(c.coord, *D3DXVec3TransformCoord(&inPlace, &inPlace, c.m));
    ExpectVec3Near(c.normal, *D3DXVec3TransformNormal(&out, &c.in, c.m));
    ExpectVec4Near(c.full, *D3DXVec3Transform(&full, &c.in, c.m));
  }

  D3DXVECTOR4 out4;
  const D3DXVECTOR4 direction(1, 0, 0, 0), point(1, 0, 0, 1);
  // The fourth component decides whether translation applies: w = 0 leaves the direction alone, w
  // = 1 moves the point by (5, 6, 7).
  ExpectVec4Near({1, 0, 0, 0}, *D3DXVec4Transform(&out4, &direction, &translate));
  ExpectVec4Near({6, 6, 7, 1}, *D3DXVec4Transform(&out4, &point, &translate));
  D3DXMATRIX rotate;
  D3DXMatrixRotationZ(&rotate, kPi / 2);
  const D3DXVECTOR4 mixed(1, 2, 3, 0.5f);
  // A quarter turn about z takes (x, y) to (-y, x), so (1, 2) becomes (-2, 1). The z and w values
  // pass through, and no divide by 0.5 happens.
  ExpectVec4Near({-2, 1, 3, 0.5f}, *D3DXVec4Transform(&out4, &mixed, &rotate));

  const D3DXVECTOR2 v2(1, 2);
  D3DXVECTOR2 out2;
  // A two-component vector is treated as (x, y, 0, 1), which is why z comes out as the
  // translation's 7.
  ExpectVec4Near({6, 8, 7, 1}, *D3DXVec2Transform(&out4, &v2, &translate));
  ExpectVec2Near({6, 8}, *D3DXVec2TransformCoord(&out2, &v2, &translate));
  ExpectVec2Near({1, 2}, *D3DXVec2TransformNormal(&out2, &v2, &translate));
  ExpectVec2Near({0.5f, 1}, *D3DXVec2TransformCoord(&out2, &v2, &wIsTwo));
}

// A camera at (0, 2, -10) looking along +z, with a 45 degree 4:3 perspective, on a 640 x 480 viewport at (10, 20).
struct Camera {
  // The centre of this viewport is (10 + 320, 20 + 240) = (330, 260), the pixel that points
  // straight ahead of the eye must reach.
  D3DVIEWPORT9 viewport{10, 20, 640, 480, 0, 1};
  D3DXMATRIX projection, view, world;
  Camera() {
    const D3DXVECTOR3 eye(0, 2, -10), at(0, 2, 0), up(0, 1, 0);
    // Near and far are 1 and 100. With the eye at z = -10 these planes lie at world z = -9 and z =
    // 90, and world z = 0 is at depth 10.
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 4, 640.0f / 480.0f, 1, 100);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixIdentity(&world);
  }
};

TEST(D3dxVector, ProjectMapsThroughWorldViewProjectionOntoTheViewport) {
  Camera camera;
  const float halfHeight = 10 * std::tan(kPi / 8);  // of the view at depth 10
  // Perspective depth is far / (far - near) * (1 - near / depth), so depth 10 maps to 100/99 *
  // 0.9, about 0.909, although it is only a tenth of the way to the far plane.
  const float depth10 = 100.0f / 99.0f * (1 - 1 / 10.0f);
  D3DXMATRIX shifted;
  D3DXMatrixTranslation(&shifted, 1, 0, 0);
  struct Case { const char* name; D3DXVECTOR3 in; const D3DXMATRIX* world; float minZ, maxZ; D3DXVECTOR3 out; };
  // At depth 10 the view reaches halfHeight up and down and 4/3 of that sideways. The edge cases
  // therefore land on x = 10 or 650 and y = 20 or 500, the viewport's own borders. Screen y grows
  // downwards, so the top of the view is the smaller value.
  const Case cases[] = {
    {"target to the viewport centre", {0, 2, 0}, nullptr, 0, 1, {330, 260, depth10}},
    {"near plane depth 0", {0, 2, -9}, nullptr, 0, 1, {330, 260, 0}},
    {"far plane depth 1", {0, 2, 90}, nullptr, 0, 1, {330, 260, 1}},
    {"right edge", {halfHeight * 4 / 3, 2, 0}, nullptr, 0, 1, {650, 260, depth10}},
    {"top edge (screen y down)", {0, 2 + halfHeight, 0}, nullptr, 0, 1, {330, 20, depth10}},
    {"bottom-left corner", {-halfHeight * 4 / 3, 2 - halfHeight, 0}, nullptr, 0, 1, {10, 500, depth10}},
    {"world matrix applies first", {-1, 2, 0}, &shifted, 0, 1, {330, 260, depth10}},
    {"depth range 0.5..1", {0, 2, 0}, nullptr, 0.5f, 1, {330, 260, 0.5f + 0.5f * depth10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DVIEWPORT9 viewport = camera.viewport;
    viewport.MinZ = c.minZ;
    viewport.MaxZ = c.maxZ;
    D3DXVECTOR3 out;
    ASSERT_EQ(&out, D3DXVec3Project(&out, &c.in, &viewport, &camera.projection, &camera.view,
                                    c.world ? c.world : &camera.world));
    // Neighbouring floats near 650 are about 0.00006 apart, already more than kTolerance, so pixel
    // coordinates get a wider margin.
    ExpectVec3Near(c.out, out, 1e-3f);
  }
}

TEST(D3dxVector, UnprojectUndoesProject) {
  Camera camera;
  D3DXMatrixRotationYawPitchRoll(&camera.world, 0.4f, -0.2f, 0.1f);
  // The translation is set after the rotation builder, which writes the whole matrix and would
  // reset it. A world matrix that both turns and moves makes the order of the inverted transforms
  // matter.
  camera.world._41 = 1.5f;
  const D3DXVECTOR3 points[] = {{0, 2, 0}, {3, -1, 5}, {-2, 4, -4}, {0.5f, 0.5f, 20}, {-6, 3, 1}};
  for (const D3DXVECTOR3& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    D3DXVECTOR3 screen, back;
    D3DXVec3Project(&screen, &p, &camera.viewport, &camera.projection, &camera.view, &camera.world);
    ASSERT_EQ(&back, D3DXVec3Unproject(&back, &screen, &camera.viewport, &camera.projection, &camera.view, &camera.world));
    ExpectVec3Near(p, back, 2e-3f);
  }
  // A screen point at depth 0 lies on the near plane, on the ray from the eye through the pixel.
  const D3DXVECTOR3 centre(330, 260, 0);
  D3DXVECTOR3 onNear;
  // The rotated world from the loop has to go first, because Unproject returns model-space points.
  // With the identity the answer is in world space: the eye's z of -10 plus the near distance 1
  // gives -9.
  D3DXMatrixIdentity(&camera.world);
  D3DXVec3Unproject(&onNear, &centre, &camera.viewport, &camera.projection, &camera.view, &camera.world);
  ExpectVec3Near({0, 2, -9}, onNear, 1e-4f);
}

TEST(D3dxVector, ProjectTreatsNullsAsIdentityAndUnprojectRefusesASingularTransform) {
  const D3DVIEWPORT9 viewport{0, 0, 100, 100, 0, 1};
  const D3DXVECTOR3 in(0.5f, 0.5f, 0.25f);
  D3DXVECTOR3 out;
  // With identity matrices x and y run from -1 to 1 across the viewport: x = (0.5 + 1) * 50 = 75
  // and y = (1 - 0.5) * 50 = 25. Depth 0.25 is unchanged by the range 0..1.
  ExpectVec3Near({75, 25, 0.25f}, *D3DXVec3Project(&out, &in, &viewport, nullptr, nullptr, nullptr));
  const D3DXVECTOR3 screen(75, 25, 0.25f);
  ExpectVec3Near(in, *D3DXVec3Unproject(&out, &screen, &viewport, nullptr, nullptr, nullptr));
  // Without a viewport the mapping to pixels is skipped and the transformed point is returned as
  // it is.
  ExpectVec3Near(in, *D3DXVec3Project(&out, &in, nullptr, nullptr, nullptr, nullptr));

  D3DXMATRIX flat;
  D3DXMatrixScaling(&flat, 1, 1, 0);
  out = D3DXVECTOR3(7, 7, 7);
  // Scaling z by 0 flattens the space, so the combined matrix has no inverse and the lost depth
  // cannot be recovered. The call returns null and leaves the 7s in place.
  EXPECT_EQ(nullptr, D3DXVec3Unproject(&out, &in, &viewport, &flat, nullptr, nullptr));
  EXPECT_TRUE(out == D3DXVECTOR3(7, 7, 7));
}

TEST(D3dxVector, OperatorsAndConstructors) {
  D3DXVECTOR3 v(1, 2, 3);
  D3DXVECTOR3 w = v * 2.0f - D3DXVECTOR3(1, 1, 1);
  ExpectVec3Near({1, 3, 5}, w);
  ExpectVec3Near({2, 4, 6}, 2.0f * v);
  ExpectVec3Near({-1, -2, -3}, -v);
  w += v;
  w /= 2;
  // Compound operators change w itself: (1, 3, 5) + (1, 2, 3) = (2, 5, 8), then half of that.
  ExpectVec3Near({1, 2.5f, 4}, w);
  EXPECT_TRUE(v == D3DXVECTOR3(1, 2, 3));
  EXPECT_TRUE(v != w);
  const float raw[4] = {4, 5, 6, 7};
  // The three-component constructor reads only the first three floats of the array, while the
  // four-component one below needs all four.
  ExpectVec3Near({4, 5, 6}, D3DXVECTOR3(raw));
  ExpectVec4Near({1, 2, 3, 9}, D3DXVECTOR4(v, 9));
  ExpectVec4Near({4, 5, 6, 7}, D3DXVECTOR4(raw));
  // The vector converts implicitly to a pointer to x, with y and z following it in memory, so p[2]
  // is z.
  const float* p = v;
  EXPECT_EQ(3.0f, p[2]);
  D3DXVECTOR3 zero{};
  EXPECT_TRUE(zero == D3DXVECTOR3(0, 0, 0));
  const D3DVECTOR& base = v;  // a D3DXVECTOR3 passes where a D3DVECTOR is wanted
  EXPECT_EQ(2.0f, base.y);
}

}  // namespace
