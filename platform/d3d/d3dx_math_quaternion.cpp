// D3DX quaternion functions. A unit quaternion (x, y, z, w) = (axis sin(a/2), cos(a/2)) is the
// rotation by a about the axis, with the same sense as D3DXMatrixRotationAxis.
#include "platform/d3d/d3dx_math.h"

#include <cmath>

namespace {

// The Hamilton product a b: the rotation b followed by a.
D3DXQUATERNION Hamilton(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
  // The vector part is a.w * b + b.w * a + a x b. The cross product changes sign when the operands
  // are swapped, so their order matters.
  return D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Blends two unit quaternions at constant angular speed. The t argument is not clamped, so values
// outside 0..1 run past the ends.
D3DXQUATERNION Slerp(const D3DXQUATERNION& q1, const D3DXQUATERNION& q2, FLOAT t) {
  FLOAT dot = D3DXQuaternionDot(&q1, &q2);
  // q and -q are the same rotation; take the one on the shorter arc.
  FLOAT sign = 1.0f;
  // Only the second operand is negated, so at t = 1 the result is -q2 when the dot product was
  // negative: the same rotation with opposite signs.
  if (dot < 0.0f) {
    dot = -dot;
    sign = -1.0f;
  }
  FLOAT w1 = 1.0f - t, w2 = t;
  // Nearly equal quaternions: sin(angle) is too small to divide by, and the arc is a line anyway.
  if (1.0f - dot > 1e-6f) {
    FLOAT angle = std::acos(dot > 1.0f ? 1.0f : dot);
    FLOAT s = std::sin(angle);
    // For the identity and (0, 0, 1, 0) the dot is 0 and the angle 90 degrees. At t = 0.5 both
    // weights are 0.7071, giving (0, 0, 0.7071, 0.7071), a quarter turn about z.
    w1 = std::sin((1.0f - t) * angle) / s;
    w2 = std::sin(t * angle) / s;
  }
  return q1 * w1 + q2 * (sign * w2);
}

}  // namespace

// The object can be both input and output because D3DXQuaternionMultiply computes the whole
// product before storing it.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
  D3DXQuaternionMultiply(this, this, &q);
  return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
  D3DXQUATERNION r;
  D3DXQuaternionMultiply(&r, this, &q);
  return r;
}

FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ) { return std::sqrt(D3DXQuaternionLengthSq(pQ)); }
FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) { return D3DXQuaternionDot(pQ, pQ); }
FLOAT D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
  return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
  *pOut = D3DXQUATERNION(0, 0, 0, 1);
  return pOut;
}

BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ) { return *pQ == D3DXQUATERNION(0, 0, 0, 1); }

D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
  return pOut;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  FLOAT length = D3DXQuaternionLength(pQ);
  *pOut = length == 0.0f ? D3DXQUATERNION(0, 0, 0, 0) : *pQ * (1.0f / length);
  return pOut;
}

// The conjugate over the squared length also inverts quaternions that are not unit: (0, 0, 0, 2)
// gives (0, 0, 0, 0.5). Zero has no inverse and yields zero.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  FLOAT lengthSq = D3DXQuaternionLengthSq(pQ);
  if (lengthSq == 0.0f) {
    *pOut = D3DXQUATERNION(0, 0, 0, 0);
    return pOut;
  }
  D3DXQUATERNION conjugate;
  D3DXQuaternionConjugate(&conjugate, pQ);
  *pOut = conjugate / lengthSq;
  return pOut;
}

// The operands are swapped for Hamilton, so the result rotates by pQ1 first and then by pQ2, the
// same reading order as a product of row-vector matrices.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
  *pOut = Hamilton(*pQ2, *pQ1);
  return pOut;
}

// The axis may have any non-zero length, as it is normalised first. A quarter turn about z gives
// (0, 0, 0.7071, 0.7071).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 axis;
  D3DXVec3Normalize(&axis, pV);
  FLOAT s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  *pOut = D3DXQUATERNION(axis.x * s, axis.y * s, axis.z * s, c);
  return pOut;
}

