// Quaternions (x, y, z, w; w the scalar part), 3-vectors and the matrices made from them, in the
// row-vector convention of the engine's matrix math.
#pragma once
#include "platform/d3d/d3d_math_types.h"

D3DMATRIX MatrixFromQuat(const float q[4]);  // no normalisation
D3DMATRIX MatrixFromTrs(D3DVECTOR position, const float q[4], D3DVECTOR scale);  // S x R(q) x T
void QuatNormalize(float q[4]);   // a length below 1e-7 gives (0, 0, 0, 1)
void QuatMultiply(float p[4], const float q[4]);  // p = normalised p q
void Vec3Normalize(D3DVECTOR& v);  // a length below 1e-7 gives (0, 0, 0)
