// Near-equality checks for the D3DX math tests, reporting the mismatching component.
#pragma once
#include <gtest/gtest.h>

#include "platform/d3d/d3dx_math.h"

// Shared helpers for the D3DX math tests: component-wise comparisons plus two small wrappers that
// return results by value. The checks use EXPECT rather than ASSERT, so one call reports every
// component that is off and the test carries on. The tolerance is absolute and defaults to
// kTolerance, so callers working with large values, such as screen coordinates, must pass a wider
// one.
inline constexpr float kTolerance = 1e-5f;

inline D3DXMATRIX Identity() {
  D3DXMATRIX m;
  // The call returns a pointer to the local m; dereferencing it here copies the matrix before m
  // ends.
  return *D3DXMatrixIdentity(&m);
}

inline void ExpectMatrixNear(const D3DMATRIX& expected, const D3DMATRIX& actual, float tolerance = kTolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << "element [" << i << "][" << j << "]";
}

inline void ExpectVec2Near(const D3DXVECTOR2& expected, const D3DXVECTOR2& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "x";
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "y";
}

inline void ExpectVec3Near(const D3DVECTOR& expected, const D3DVECTOR& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "x";
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "y";
  EXPECT_NEAR(expected.z, actual.z, tolerance) << "z";
}

inline void ExpectVec4Near(const D3DXVECTOR4& expected, const D3DXVECTOR4& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "x";
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "y";
  EXPECT_NEAR(expected.z, actual.z, tolerance) << "z";
  EXPECT_NEAR(expected.w, actual.w, tolerance) << "w";
}

// This comparison is sensitive to sign: q and -q fail although they are the same rotation. Where
// either may result, compare the matrices or the absolute dot product instead.
inline void ExpectQuatNear(const D3DXQUATERNION& expected, const D3DXQUATERNION& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "x";
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "y";
  EXPECT_NEAR(expected.z, actual.z, tolerance) << "z";
  EXPECT_NEAR(expected.w, actual.w, tolerance) << "w";
}

// The point v x M with the w divide.
inline D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 r;
  return *D3DXVec3TransformCoord(&r, &v, &m);
}
