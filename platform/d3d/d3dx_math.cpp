// D3DX vector functions (2, 3 and 4 components), including project and unproject.
#include "platform/d3d/d3dx_math.h"

#include <algorithm>
#include <cmath>

namespace {

// The curve helpers are the same formula for every vector size; V supplies + - and * float.
template <typename V>
V Lerp(const V& a, const V& b, FLOAT s) {
  // The factor is not clamped: from 2 to 6, s = 0.25 gives 3, and values outside 0..1 extrapolate
  // past the ends.
  return a + (b - a) * s;
}

// Cubic curve that starts at v1 with tangent t1 and ends at v2 with tangent t2 as s runs from 0 to
// 1. At s = 0.5 the weights of v1, t1, v2 and t2 are 0.5, 0.125, 0.5 and -0.125.
template <typename V>
V Hermite(const V& v1, const V& t1, const V& v2, const V& t2, FLOAT s) {
  FLOAT s2 = s * s, s3 = s2 * s;
  return v1 * (2 * s3 - 3 * s2 + 1) + t1 * (s3 - 2 * s2 + s) + v2 * (-2 * s3 + 3 * s2) + t2 * (s3 - s2);
}

// The curve passes through v1 at s = 0 and v2 at s = 1; v0 and v3 only shape the slopes, which are
// (v2 - v0) / 2 at v1 and (v3 - v1) / 2 at v2. At s = 0.5 the four weights are -0.0625, 0.5625,
// 0.5625 and -0.0625.
template <typename V>
V CatmullRom(const V& v0, const V& v1, const V& v2, const V& v3, FLOAT s) {
  FLOAT s2 = s * s, s3 = s2 * s;
  return (v1 * 2.0f + (v2 - v0) * s + (v0 * 2.0f - v1 * 5.0f + v2 * 4.0f - v3) * s2 +
          (v1 * 3.0f - v0 - v2 * 3.0f + v3) * s3) * 0.5f;
}

// The weights are 1 - f - g for v1, f for v2 and g for v3, so they sum to 1. The point lies inside
// the triangle while f and g are not negative and f + g is at most 1.
template <typename V>
V BaryCentric(const V& v1, const V& v2, const V& v3, FLOAT f, FLOAT g) {
  return v1 + (v2 - v1) * f + (v3 - v1) * g;
}

// Scales to unit length; a zero vector has no direction and stays zero.
template <typename V>
V Normalize(const V& v, FLOAT length) {
  // The test keeps 1 / length from dividing by zero. Multiplying by 0 makes a zero of whatever
  // size V has without needing a constructor for it.
  if (length == 0.0f) return v * 0.0f;
  return v * (1.0f / length);
}

// (x, y, z, w) x M.
D3DXVECTOR4 RowTimesMatrix(FLOAT x, FLOAT y, FLOAT z, FLOAT w, const D3DMATRIX& m) {
  // Vectors are rows, so the translation sits in _41, _42 and _43 and is scaled by w. The callers
  // use this: w = 1 moves a point, w = 0 leaves a direction unmoved.
  return D3DXVECTOR4(x * m._11 + y * m._21 + z * m._31 + w * m._41,
                     x * m._12 + y * m._22 + z * m._32 + w * m._42,
                     x * m._13 + y * m._23 + z * m._33 + w * m._43,
                     x * m._14 + y * m._24 + z * m._34 + w * m._44);
}

// world x view x projection, a null matrix counting as the identity.
D3DXMATRIX WorldViewProjection(const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld) {
  // With row vectors the leftmost matrix acts first, so the multiplications must stay in the order
  // world, view, projection.
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  if (pWorld) m *= *pWorld;
  if (pView) m *= *pView;
  if (pProjection) m *= *pProjection;
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2-vectors

FLOAT D3DXVec2Length(const D3DXVECTOR2* pV) { return std::sqrt(D3DXVec2LengthSq(pV)); }
// Skips the square root, which is enough for comparing lengths.
FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* pV) { return pV->x * pV->x + pV->y * pV->y; }
FLOAT D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) { return pV1->x * pV2->x + pV1->y * pV2->y; }
// The z component of the 3D cross product. (1,0) and (0,1) give 1: positive means pV2 lies
// counter-clockwise of pV1 with y up, and the sense flips where y grows downwards. Parallel
// vectors give 0.
FLOAT D3DXVec2CCW(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) { return pV1->x * pV2->y - pV1->y * pV2->x; }

