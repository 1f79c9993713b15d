#include "model/quaternion_math.h"

#include <cmath>

#include "core/engine_math.h"

D3DMATRIX MatrixFromQuat(const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  D3DMATRIX m;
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