// Reads only the upper 3x3 part, which must be a pure rotation; any scale would distort the square
// roots and the quotients below.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM) {
  const D3DXMATRIX& m = *pM;
  FLOAT trace = m._11 + m._22 + m._33;
  D3DXQUATERNION q;
  // Divide by the largest of the four candidates (4w, 4x, 4y, 4z) to stay accurate near 180 degrees.
  if (trace > 0.0f) {
    // For a rotation the trace is 4w² - 1, so this root gives 4w, and each difference of mirrored
    // elements is 4w times one axis component. The identity has trace 3, s = 4 and w = 1.
    FLOAT s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    q = D3DXQUATERNION((m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, 0.25f * s);
  } else if (m._11 >= m._22 && m._11 >= m._33) {
    // A half turn about x has the diagonal (1, -1, -1) and trace -1. Here s = 4, so x = 1 and w =
    // 0, where dividing by 4w would fail.
    FLOAT s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f;  // 4x
    q = D3DXQUATERNION(0.25f * s, (m._12 + m._21) / s, (m._13 + m._31) / s, (m._23 - m._32) / s);
  } else if (m._22 >= m._33) {
    FLOAT s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f;  // 4y
    q = D3DXQUATERNION((m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s, (m._31 - m._13) / s);
  } else {
    FLOAT s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f;  // 4z
    q = D3DXQUATERNION((m._13 + m._31) / s, (m._23 + m._32) / s, 0.25f * s, (m._12 - m._21) / s);
  }
  *pOut = q;
  return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  // Roll about z, then pitch about x, then yaw about y, as D3DXMatrixRotationYawPitchRoll.
  FLOAT sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  FLOAT sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
  FLOAT sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
  *pOut = D3DXQUATERNION(cy * sp * cr + sy * cp * sr,
                         sy * cp * cr - cy * sp * sr,
                         cy * cp * sr - sy * sp * cr,
                         cy * cp * cr + sy * sp * sr);
  return pOut;
}

// Either output may be null. The axis is the raw vector part, of length sin(angle / 2), so it is
// not unit length and is zero for the identity. Clamping w keeps rounding errors from making acos
// return NaN.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle) {
  if (pAxis) *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
  if (pAngle) *pAngle = 2.0f * std::acos(pQ->w > 1.0f ? 1.0f : (pQ->w < -1.0f ? -1.0f : pQ->w));
}

D3DXQUATERNION* D3DXQuaternionLn(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // (axis sin a, cos a) -> (axis a, 0).
  FLOAT w = pQ->w > 1.0f ? 1.0f : (pQ->w < -1.0f ? -1.0f : pQ->w);
  FLOAT angle = std::acos(w), s = std::sin(angle);
  // At w = 1 both the angle and its sine are 0; the scale of 1 avoids 0 / 0 and is the limit of
  // the quotient.
  FLOAT scale = s != 0.0f ? angle / s : 1.0f;
  *pOut = D3DXQUATERNION(pQ->x * scale, pQ->y * scale, pQ->z * scale, 0.0f);
  return pOut;
}

// The input's w is ignored. A zero vector part gives the identity, since the scale falls back to 1
// and cos(0) is 1.
D3DXQUATERNION* D3DXQuaternionExp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // (axis a, 0) -> (axis sin a, cos a).
  FLOAT angle = std::sqrt(pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z);
  FLOAT scale = angle != 0.0f ? std::sin(angle) / angle : 1.0f;
  *pOut = D3DXQUATERNION(pQ->x * scale, pQ->y * scale, pQ->z * scale, std::cos(angle));
  return pOut;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2, FLOAT t) {
  *pOut = Slerp(*pQ1, *pQ2, t);
  return pOut;
}

// The outer weight 2t(1 - t) is 0 at both ends and peaks at 0.5 for t = 0.5. The curve therefore
// starts at pQ1 and ends at pC, while pA and pB only bend it in between.
D3DXQUATERNION* D3DXQuaternionSquad(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pA,
                                    const D3DXQUATERNION* pB, const D3DXQUATERNION* pC, FLOAT t) {
  *pOut = Slerp(Slerp(*pQ1, *pC, t), Slerp(*pA, *pB, t), 2.0f * t * (1.0f - t));
  return pOut;
}

D3DXQUATERNION* D3DXQuaternionBaryCentric(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2,
                                          const D3DXQUATERNION* pQ3, FLOAT f, FLOAT g) {
  // The sum says how far to go from pQ1, and g / sum how to split between pQ2 and pQ3. With f = g
  // = 0.25, both inner blends stop halfway and the outer one takes their middle. A zero sum must
  // leave early, before the division.
  FLOAT sum = f + g;
  if (sum == 0.0f) {
    *pOut = *pQ1;
    return pOut;
  }
  *pOut = Slerp(Slerp(*pQ1, *pQ2, sum), Slerp(*pQ1, *pQ3, sum), g / sum);
  return pOut;
}
