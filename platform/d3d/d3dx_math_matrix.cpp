// D3DX matrix functions and the D3DXMATRIX operators: row vectors, left-handed, radians.
#include "platform/d3d/d3dx_math.h"

#include <cmath>

namespace {

// Arguments run row by row, so the last four are the translation row: a call ending in x, y, z, 1
// moves a point by (x, y, z).
D3DXMATRIX MakeMatrix(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14,
                      FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                      FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34,
                      FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
  return D3DXMATRIX(f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44);
}

D3DXMATRIX Identity() {
  return MakeMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Element (i, j) is row i of a times column j of b. With row vectors, v x (a x b) = (v x a) x b,
// so a takes effect first. The sum goes into a local because callers assign the result over one of
// the operands.
D3DXMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 r;
  D3DXVec3Normalize(&r, &v);
  return r;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 r;
  D3DXVec3Cross(&r, &a, &b);
  return r;
}

// The view matrix whose rows hold the camera axes as columns, moved so the eye is the origin.
D3DXMATRIX ViewFromAxes(const D3DXVECTOR3& xaxis, const D3DXVECTOR3& yaxis, const D3DXVECTOR3& zaxis,
                        const D3DXVECTOR3& eye) {
  // The last row is minus the eye's coordinate along each axis, which sends the eye itself to the
  // origin. With an eye at (0, 0, -5) and unrotated axes it is (0, 0, 5), so the world origin
  // lands 5 units in front of an LH camera.
  return MakeMatrix(xaxis.x, yaxis.x, zaxis.x, 0,
                    xaxis.y, yaxis.y, zaxis.y, 0,
                    xaxis.z, yaxis.z, zaxis.z, 0,
                    -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
}

// The 3x3 minor of m without row r and column c, in double so the inverse keeps float accuracy.
double Minor(const D3DMATRIX& mat, int r, int c) {
  double a[3][3];
  // i and j walk the source while ii and jj count the rows and columns kept. Leaving out r = 1, c
  // = 2 packs rows 0, 2, 3 and columns 0, 1, 3 into a.
  for (int i = 0, ii = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0, jj = 0; j < 4; ++j) {
      if (j == c) continue;
      a[ii][jj++] = mat.m[i][j];
    }
    // Reached for kept rows alone, since the continue above skips it; this holds ii within 0..2.
    ++ii;
  }
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Minor with the checkerboard sign: negative where r + c is odd, as at (0, 1) or (2, 3).
double Cofactor(const D3DMATRIX& mat, int r, int c) {
  double minor = Minor(mat, r, c);
  return ((r + c) & 1) ? -minor : minor;
}

// Laplace expansion along the first row, summed in double. D3DXMatrixInverse relies on that extra
// range for its zero test.
double DeterminantOf(const D3DMATRIX& mat) {
  double det = 0;
  for (int j = 0; j < 4; ++j) det += mat.m[0][j] * Cofactor(mat, 0, j);
  return det;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// D3DXMATRIX members

D3DXMATRIX::D3DXMATRIX(const FLOAT* f) {
  // f holds 16 floats in row order: f[7] goes to m[1][3], and f[12] to f[14] are the translation.
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
}

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14,
                       FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34,
                       FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
  _11 = f11; _12 = f12; _13 = f13; _14 = f14;
  _21 = f21; _22 = f22; _23 = f23; _24 = f24;
  _31 = f31; _32 = f32; _33 = f33; _34 = f34;
  _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

// Product finishes reading *this before the assignment starts, so m *= m squares the matrix
// correctly.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) { return *this = Product(*this, mat); }

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] += mat.m[i][j];
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] -= mat.m[i][j];
  return *this;
}

