/*
 * Converts rotations between quaternions, axis and angle, and matrices, and combines and blends
 * them. Matrices follow one sign convention, which MatrixFromQuat sets and QuatFromMatrix undoes,
 * so the two must change together. With unit quaternions the matrix of the product p q equals
 * matrix(p) times matrix(q), which for row vectors applies p first.
 */
#include "model/quaternion_math.h"

#include <cmath>

#include "core/engine_math.h"

D3DMATRIX MatrixFromQuat(const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  D3DMATRIX m;
  // A quarter turn about z, (0, 0, 0.7071, 0.7071), gives the first row (0, -1, 0).
  MatrixFromValues(&m, 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0,  //
                   2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0,      //
                   2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0,      //
                   0, 0, 0, 1);
  return m;
}

D3DMATRIX MatrixFromTrs(D3DVECTOR position, const float q[4], D3DVECTOR scale) {
  D3DMATRIX s, t, out;
  MakeScalingMatrix(&s, scale);
  MakeTranslationMatrix(&t, position);
  MultiplyMatrix(&out, s, MatrixFromQuat(q));
  // out is both operand and result here, so MultiplyMatrix has to allow that.
  MultiplyMatrix(&out, out, t);
  return out;
}

void QuatNormalize(float q[4]) {
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (std::fabs(length) < 1e-7f) {
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
    return;
  }
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

void QuatMultiply(float p[4], const float q[4]) {
  // Both inputs are copied before p is written, so p and q may be the same array.
  const float px = p[0], py = p[1], pz = p[2], pw = p[3];
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  p[0] = pw * qx + qw * px + py * qz - pz * qy;
  p[1] = pw * qy + qw * py + pz * qx - px * qz;
  p[2] = pw * qz + qw * pz + px * qy - py * qx;
  p[3] = pw * qw - px * qx - py * qy - pz * qz;
  QuatNormalize(p);
}

void Vec3Normalize(D3DVECTOR& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length < 1e-7f) {
    v = {0, 0, 0};
    return;
  }
  v.x /= length;
  v.y /= length;
  v.z /= length;
}

void QuatFromAxisAngleDeg(float out[4], float x, float y, float z, float degrees) {
  // With the factor 57.32, 90 degrees become about 1.5701 radians.
  QuatFromAxisAngle(out, x, y, z, degrees / kQuatDegreesPerRadian);
}

void QuatFromAxisAngle(float out[4], float x, float y, float z, float radians) {
  const float h = radians * 0.5f;
  const float s = std::sin(h);
  out[0] = x * s;
  out[1] = y * s;
  out[2] = z * s;
  out[3] = std::cos(h);
}

void QuatToAxisAngleDeg(const float q[4], D3DVECTOR* axis, float* degrees) {
  // Rounding can push w just past 1, where acos would give NaN.
  const float w = q[3] > 1 ? 1 : (q[3] < -1 ? -1 : q[3]);
  const float a = 2 * std::acos(w);
  const float s = std::sin(a / 2);
  if (a == 0 || s == 0) {
    *axis = {0, 0, 0};
    *degrees = 0;
    return;
  }
  *axis = {q[0] / s, q[1] / s, q[2] / s};
  *degrees = a * kQuatDegreesPerRadian;
}

void QuatFromMatrix(float out[4], const D3DMATRIX& m) {
  const float m00 = m.m[0][0], m11 = m.m[1][1], m22 = m.m[2][2];
  const float trace = m00 + m11 + m22;
  if (trace > 0 && trace + m.m[3][3] > 1e-6f) {
    // For a rotation the trace is 4w² - 1, so adding the corner 1 leaves 4w². The differences
    // below are -4xw, -4yw and -4zw, hence the divisor -2s.
    const float s = std::sqrt(trace + m.m[3][3]);  // 2w
    out[3] = s / 2;
    out[0] = (m.m[1][2] - m.m[2][1]) / (-2 * s);
    out[1] = (m.m[2][0] - m.m[0][2]) / (-2 * s);
    out[2] = (m.m[0][1] - m.m[1][0]) / (-2 * s);
    return;
  }
  // Near a half turn w is small: divide by the largest of x, y, z instead.
  int axis = 0;
  if (m11 > m00) axis = 1;
  if (m22 > (axis == 0 ? m00 : m11)) axis = 2;
  // The cyclic order keeps the sign of w right for each choice of axis.
  const int i = axis, j = (axis + 1) % 3, k = (axis + 2) % 3;
  // This is 4 times the square of component i. A half turn about y has the diagonal (-1, 1, -1):
  // radicand 4, s = 4, y = 1.
  const float radicand = 1 + m.m[i][i] - m.m[j][j] - m.m[k][k];
  // Written as a negation so that NaN ends in the identity as well.
  if (!(radicand > 1e-12f)) {
    QuatIdentity(out);
    return;
  }
  const float s = std::sqrt(radicand) * 2;  // 4 times the largest component
  float q[3];
  q[i] = s / 4;
  q[j] = (m.m[i][j] + m.m[j][i]) / s;
  q[k] = (m.m[i][k] + m.m[k][i]) / s;
  out[0] = q[0];
  out[1] = q[1];
  out[2] = q[2];
  out[3] = (m.m[k][j] - m.m[j][k]) / s;
}

void QuatInverse(float out[4], const float q[4]) {
  const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (!(n > 0)) {
    QuatIdentity(out);
    return;
  }
  // Dividing by the squared length makes this the inverse for any nonzero length, not just for
  // unit quaternions.
  out[0] = -q[0] / n;
  out[1] = -q[1] / n;
  out[2] = -q[2] / n;
  out[3] = q[3] / n;
}

void QuatIdentity(float out[4]) {
  out[0] = out[1] = out[2] = 0;
  out[3] = 1;
}

void QuatSlerp(float out[4], const float a[4], const float b[4], float t) {
  float from[4] = {a[0], a[1], a[2], a[3]};
  float d = from[0] * b[0] + from[1] * b[1] + from[2] * b[2] + from[3] * b[3];
  if (d < 0) {  // the shorter arc
    d = -d;
    // q and -q are the same rotation, so flipping the copy changes the path but not the start.
    for (float& c : from) c = -c;
  }
  float w0 = 1 - t, w1 = t;
  // Above a dot product of about 0.95 the linear weights stay, as sin(r) nears zero there. The
  // blend is not normalised afterwards.
  if (!(1 - d < 0.05f)) {
    const float r = std::acos(d > 1 ? 1.0f : d);
    const float s = std::sin(r);
    w0 = std::sin((1 - t) * r) / s;
    w1 = std::sin(t * r) / s;
  }
  for (int c = 0; c < 4; ++c) out[c] = w0 * from[c] + w1 * b[c];
}

void QuatMultiplyVector(const float a[4], D3DVECTOR v, float* x, float* y, float* z, float* w) {
  const float ax = a[0], ay = a[1], az = a[2], aw = a[3];
  *w = -(ax * v.x + ay * v.y + az * v.z);
  *x = aw * v.x + ay * v.z - az * v.y;
  *y = aw * v.y - ax * v.z + az * v.x;
  *z = ax * v.y + aw * v.z - ay * v.x;
}

void Vec3Add(D3DVECTOR& v, float x, float y, float z) {
  v.x += x;
  v.y += y;
  v.z += z;
}

void Vec3Sub(D3DVECTOR& v, float x, float y, float z) {
  v.x -= x;
  v.y -= y;
  v.z -= z;
}
