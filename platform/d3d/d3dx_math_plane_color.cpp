// D3DX plane and colour functions, and the D3DXCOLOR conversions to and from packed ARGB.
#include "platform/d3d/d3dx_math.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Planes

FLOAT D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}

// The point is taken with w = 1, so d counts in full. The sign tells which side of the plane the
// point is on, and the value is a distance only when (a, b, c) has unit length.
FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

// The vector is taken as a direction with w = 0, so d plays no part.
FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

D3DXPLANE* D3DXPlaneScale(D3DXPLANE* pOut, const D3DXPLANE* pP, FLOAT s) {
  *pOut = *pP * s;
  return pOut;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
  // Only the normal goes into the length, but d is scaled with it, so the plane keeps the same
  // points: (0, 0, 2, -6) becomes (0, 0, 1, -3), still z = 3. A zero normal gives the zero plane
  // instead of a division by zero.
  FLOAT length = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
  *pOut = length == 0.0f ? D3DXPLANE(0, 0, 0, 0) : *pP * (1.0f / length);
  return pOut;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal) {
  *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
  return pOut;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3) {
  // The normal is (v2 - v1) x (v3 - v1), so the plane faces the side from which v1, v2, v3 run clockwise.
  D3DXVECTOR3 edge1 = *pV2 - *pV1, edge2 = *pV3 - *pV1, normal;
  D3DXVec3Cross(&normal, &edge1, &edge2);
  D3DXVec3Normalize(&normal, &normal);
  D3DXVECTOR3 point = *pV1;
  return D3DXPlaneFromPointNormal(pOut, &point, &normal);
}

// The line is endless in both directions, since t is not limited to 0..1. A line parallel to the
// plane returns null and leaves pOut unwritten.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  D3DXVECTOR3 direction = *pV2 - *pV1;
  FLOAT along = D3DXPlaneDotNormal(pP, &direction);
  if (along == 0.0f) return nullptr;
  // Solves plane(v1 + t * direction) = 0. For the plane (0, 0, 1, -3) and a line from z = 1 to z =
  // 5, along is 4 and the dot is -2, so t = 0.5 and the hit is at z = 3.
  FLOAT t = -D3DXPlaneDotCoord(pP, pV1) / along;
  *pOut = *pV1 + direction * t;
  return pOut;
}

// The plane is multiplied as a row vector. To follow points transformed by a matrix M, pM must be
// the inverse transpose of M.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM) {
  const D3DXPLANE p = *pP;
  const D3DXMATRIX& m = *pM;
  *pOut = D3DXPLANE(p.a * m._11 + p.b * m._21 + p.c * m._31 + p.d * m._41,
                    p.a * m._12 + p.b * m._22 + p.c * m._32 + p.d * m._42,
                    p.a * m._13 + p.b * m._23 + p.c * m._33 + p.d * m._43,
                    p.a * m._14 + p.b * m._24 + p.c * m._34 + p.d * m._44);
  return pOut;
}

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// The clamp comes before the cast because converting an out-of-range float to an integer is
// undefined. Adding 0.5 rounds to nearest: 0.5 gives 128.
DWORD ToByte(FLOAT f) {
  if (f >= 1.0f) return 0xff;
  if (!(f > 0.0f)) return 0x00;  // also catches NaN
  return (DWORD)(f * 255.0f + 0.5f);
}

}  // namespace

D3DXCOLOR::D3DXCOLOR(DWORD argb) {
  const FLOAT k = 1.0f / 255.0f;
  r = k * (FLOAT)((argb >> 16) & 0xff);
  g = k * (FLOAT)((argb >> 8) & 0xff);
  b = k * (FLOAT)(argb & 0xff);
  a = k * (FLOAT)((argb >> 24) & 0xff);
}

D3DXCOLOR::operator DWORD() const {
  return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* pOut, const D3DXCOLOR* pC) {
  *pOut = D3DXCOLOR(1.0f - pC->r, 1.0f - pC->g, 1.0f - pC->b, pC->a);
  return pOut;
}

D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  *pOut = *pC1 + *pC2;
  return pOut;
}

D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  *pOut = *pC1 - *pC2;
  return pOut;
}

D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
  *pOut = *pC * s;
  return pOut;
}

D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  *pOut = D3DXCOLOR(pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a);
  return pOut;
}

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, FLOAT s) {
  *pOut = *pC1 + (*pC2 - *pC1) * s;
  return pOut;
}

D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
  // Luminance weights of the sRGB primaries: s = 0 gives this grey, s = 1 the colour unchanged.
  FLOAT grey = pC->r * 0.2125f + pC->g * 0.7154f + pC->b * 0.0721f;
  *pOut = D3DXCOLOR(grey + s * (pC->r - grey), grey + s * (pC->g - grey), grey + s * (pC->b - grey), pC->a);
  return pOut;
}

// Values move away from or towards mid-grey 0.5 and are not clamped here: 0.9 with c = 2 becomes
// 1.3, which ToByte limits to 0xff on packing.
D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT c) {
  *pOut = D3DXCOLOR(0.5f + c * (pC->r - 0.5f), 0.5f + c * (pC->g - 0.5f), 0.5f + c * (pC->b - 0.5f), pC->a);
  return pOut;
}