// f is passed by value, so scaling a matrix by one of its own elements keeps using the original
// number after that element has changed.
D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] *= f;
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] /= f;
  return *this;
}

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const { return Product(*this, mat); }
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const { D3DXMATRIX r = *this; return r += mat; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const { D3DXMATRIX r = *this; return r -= mat; }
D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const { D3DXMATRIX r = *this; return r *= f; }
D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const { D3DXMATRIX r = *this; return r /= f; }

// Exact float comparison without a tolerance: 0 and -0 match, while a matrix holding a NaN differs
// even from itself.
BOOL D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != mat.m[i][j]) return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Basic operations

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  *pOut = Identity();
  return pOut;
}

// Rounding is enough to fail this test. A rotation by 2 * D3DX_PI gives a sine near 1.7e-7 instead
// of 0, so it does not count as the identity.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM) { return *pM == Identity(); }

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* pM) { return (FLOAT)DeterminantOf(*pM); }

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
  // The local copy is what lets pOut be pM: in place, writing m[0][1] would destroy the value
  // still needed for m[1][0].
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = pM->m[j][i];
  *pOut = r;
  return pOut;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  *pOut = Product(*pM1, *pM2);
  return pOut;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  D3DXMATRIX r = Product(*pM1, *pM2);
  return D3DXMatrixTranspose(pOut, &r);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  double det = DeterminantOf(*pM);
  // Stored before the singular test, so the caller receives the 0 along with the null return. The
  // narrowing to float can also turn a tiny determinant into 0: a uniform scale of 1e-20 has
  // determinant 1e-60, yet it is inverted. Test the returned pointer, not this value.
  if (pDeterminant) *pDeterminant = (FLOAT)det;
  if (det == 0.0) return nullptr;
  // inverse = adjugate / det; the adjugate is the transpose of the cofactor matrix.
  D3DXMATRIX r;
  // The swapped indices (j, i) do the transposing. For a scale of (2, 4, 5) the determinant is 40
  // and the first cofactor 20, giving 20 / 40 = 0.5. Cofactor keeps reading pM until the last
  // element, so the result must stay in r until then.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = (FLOAT)(Cofactor(*pM, j, i) / det);
  *pOut = r;
  return pOut;
}

// ---------------------------------------------------------------------------------------------
// Transforms

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
  *pOut = MakeMatrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
  *pOut = MakeMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
  return pOut;
}

// Row i is the image of axis i, which makes the signs easy to check: at 90 degrees row 2 is (0, 0,
// 1), so +y turns to +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
  FLOAT c = std::cos(angle), s = std::sin(angle);
  *pOut = MakeMatrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return pOut;
}

// The minus sign sits in the first row here, unlike the X and Z versions: at 90 degrees +z turns
// to +x and +x to -z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) {
  FLOAT c = std::cos(angle), s = std::sin(angle);
  *pOut = MakeMatrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return pOut;
}

// At 90 degrees +x turns to +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
  FLOAT c = std::cos(angle), s = std::sin(angle);
  *pOut = MakeMatrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return pOut;
}

// Rodrigues' formula: cos on the diagonal, (1 - cos) times the products of the axis components,
// and sin times the cross-product terms. The axis (1, 0, 0) reduces it to D3DXMatrixRotationX. A
// zero axis stays zero and leaves just cos(angle) on the 3x3 diagonal.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 n = Normalized(*pV);
  FLOAT c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  *pOut = MakeMatrix(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                     t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                     t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                     0, 0, 0, 1);
  return pOut;
}

// Nothing is normalised here, so a quaternion of another length also distorts the result. Each
// term multiplies two components, hence q and -q give the same matrix. For 90 degrees about z, (0,
// 0, 0.7071, 0.7071), the first row is (0, 1, 0), as in D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
  FLOAT x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
  *pOut = MakeMatrix(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                     2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                     2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
                     0, 0, 0, 1);
  return pOut;
}

