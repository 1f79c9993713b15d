// Quaternions (x, y, z, w; w the scalar part), 3-vectors and the matrices made from them, in the
// row-vector convention of the engine's matrix math. Degree conversions use the factor 57.32 in both
// directions, as the works were authored with it.
#pragma once
#include "platform/d3d/d3d_math_types.h"

constexpr float kQuatDegreesPerRadian = 57.32f;

D3DMATRIX MatrixFromQuat(const float q[4]);  // no normalisation
D3DMATRIX MatrixFromTrs(D3DVECTOR position, const float q[4], D3DVECTOR scale);  // S x R(q) x T
void QuatNormalize(float q[4]);   // a length below 1e-7 gives (0, 0, 0, 1)
void QuatMultiply(float p[4], const float q[4]);  // p = normalised p q
void Vec3Normalize(D3DVECTOR& v);  // a length below 1e-7 gives (0, 0, 0)

void QuatFromAxisAngleDeg(float out[4], float x, float y, float z, float degrees);  // axis not normalised
void QuatFromAxisAngle(float out[4], float x, float y, float z, float radians);
void QuatToAxisAngleDeg(const float q[4], D3DVECTOR* axis, float* degrees);  // zero angle: axis 0, angle 0
// The rotation of a matrix made by MatrixFromQuat; takes the largest of the trace and the diagonal
// terms as the divisor, so no matrix divides by zero (a matrix with no rotation gives the identity).
void QuatFromMatrix(float out[4], const D3DMATRIX& m);
void QuatInverse(float out[4], const float q[4]);  // (0, 0, 0, 1) for the zero quaternion
void QuatIdentity(float out[4]);
void QuatSlerp(float out[4], const float a[4], const float b[4], float t);
// The Hamilton product a (v, 0), as x, y, z, w.
void QuatMultiplyVector(const float a[4], D3DVECTOR v, float* x, float* y, float* z, float* w);
void Vec3Add(D3DVECTOR& v, float x, float y, float z);
void Vec3Sub(D3DVECTOR& v, float x, float y, float z);
