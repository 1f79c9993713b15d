// Quaternions against the rotation matrices, and the interpolation helpers.
#include <cmath>

#include "tests/platform_d3dx/d3dx_test_util.h"

namespace {

// Quaternion functions are checked mainly by turning their results into matrices and comparing
// those with the D3DX matrix builders, since a matrix hides the sign ambiguity between q and -q.
// AxisAngle and MatrixOf are the two bridges, and the kRotations table supplies the rotations for
// the matrix, product and round-trip tests. Component-wise checks are used where the sign is
// settled or the expected values come from a formula. The later tests cover interpolation,
// inverses, logarithm and exponential on hand-picked values.
const float kPi = 3.14159265358979f;

// The axis is taken by value so that a braced literal can be passed, and it need not have unit
// length. The result is copied out of the local q before it goes away.
D3DXQUATERNION AxisAngle(D3DXVECTOR3 axis, float angle) {
  D3DXQUATERNION q;
  return *D3DXQuaternionRotationAxis(&q, &axis, angle);
}

D3DXMATRIX MatrixOf(const D3DXQUATERNION& q) {
  D3DXMATRIX m;
  return *D3DXMatrixRotationQuaternion(&m, &q);
}

struct AxisAngleCase { D3DXVECTOR3 axis; float angle; };
// The table mixes unnormalised axes, a negative angle, a zero angle and three half turns. At a
// half turn w is about zero, so reading a quaternion back from a matrix cannot rely on dividing by
// w.
const AxisAngleCase kRotations[] = {
  {{1, 0, 0}, kPi / 2}, {{0, 1, 0}, 0.3f}, {{0, 0, 1}, -1.2f}, {{1, 1, 1}, 2 * kPi / 3},
  {{0, 3, 4}, 2.5f}, {{-1, 2, 0.5f}, kPi}, {{1, 0, 0}, kPi}, {{0, 1, 1}, kPi}, {{2, -1, 3}, 0.0f},
};

TEST(D3dxQuaternion, RotationAxisHasHalfAngleComponents) {
  // An angle of 1 radian appears as the sine and cosine of 0.5. In the last check 120 degrees
  // about (1, 1, 1) gives sin 60 / sqrt 3 = 0.5 for x, y and z, and cos 60 = 0.5 for w.
  ExpectQuatNear({0, 0, std::sin(0.5f), std::cos(0.5f)}, AxisAngle({0, 0, 1}, 1));
  ExpectQuatNear({0, std::sin(0.25f), 0, std::cos(0.25f)}, AxisAngle({0, 5, 0}, 0.5f));  // axis normalised
  ExpectQuatNear({0.5f, 0.5f, 0.5f, 0.5f}, AxisAngle({1, 1, 1}, 2 * kPi / 3));
}

TEST(D3dxQuaternion, MatrixEqualsTheAxisAngleRotationMatrix) {
  for (const AxisAngleCase& c : kRotations) {
    SCOPED_TRACE(testing::Message() << c.axis.x << " " << c.axis.y << " " << c.axis.z << " " << c.angle);
    D3DXMATRIX expected;
    D3DXMatrixRotationAxis(&expected, &c.axis, c.angle);
    ExpectMatrixNear(expected, MatrixOf(AxisAngle(c.axis, c.angle)));
  }
  // And the dedicated builders.
  D3DXMATRIX m;
  ExpectMatrixNear(*D3DXMatrixRotationX(&m, 0.9f), MatrixOf(AxisAngle({1, 0, 0}, 0.9f)));
  ExpectMatrixNear(*D3DXMatrixRotationY(&m, 0.9f), MatrixOf(AxisAngle({0, 1, 0}, 0.9f)));
  ExpectMatrixNear(*D3DXMatrixRotationZ(&m, 0.9f), MatrixOf(AxisAngle({0, 0, 1}, 0.9f)));
  D3DXQUATERNION identity;
  // The identity quaternion (0, 0, 0, 1) must give the identity matrix, not a zero one.
  ExpectMatrixNear(Identity(), MatrixOf(*D3DXQuaternionIdentity(&identity)));
}

TEST(D3dxQuaternion, MultiplyIsTheFirstRotationThenTheSecond) {
  for (const AxisAngleCase& a : kRotations) {
    // Every ordered pair of the nine rotations is tried, 81 in all. Rotations about different axes
    // do not commute, so a swapped operand order fails here.
    for (const AxisAngleCase& b : kRotations) {
      const D3DXQUATERNION q1 = AxisAngle(a.axis, a.angle), q2 = AxisAngle(b.axis, b.angle);
      D3DXQUATERNION product;
      D3DXQuaternionMultiply(&product, &q1, &q2);
      // D3DXQuaternionMultiply(out, q1, q2) has the same order as the row-vector matrix product M1
      // * M2. This is the reverse of the usual mathematical q1 q2, so the operands must not be
      // exchanged to match a textbook.
      ExpectMatrixNear(MatrixOf(q1) * MatrixOf(q2), MatrixOf(product));
      ExpectQuatNear(product, q1 * q2);
      D3DXQUATERNION inPlace = q1;
      inPlace *= q2;
      ExpectQuatNear(product, inPlace);
    }
  }
  // By hand, x by 90 degrees then y by 90 degrees: z -> -y -> -y, y -> z -> x, x -> x -> -z.
  const D3DXQUATERNION qx = AxisAngle({1, 0, 0}, kPi / 2), qy = AxisAngle({0, 1, 0}, kPi / 2);
  D3DXQUATERNION xThenY;
  D3DXQuaternionMultiply(&xThenY, &qx, &qy);
  ExpectVec3Near({0, -1, 0}, TransformPoint({0, 0, 1}, MatrixOf(xThenY)));
  ExpectVec3Near({1, 0, 0}, TransformPoint({0, 1, 0}, MatrixOf(xThenY)));
  ExpectVec3Near({0, 0, -1}, TransformPoint({1, 0, 0}, MatrixOf(xThenY)));
}

TEST(D3dxQuaternion, FromMatrixRoundTripsIncludingHalfTurns) {
  for (const AxisAngleCase& c : kRotations) {
    SCOPED_TRACE(testing::Message() << c.axis.x << " " << c.axis.y << " " << c.axis.z << " " << c.angle);
    D3DXMATRIX m;
    D3DXMatrixRotationAxis(&m, &c.axis, c.angle);
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &m);
    EXPECT_NEAR(1, D3DXQuaternionLength(&q), kTolerance);
    ExpectMatrixNear(m, MatrixOf(q));
    // q and -q are the same rotation; either may come back.
    D3DXQUATERNION expected = AxisAngle(c.axis, c.angle);
    // The dot of two unit quaternions is 1 for equal ones and -1 for opposite ones, so the
    // absolute value accepts both signs.
    EXPECT_NEAR(1, std::fabs(D3DXQuaternionDot(&q, &expected)), kTolerance);
  }
}