// The sum is complete before the store, so pOut may be one of the inputs. Returning pOut lets
// calls be nested as arguments.
D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  *pOut = *pV1 + *pV2;
  return pOut;
}

D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  *pOut = *pV1 - *pV2;
  return pOut;
}

// Works per component, so the result may equal neither input: (1,5) and (3,2) give (1,2).
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  *pOut = D3DXVECTOR2(std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y));
  return pOut;
}

D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  *pOut = D3DXVECTOR2(std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y));
  return pOut;
}

D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, FLOAT s) {
  *pOut = *pV * s;
  return pOut;
}

D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2, FLOAT s) {
  *pOut = Lerp(*pV1, *pV2, s);
  return pOut;
}

// The length is taken before pOut is written, so normalising in place works: (3,4) has length 5
// and becomes (0.6,0.8).
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
  *pOut = Normalize(*pV, D3DXVec2Length(pV));
  return pOut;
}

// Points and tangents alternate in the argument list; pT1 and pT2 are directions of travel, not
// positions.
D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pT1,
                             const D3DXVECTOR2* pV2, const D3DXVECTOR2* pT2, FLOAT s) {
  *pOut = Hermite(*pV1, *pT1, *pV2, *pT2, s);
  return pOut;
}

D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV0, const D3DXVECTOR2* pV1,
                                const D3DXVECTOR2* pV2, const D3DXVECTOR2* pV3, FLOAT s) {
  *pOut = CatmullRom(*pV0, *pV1, *pV2, *pV3, s);
  return pOut;
}

D3DXVECTOR2* D3DXVec2BaryCentric(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2,
                                 const D3DXVECTOR2* pV3, FLOAT f, FLOAT g) {
  *pOut = BaryCentric(*pV1, *pV2, *pV3, f, g);
  return pOut;
}

// Treats the input as the point (x, y, 0, 1) and keeps all four components, leaving any division
// by w to the caller.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  *pOut = RowTimesMatrix(pV->x, pV->y, 0, 1, *pM);
  return pOut;
}

D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  // The division by w applies the perspective part of the matrix. A purely affine matrix gives w =
  // 1 and the division changes nothing; the caller has to avoid inputs that give w = 0.
  D3DXVECTOR4 r = RowTimesMatrix(pV->x, pV->y, 0, 1, *pM);
  *pOut = D3DXVECTOR2(r.x / r.w, r.y / r.w);
  return pOut;
}

D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  // Passing w = 0 drops the translation, and there is no division afterwards. The result keeps any
  // scale in the matrix, so a unit vector may come back with another length.
  D3DXVECTOR4 r = RowTimesMatrix(pV->x, pV->y, 0, 0, *pM);
  *pOut = D3DXVECTOR2(r.x, r.y);
  return pOut;
}

// ---------------------------------------------------------------------------------------------
// 3-vectors

FLOAT D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(D3DXVec3LengthSq(pV)); }
FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV) { return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z; }
FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

// The result is perpendicular to both inputs, and swapping them flips its sign: the x axis crossed
// with the y axis gives the z axis. Parallel inputs give zero. All components are computed before
// the store, so pOut may be an input.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = D3DXVECTOR3(pV1->y * pV2->z - pV1->z * pV2->y,
                      pV1->z * pV2->x - pV1->x * pV2->z,
                      pV1->x * pV2->y - pV1->y * pV2->x);
  return pOut;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = *pV1 + *pV2;
  return pOut;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = *pV1 - *pV2;
  return pOut;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = D3DXVECTOR3(std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y), std::min(pV1->z, pV2->z));
  return pOut;
}