// The three-matrix product multiplied out by hand. Row 3 is where +z ends up: a yaw of 90 degrees
// sends it to +x, and a positive pitch tips it towards -y. At a pitch of 90 degrees cos(pitch) is
// 0, and yaw and roll then turn about the same axis.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  FLOAT cy = std::cos(yaw), sy = std::sin(yaw);
  FLOAT cp = std::cos(pitch), sp = std::sin(pitch);
  FLOAT cr = std::cos(roll), sr = std::sin(roll);
  *pOut = MakeMatrix(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0,
                     cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0,
                     cp * sy, -sp, cp * cy, 0,
                     0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* pOut, FLOAT scaling, const D3DXVECTOR3* pRotationCenter,
                                           const D3DXQUATERNION* pRotation, const D3DXVECTOR3* pTranslation) {
  D3DXMATRIX r;
  // Scaling is about the origin even when a rotation centre is given. A centre without a rotation
  // is ignored.
  D3DXMatrixScaling(&r, scaling, scaling, scaling);
  if (pRotation) {
    D3DXMATRIX rot;
    D3DXMatrixRotationQuaternion(&rot, pRotation);
    if (pRotationCenter) {
      D3DXMATRIX to, back;
      D3DXMatrixTranslation(&to, -pRotationCenter->x, -pRotationCenter->y, -pRotationCenter->z);
      D3DXMatrixTranslation(&back, pRotationCenter->x, pRotationCenter->y, pRotationCenter->z);
      // The order matters: centre to the origin, rotate, then back, so the centre stays fixed.
      // With centre (1, 0, 0) and 90 degrees about z, the point (0, 0, 0) goes to (-1, 0, 0), (0,
      // -1, 0) and finally (1, -1, 0).
      rot = to * rot * back;
    }
    r *= rot;
  }
  if (pTranslation) {
    // The fourth column is still (0, 0, 0, 1), so adding to row 4 equals multiplying by a
    // translation on the right; the offset is neither scaled nor rotated.
    r._41 += pTranslation->x;
    r._42 += pTranslation->y;
    r._43 += pTranslation->z;
  }
  *pOut = r;
  return pOut;
}

// ---------------------------------------------------------------------------------------------
// Cameras and projections

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
  // z points from the eye to the target, and x is perpendicular to it and to up. Their cross
  // product already has unit length, so y needs no normalising. The eye must differ from the
  // target and up must not be parallel to the view direction; otherwise a cross product vanishes
  // and leaves zero axes.
  D3DXVECTOR3 zaxis = Normalized(*pAt - *pEye);
  D3DXVECTOR3 xaxis = Normalized(Cross(*pUp, zaxis));
  D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
  *pOut = ViewFromAxes(xaxis, yaxis, zaxis, *pEye);
  return pOut;
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
  // The reverse of the LH direction: z points back at the eye, so visible points have negative
  // view z, as the RH projections expect.
  D3DXVECTOR3 zaxis = Normalized(*pEye - *pAt);
  D3DXVECTOR3 xaxis = Normalized(Cross(*pUp, zaxis));
  D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
  *pOut = ViewFromAxes(xaxis, yaxis, zaxis, *pEye);
  return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
  // fovy is the full vertical angle: 90 degrees gives yscale 1, and an aspect of 2 then gives
  // xscale 0.5. The matrix copies view z into w, and after the divide depth runs from 0 at zn to 1
  // at zf, unevenly: with zn = 1 and zf = 101, z = 2 is already at 0.505. zn and zf must differ.
  FLOAT yscale = 1.0f / std::tan(fovy / 2), xscale = yscale / aspect;
  *pOut = MakeMatrix(xscale, 0, 0, 0, 0, yscale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
  return pOut;
}

// Here w is -z, so z = -zn maps to depth 0 and z = -zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
  FLOAT yscale = 1.0f / std::tan(fovy / 2), xscale = yscale / aspect;
  *pOut = MakeMatrix(xscale, 0, 0, 0, 0, yscale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
  return pOut;
}