TEST(D3dxQuaternion, YawPitchRollMatchesTheMatrixBuilder) {
  struct Case { float yaw, pitch, roll; };
  // The first three cases turn one angle at a time, which shows an exchanged axis directly; the
  // other two combine all three angles, where the order of the rotations matters as well.
  const Case cases[] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.3f, -1.1f, 2.0f}, {-2.5f, 0.7f, -0.2f}};
  for (const Case& c : cases) {
    D3DXQUATERNION q;
    D3DXMATRIX m;
    D3DXQuaternionRotationYawPitchRoll(&q, c.yaw, c.pitch, c.roll);
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    ExpectMatrixNear(m, MatrixOf(q));
  }
  D3DXQUATERNION yawOnly;
  // Yaw is the turn about y, although it is the first argument.
  ExpectQuatNear(AxisAngle({0, 1, 0}, 0.5f), *D3DXQuaternionRotationYawPitchRoll(&yawOnly, 0.5f, 0, 0));
}

TEST(D3dxQuaternion, SlerpEndsMidpointAndShortestArc) {
  const D3DXQUATERNION identity(0, 0, 0, 1), quarterZ = AxisAngle({0, 0, 1}, kPi / 2);
  D3DXQUATERNION out;
  ExpectQuatNear(identity, *D3DXQuaternionSlerp(&out, &identity, &quarterZ, 0));
  ExpectQuatNear(quarterZ, *D3DXQuaternionSlerp(&out, &identity, &quarterZ, 1));
  // The parameter is a fraction of the rotation angle: 0.5 of 90 degrees is 45, and 0.25 is 22.5,
  // which is kPi / 8.
  ExpectQuatNear(AxisAngle({0, 0, 1}, kPi / 4), *D3DXQuaternionSlerp(&out, &identity, &quarterZ, 0.5f));
  ExpectQuatNear(AxisAngle({0, 0, 1}, kPi / 8), *D3DXQuaternionSlerp(&out, &identity, &quarterZ, 0.25f));

  // -quarterZ is the same rotation: the path is still the short 45-degree one, not the long way.
  const D3DXQUATERNION negated = -quarterZ;
  D3DXQuaternionSlerp(&out, &identity, &negated, 0.5f);
  // Matrices are compared because the shortest-arc sign flip may give the result as q or as -q.
  // The dot of identity and negated is -cos 45, and that negative value is what calls for the
  // flip.
  ExpectMatrixNear(MatrixOf(AxisAngle({0, 0, 1}, kPi / 4)), MatrixOf(out));
  D3DXQuaternionSlerp(&out, &identity, &negated, 1);
  ExpectMatrixNear(MatrixOf(quarterZ), MatrixOf(out));

  // Equal and nearly equal ends give no division by a vanishing sine.
  const D3DXQUATERNION q = AxisAngle({1, 2, 3}, 0.7f), nearQ = AxisAngle({1, 2, 3}, 0.7001f);
  for (float t : {0.0f, 0.3f, 1.0f}) {
    ExpectQuatNear(q, *D3DXQuaternionSlerp(&out, &q, &q, t));
    D3DXQuaternionSlerp(&out, &q, &nearQ, t);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.w));
    // The two ends differ by 0.0001 radians, so by at most 0.00005 in a component. That can exceed
    // kTolerance, hence the wider 1e-4.
    ExpectQuatNear(q, out, 1e-4f);
  }
  // Half turn to the opposite half turn about a perpendicular axis: midpoint keeps unit length.
  const D3DXQUATERNION a = AxisAngle({1, 0, 0}, kPi), b = AxisAngle({0, 1, 0}, kPi);
  D3DXQuaternionSlerp(&out, &a, &b, 0.5f);
  EXPECT_NEAR(1, D3DXQuaternionLength(&out), kTolerance);
  // The ends are about (1, 0, 0, 0) and (0, 1, 0, 0), a right angle apart in four dimensions.
  // Halfway lies at equal parts of both, each sqrt 0.5; plain averaging would give 0.5 and a
  // length of 0.707.
  ExpectQuatNear({std::sqrt(0.5f), std::sqrt(0.5f), 0, 0}, out);
}