// Folding a set of points through this and D3DXVec3Minimize yields the two corners of their
// axis-aligned bounding box.
D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = D3DXVECTOR3(std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y), std::max(pV1->z, pV2->z));
  return pOut;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
  *pOut = *pV * s;
  return pOut;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s) {
  *pOut = Lerp(*pV1, *pV2, s);
  return pOut;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  *pOut = Normalize(*pV, D3DXVec3Length(pV));
  return pOut;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pT1,
                             const D3DXVECTOR3* pV2, const D3DXVECTOR3* pT2, FLOAT s) {
  *pOut = Hermite(*pV1, *pT1, *pV2, *pT2, s);
  return pOut;
}

D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV0, const D3DXVECTOR3* pV1,
                                const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3, FLOAT s) {
  *pOut = CatmullRom(*pV0, *pV1, *pV2, *pV3, s);
  return pOut;
}

D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                 const D3DXVECTOR3* pV3, FLOAT f, FLOAT g) {
  *pOut = BaryCentric(*pV1, *pV2, *pV3, f, g);
  return pOut;
}

// The w that a projection matrix produces is kept here; D3DXVec3TransformCoord is the variant that
// divides by it.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  *pOut = RowTimesMatrix(pV->x, pV->y, pV->z, 1, *pM);
  return pOut;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r = RowTimesMatrix(pV->x, pV->y, pV->z, 1, *pM);
  *pOut = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
  return pOut;
}

// Suits directions. For surface normals under non-uniform scaling, the caller should pass the
// inverse transpose of the matrix to keep them perpendicular to the surface.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r = RowTimesMatrix(pV->x, pV->y, pV->z, 0, *pM);
  *pOut = D3DXVECTOR3(r.x, r.y, r.z);
  return pOut;
}

// Takes a model-space point through the combined matrix and the division by w, then maps it onto
// the viewport. With a null viewport the normalised coordinates are returned as they are.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld) {
  D3DXMATRIX m = WorldViewProjection(pProjection, pView, pWorld);
  D3DXVECTOR3 ndc;
  D3DXVec3TransformCoord(&ndc, pV, &m);
  if (pViewport) {
    // NOTE: screen y grows downwards while clip y grows upwards.
    const D3DVIEWPORT9& vp = *pViewport;
    // Maps x and y from -1..1 to the viewport rectangle and z from 0..1 to MinZ..MaxZ. In an
    // 800x600 viewport at the origin, (0.5, 0.5) lands at (600, 150).
    ndc = D3DXVECTOR3(vp.X + (1.0f + ndc.x) * vp.Width * 0.5f,
                      vp.Y + (1.0f - ndc.y) * vp.Height * 0.5f,
                      vp.MinZ + ndc.z * (vp.MaxZ - vp.MinZ));
  }
  *pOut = ndc;
  return pOut;
}

// Runs D3DXVec3Project backwards: the viewport mapping is undone first, then the combined matrix.
// It needs the same viewport and matrices that were used for projecting.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld) {
  D3DXMATRIX m = WorldViewProjection(pProjection, pView, pWorld);
  // A combined matrix without an inverse returns null and leaves pOut unwritten, so callers should
  // check the result. The determinant is not needed, hence the null argument.
  if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
  D3DXVECTOR3 ndc = *pV;
  if (pViewport) {
    const D3DVIEWPORT9& vp = *pViewport;
    // A viewport with MinZ equal to MaxZ has no depth range to divide by; z is then taken as 0.
    // Width and Height have no such check and must not be zero.
    FLOAT depth = vp.MaxZ - vp.MinZ;
    // In the 800x600 viewport, (600, 150) comes back as (0.5, 0.5).
    ndc = D3DXVECTOR3((pV->x - vp.X) * 2.0f / vp.Width - 1.0f,
                      1.0f - (pV->y - vp.Y) * 2.0f / vp.Height,
                      depth != 0.0f ? (pV->z - vp.MinZ) / depth : 0.0f);
  }
  // The division by w is needed on the way back too, because the inverse of a perspective matrix
  // generally yields a w other than 1.
  return D3DXVec3TransformCoord(pOut, &ndc, &m);
}

