/*
 * Checks the quaternion helpers against rotation matrices and against values worked out by hand.
 * Matrices built from axis angles go to a quaternion and back, while the interpolation, axis-angle
 * and product tests compare single components within small tolerances. Degenerate inputs, such as
 * zero quaternions and matrices that are no rotation, must still give finite or fixed results.
 * Quaternions are stored as x, y, z, w, and the tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine_math.h"
#include "model/quaternion_math.h"

namespace {
// Takes degrees. The second product passes out as both target and left factor, so this also relies
// on MultiplyMatrix accepting an output that aliases an input.
D3DMATRIX Rotation(float x, float y, float z) {
  D3DMATRIX rx, ry, rz, out;
  MakeRotationXMatrix(&rx, x);
  MakeRotationYMatrix(&ry, y);
  MakeRotationZMatrix(&rz, z);
  MultiplyMatrix(&out, rx, ry);
  MultiplyMatrix(&out, out, rz);
  return out;
}

struct RoundTripCase {
  const char* name;
  float x, y, z;  // degrees about x, then y, then z
};

// Half turns have w = 0: the trace branch alone would divide by zero on them.
const RoundTripCase kRoundTrips[] = {
    {"identity", 0, 0, 0},        {"x90", 90, 0, 0},          {"y-45", 0, -45, 0},       {"z30", 0, 0, 30},
    {"halfTurnX", 180, 0, 0},     {"halfTurnY", 0, 180, 0},   {"halfTurnZ", 0, 0, 180},  {"nearHalfTurn", 0, 0, 179.9f},
    {"mixed", 33, -71, 140},      {"mixedHalf", 180, 90, 0},
};

TEST(QuaternionMath, MatrixToQuaternionToMatrixRoundTrips) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    const D3DMATRIX m = Rotation(c.x, c.y, c.z);
    float q[4];
    QuatFromMatrix(q, m);
    for (float v : q) EXPECT_TRUE(std::isfinite(v));
    // MatrixFromQuat gets q as it comes, without a QuatNormalize between, so the conversion itself
    // has to yield unit length.
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
    const D3DMATRIX back = MatrixFromQuat(q);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(back.m[r][k], m.m[r][k], 1e-5f) << r << "," << k;
  }
}

TEST(QuaternionMath, QuaternionFromItsOwnMatrixIsTheSameRotation) {
  const float s = std::sqrt(0.5f);
  const float cases[][4] = {{0, 0, s, s}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}};
  for (const auto& q : cases) {
    float out[4];
    QuatFromMatrix(out, MatrixFromQuat(q));
    // For unit quaternions the dot product is 1 when they are equal and -1 when they are opposite,
    // hence the absolute value below.
    const float dot = out[0] * q[0] + out[1] * q[1] + out[2] * q[2] + out[3] * q[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);  // q and -q are the same rotation
  }
}

// Neither matrix is a rotation, so no particular quaternion is expected, only finite components.
TEST(QuaternionMath, FromMatrixNeverDividesByZero) {
  D3DMATRIX zero{};
  float q[4];
  QuatFromMatrix(q, zero);
  for (float v : q) EXPECT_TRUE(std::isfinite(v));
  D3DMATRIX flat{};  // trace -1 and every diagonal term equal
  // The three terms sum to -1, so trace + 1, which is 4w² for a rotation, is about 0, and no
  // diagonal term stands out as the largest.
  flat.m[0][0] = flat.m[1][1] = flat.m[2][2] = -1.0f / 3;
  flat.m[3][3] = 0;
  QuatFromMatrix(q, flat);
  for (float v : q) EXPECT_TRUE(std::isfinite(v));
}

struct SlerpCase {
  float t;
  float expected[4];
};

TEST(QuaternionMath, SlerpTable) {
  const float s = std::sqrt(0.5f);
  const float a[4] = {0, 0, 0, 1};
  const float b[4] = {0, 0, s, s};  // 90 degrees about z
  // 0.3926991 is 22.5 degrees in radians: halfway to 90 degrees is a turn of 45, and a quaternion
  // holds the sine and cosine of half the turn.
  const float c45 = std::cos(0.3926991f), s45 = std::sin(0.3926991f);
  const SlerpCase cases[] = {
      {0.0f, {0, 0, 0, 1}},
      {0.5f, {0, 0, s45, c45}},
      {1.0f, {0, 0, s, s}},
  };
  for (const SlerpCase& c : cases) {
    SCOPED_TRACE(c.t);
    float out[4];
    QuatSlerp(out, a, b, c.t);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-5f);
  }
  // The far side of the sphere takes the shorter arc: -b is b.
  const float minusB[4] = {0, 0, -s, -s};
  float out[4];
  QuatSlerp(out, a, minusB, 0.5f);
  // The dot product of a and minusB is negative. The result keeps the sign of the second operand,
  // so it is the negated 45-degree quaternion, not the positive one of the table.
  EXPECT_NEAR(out[2], -s45, 1e-5f);
  EXPECT_NEAR(out[3], -c45, 1e-5f);
  // A quaternion with itself stays itself at every t (the nearly-equal branch).
  for (float t : {0.0f, 0.3f, 1.0f}) {
    QuatSlerp(out, b, b, t);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], b[k], 1e-6f);
  }
}

TEST(QuaternionMath, NormalisingDegenerateValues) {
  // A zero quaternion becomes the identity, whereas the zero vector below stays zero because it
  // has no direction to fall back on.
  float zero[4] = {0, 0, 0, 0};
  QuatNormalize(zero);
  EXPECT_EQ(zero[3], 1.0f);
  float two[4] = {0, 0, 0, 2};
  QuatNormalize(two);
  EXPECT_EQ(two[3], 1.0f);
  D3DVECTOR v{0, 0, 0};
  Vec3Normalize(v);
  EXPECT_EQ(v.x, 0.0f);
  D3DVECTOR w{3, 0, 4};
  Vec3Normalize(w);
  // The length is 5, from 3 and 4, so the components become 3/5 and 4/5.
  EXPECT_NEAR(w.x, 0.6f, 1e-6f);
  EXPECT_NEAR(w.z, 0.8f, 1e-6f);
  const float nothing[4] = {0, 0, 0, 0};
  float inverse[4];
  QuatInverse(inverse, nothing);
  EXPECT_EQ(inverse[3], 1.0f);
}

TEST(QuaternionMath, TrsAxisAngleAndProducts) {
  const float identity[4] = {0, 0, 0, 1};
  const D3DMATRIX m = MatrixFromTrs({1, 2, 3}, identity, {2, 2, 2});
  D3DVECTOR p;
  // Scale applies before translation: (1, 0, 0) doubles to (2, 0, 0), then moves by (1, 2, 3) to
  // (3, 2, 3).
  TransformPoint(&p, {1, 0, 0}, &m);
  EXPECT_NEAR(p.x, 3, 1e-6f);
  EXPECT_NEAR(p.y, 2, 1e-6f);
  EXPECT_NEAR(p.z, 3, 1e-6f);

  float q[4];
  QuatFromAxisAngleDeg(q, 0, 0, 1, 57.32f);  // one radian, by the engine's own factor
  // The tolerance is tight enough to tell the factors apart: with 180/pi the angle would be about
  // 1.0004 radians and the sine off by about 2e-4.
  EXPECT_NEAR(q[2], std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(q[3], std::cos(0.5f), 1e-6f);
  D3DVECTOR axis;
  float degrees;
  QuatToAxisAngleDeg(q, &axis, &degrees);
  EXPECT_NEAR(degrees, 57.32f, 1e-3f);
  EXPECT_NEAR(axis.z, 1.0f, 1e-5f);
  // No turn means no axis, so the axis comes back as zero rather than divided by a zero sine.
  QuatToAxisAngleDeg(identity, &axis, &degrees);
  EXPECT_EQ(degrees, 0.0f);
  EXPECT_EQ(axis.x, 0.0f);

  float p2[4] = {0, 0, 0, 1};
  const float r[4] = {0, 0, 0, 3};
  // The product is written over the first argument.
  QuatMultiply(p2, r);  // the identity times q is q normalised
  EXPECT_NEAR(p2[3], 1.0f, 1e-6f);
  // Two quarter turns about z make a half turn.
  float quarter[4];
  QuatFromAxisAngle(quarter, 0, 0, 1, 1.5707964f);
  float half[4] = {quarter[0], quarter[1], quarter[2], quarter[3]};
  QuatMultiply(half, quarter);
  // A half turn has a half angle of 90 degrees, so z is its sine, 1, and w its cosine, 0.
  EXPECT_NEAR(half[2], 1.0f, 1e-6f);
  EXPECT_NEAR(half[3], 0.0f, 1e-6f);

  float x, y, z, w;
  // The vector enters the product as a quaternion with w = 0, so the identity returns it
  // unchanged.
  QuatMultiplyVector(identity, {1, 2, 3}, &x, &y, &z, &w);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 3.0f);
  EXPECT_EQ(w, 0.0f);
  D3DVECTOR v{1, 1, 1};
  Vec3Add(v, 1, 2, 3);
  Vec3Sub(v, 0.5f, 0.5f, 0.5f);
  // 1 + 3 - 0.5; both helpers change v in place.
  EXPECT_EQ(v.z, 3.5f);
}
}  // namespace