TEST(D3dxQuaternion, NormalizeConjugateInverse) {
  struct Case { D3DXQUATERNION in, normalized, inverse; };
  // The inverse is the conjugate divided by the squared length, not by the length: (0, 3, 0, 4)
  // has squared length 25, giving -3/25 = -0.12 and 4/25 = 0.16.
  const Case cases[] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},  // zero stays zero
    {{0, 0, 0, 2}, {0, 0, 0, 1}, {0, 0, 0, 0.5f}},
    {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {-0.25f, -0.25f, -0.25f, 0.25f}},
    {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}, {0, -0.12f, 0, 0.16f}},
  };
  for (const Case& c : cases) {
    D3DXQUATERNION out;
    ExpectQuatNear(c.normalized, *D3DXQuaternionNormalize(&out, &c.in));
    ExpectQuatNear(c.inverse, *D3DXQuaternionInverse(&out, &c.in));
  }
  const D3DXQUATERNION q(1, -2, 3, 4);
  D3DXQUATERNION conjugate, inverse, product;
  ExpectQuatNear({-1, 2, -3, 4}, *D3DXQuaternionConjugate(&conjugate, &q));
  D3DXQuaternionInverse(&inverse, &q);
  // q is not of unit length, its squared length being 1 + 4 + 9 + 16 = 30, so multiplying by the
  // conjugate alone would give w = 30 here. Both orders are tried because an inverse has to work
  // from either side.
  ExpectQuatNear({0, 0, 0, 1}, *D3DXQuaternionMultiply(&product, &q, &inverse));
  ExpectQuatNear({0, 0, 0, 1}, *D3DXQuaternionMultiply(&product, &inverse, &q));
  EXPECT_FLOAT_EQ(30, D3DXQuaternionLengthSq(&q));
  EXPECT_TRUE(D3DXQuaternionIsIdentity(D3DXQuaternionIdentity(&product)));
  EXPECT_FALSE(D3DXQuaternionIsIdentity(&q));
}