// At z = zn, x = w / 2 becomes zn and the divide by w = zn yields 1, the edge of the view.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
  return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
  return pOut;
}

// The off-centre shift sits in row 3, where it is multiplied by z and so survives the divide as a
// constant. With l = 0, r = 2 and zn = 1, x = 0 maps to -1 and x = 2 to 1 on the near plane. When
// l = -r and b = -t it matches D3DXMatrixPerspectiveLH.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 * zn / (r - l), 0, 0, 0,
                     0, 2 * zn / (t - b), 0, 0,
                     (l + r) / (l - r), (t + b) / (b - t), zf / (zf - zn), 1,
                     0, 0, zn * zf / (zn - zf), 0);
  return pOut;
}

// The shift terms have the opposite sign to the LH version because the divide is by -z.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 * zn / (r - l), 0, 0, 0,
                     0, 2 * zn / (t - b), 0, 0,
                     (l + r) / (r - l), (t + b) / (t - b), zf / (zn - zf), -1,
                     0, 0, zn * zf / (zn - zf), 0);
  return pOut;
}

// w stays 1, so depth is linear: with zn = 1 and zf = 11, z = 6 maps to 0.5.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
  return pOut;
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
  return pOut;
}

// Without a perspective divide the shift belongs in row 4. Bounds l = 0, r = 800, t = 0, b = 600
// give pixel-like coordinates with y downwards: (0, 0) maps to (-1, 1) and (800, 600) to (1, -1).
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 / (r - l), 0, 0, 0,
                     0, 2 / (t - b), 0, 0,
                     0, 0, 1 / (zf - zn), 0,
                     (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
  return pOut;
}

// The depth scale alone changes sign from the LH version, as visible z is negative.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf) {
  *pOut = MakeMatrix(2 / (r - l), 0, 0, 0,
                     0, 2 / (t - b), 0, 0,
                     0, 0, 1 / (zn - zf), 0,
                     (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
  return pOut;
}

// ---------------------------------------------------------------------------------------------
// Plane transforms

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane) {
  // M = P^T L - (P . L) I with P normalised: v x M = (v . P) L - (P . L) v, a point (after the
  // w divide) on the plane and on the line from the light through v.
  D3DXPLANE p;
  D3DXPlaneNormalize(&p, pPlane);
  const D3DXVECTOR4& l = *pLight;
  // For the plane y = 0 and a point light at (0, 10, 0), d is -10. The point (1, 5, 0) becomes
  // (-10, 0, 0, -5), which divides to (2, 0, 0), where the ray from the light meets the plane.
  FLOAT d = -(p.a * l.x + p.b * l.y + p.c * l.z + p.d * l.w);
  *pOut = MakeMatrix(p.a * l.x + d, p.a * l.y, p.a * l.z, p.a * l.w,
                     p.b * l.x, p.b * l.y + d, p.b * l.z, p.b * l.w,
                     p.c * l.x, p.c * l.y, p.c * l.z + d, p.c * l.w,
                     p.d * l.x, p.d * l.y, p.d * l.z, p.d * l.w + d);
  return pOut;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
  D3DXPLANE p;
  // The factor 2 below holds for a unit normal: v moves by twice its signed distance against the
  // normal. For the plane y = 3, (0, 1, 0, -3), y = 5 becomes -5 + 6 = 1. A reflection also
  // reverses triangle winding, which matters for culling.
  D3DXPlaneNormalize(&p, pPlane);
  *pOut = MakeMatrix(1 - 2 * p.a * p.a, -2 * p.a * p.b, -2 * p.a * p.c, 0,
                     -2 * p.b * p.a, 1 - 2 * p.b * p.b, -2 * p.b * p.c, 0,
                     -2 * p.c * p.a, -2 * p.c * p.b, 1 - 2 * p.c * p.c, 0,
                     -2 * p.d * p.a, -2 * p.d * p.b, -2 * p.d * p.c, 1);
  return pOut;
}
