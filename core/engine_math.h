// The engine's own 4x4 matrix routines and the one spline every keyed animation uses.
// Row-major, row-vector convention (a point is a row multiplied on the left; m[3][0..2] translates);
// angles in degrees.
#pragma once
#include <cstddef>

#include "platform/d3d/d3d_math_types.h"

D3DMATRIX* CopyMatrix(D3DMATRIX* out, const D3DMATRIX* in);
D3DMATRIX* SetIdentityMatrix(D3DMATRIX* out);
D3DMATRIX* MultiplyMatrix(D3DMATRIX* out, D3DMATRIX a, D3DMATRIX b);  // out = a x b; out may alias either
D3DMATRIX* MakeTranslationMatrix(D3DMATRIX* out, D3DVECTOR v);       // identity with row 3 = (x, y, z, 1)
D3DMATRIX* MakeScalingMatrix(D3DMATRIX* out, D3DVECTOR v);           // diagonal (x, y, z, 1)
D3DMATRIX* MakeRotationXMatrix(D3DMATRIX* out, float degrees);
D3DMATRIX* MakeRotationYMatrix(D3DMATRIX* out, float degrees);
D3DMATRIX* MakeRotationZMatrix(D3DMATRIX* out, float degrees);
// out = S x RotX(rotation.y) x RotY(rotation.x) x RotZ(-rotation.z) x T
D3DMATRIX* ComposeWorldMatrix(D3DMATRIX* out, D3DVECTOR position, D3DVECTOR rotation, D3DVECTOR scale);
D3DMATRIX* MakeShadowMatrix(D3DMATRIX* out, float x, float y, float z);  // flattens onto y = 0 along (x, y, z)
D3DMATRIX* BlendMatrices(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b, float t);  // a + (b - a) t
D3DVECTOR* TransformPoint(D3DVECTOR* out, D3DVECTOR v, const D3DMATRIX* m);  // (x, y, z, 1) x m, no w divide
void InvertMatrix(D3DMATRIX* out, const D3DMATRIX* m);  // LU with partial pivoting; singular gives huge finite values
D3DMATRIX* MatrixFromRows(D3DMATRIX* out, const float values[16]);  // 16 values given row by row
D3DMATRIX* MatrixFromValues(D3DMATRIX* out, float m00, float m01, float m02, float m03, float m10, float m11,
                            float m12, float m13, float m20, float m21, float m22, float m23, float m30,
                            float m31, float m32, float m33);
D3DVECTOR* CrossProduct(D3DVECTOR* out, D3DVECTOR u, D3DVECTOR v);
float DotProduct(D3DVECTOR u, D3DVECTOR v);
size_t GetAvailableMemory();  // available physical memory in bytes

// Catmull-Rom segment from b (t = 0) to c (t = 1); a and d are the neighbouring keys.
float SplineInterpolate(float a, float b, float c, float d, float t);