TEST(D3dxQuaternion, AxisAngleLnExpSquadAndBaryCentric) {
  const D3DXQUATERNION q = AxisAngle({0, 0, 1}, 1);
  D3DXVECTOR3 axis;
  float angle = 0;
  D3DXQuaternionToAxisAngle(&q, &axis, &angle);
  EXPECT_NEAR(1, angle, kTolerance);
  // The axis comes back as the quaternion's vector part, with length sin 0.5 rather than 1.
  // Callers needing a unit axis must normalise it.
  ExpectVec3Near({0, 0, std::sin(0.5f)}, axis);

  D3DXQUATERNION ln, back;
  // For a unit quaternion the logarithm is the axis times the half angle with w = 0, so 1 radian
  // about z gives 0.5. Exp reverses this.
  ExpectQuatNear({0, 0, 0.5f, 0}, *D3DXQuaternionLn(&ln, &q));
  ExpectQuatNear(q, *D3DXQuaternionExp(&back, &ln));
  const D3DXQUATERNION identity(0, 0, 0, 1), pureZero(0, 0, 0, 0);
  // With no rotation the sine of the half angle is zero, so neither direction may divide by it:
  // the identity maps to zero and zero back to the identity.
  ExpectQuatNear(pureZero, *D3DXQuaternionLn(&ln, &identity));
  ExpectQuatNear(identity, *D3DXQuaternionExp(&back, &pureZero));

  const D3DXQUATERNION a = AxisAngle({1, 0, 0}, 0.4f), b = AxisAngle({0, 1, 0}, 0.8f), c = AxisAngle({0, 0, 1}, 1.2f);
  D3DXQUATERNION out;
  // At both ends of the parameter the inner controls a and b have no influence: 0 gives q, the
  // first quaternion, and 1 gives c, the last.
  ExpectQuatNear(q, *D3DXQuaternionSquad(&out, &q, &a, &b, &c, 0));
  ExpectQuatNear(c, *D3DXQuaternionSquad(&out, &q, &a, &b, &c, 1));

  // The two weights belong to the second and third corners, and the first corner takes what is
  // left. Both weights are zero here, so their sum must not be used as a divisor.
  ExpectQuatNear(a, *D3DXQuaternionBaryCentric(&out, &a, &b, &c, 0, 0));
  ExpectQuatNear(b, *D3DXQuaternionBaryCentric(&out, &a, &b, &c, 1, 0));
  ExpectQuatNear(c, *D3DXQuaternionBaryCentric(&out, &a, &b, &c, 0, 1));
}

}  // namespace