// ---------------------------------------------------------------------------------------------
// 4-vectors

FLOAT D3DXVec4Length(const D3DXVECTOR4* pV) { return std::sqrt(D3DXVec4LengthSq(pV)); }
FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* pV) { return D3DXVec4Dot(pV, pV); }
FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}

// w is summed like the other components, so two points with w = 1 give w = 2.
D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  *pOut = *pV1 + *pV2;
  return pOut;
}

D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  *pOut = *pV1 - *pV2;
  return pOut;
}

D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  *pOut = D3DXVECTOR4(std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y), std::min(pV1->z, pV2->z),
                      std::min(pV1->w, pV2->w));
  return pOut;
}

D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  *pOut = D3DXVECTOR4(std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y), std::max(pV1->z, pV2->z),
                      std::max(pV1->w, pV2->w));
  return pOut;
}

// Scaling w as well leaves a homogeneous point where it was: (2,0,0,1) times 2 is (4,0,0,2), still
// x = 2 after dividing by w.
D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, FLOAT s) {
  *pOut = *pV * s;
  return pOut;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2, FLOAT s) {
  *pOut = Lerp(*pV1, *pV2, s);
  return pOut;
}

// Gives a vector perpendicular to all three inputs, or zero when they are linearly dependent. The
// x, y and z axes in that order give (0, 0, 0, -1); swapping two inputs flips the sign.
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                           const D3DXVECTOR4* pV3) {
  // Expansion of the 4x4 determinant with rows (e, v1, v2, v3) along e, from the 2x2 minors of v2, v3.
  const D3DXVECTOR4 &u = *pV1, &v = *pV2, &t = *pV3;
  // The minors take the column pairs xy, xz, xw, yz, yw and zw in the order a to f. Each output
  // component uses the three pairs that leave out its own column, with alternating signs.
  FLOAT a = v.x * t.y - v.y * t.x, b = v.x * t.z - v.z * t.x, c = v.x * t.w - v.w * t.x;
  FLOAT d = v.y * t.z - v.z * t.y, e = v.y * t.w - v.w * t.y, f = v.z * t.w - v.w * t.z;
  *pOut = D3DXVECTOR4(u.y * f - u.z * e + u.w * d,
                      -(u.x * f - u.z * c + u.w * b),
                      u.x * e - u.y * c + u.w * a,
                      -(u.x * d - u.y * b + u.z * a));
  return pOut;
}

// Divides by the four-component length, not by w: (0,3,0,4) becomes (0,0.6,0,0.8).
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
  *pOut = Normalize(*pV, D3DXVec4Length(pV));
  return pOut;
}

D3DXVECTOR4* D3DXVec4Hermite(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pT1,
                             const D3DXVECTOR4* pV2, const D3DXVECTOR4* pT2, FLOAT s) {
  *pOut = Hermite(*pV1, *pT1, *pV2, *pT2, s);
  return pOut;
}

D3DXVECTOR4* D3DXVec4CatmullRom(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV0, const D3DXVECTOR4* pV1,
                                const D3DXVECTOR4* pV2, const D3DXVECTOR4* pV3, FLOAT s) {
  *pOut = CatmullRom(*pV0, *pV1, *pV2, *pV3, s);
  return pOut;
}

D3DXVECTOR4* D3DXVec4BaryCentric(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                                 const D3DXVECTOR4* pV3, FLOAT f, FLOAT g) {
  *pOut = BaryCentric(*pV1, *pV2, *pV3, f, g);
  return pOut;
}

// Uses the vector's own w, so the caller decides how much translation applies. The result is not
// divided by w, and pOut may be pV because the product is finished before the store.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  *pOut = RowTimesMatrix(pV->x, pV->y, pV->z, pV->w, *pM);
  return pOut;
}
