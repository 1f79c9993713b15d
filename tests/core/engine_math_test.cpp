#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/engine_math.h"

namespace {

void ExpectMatrixNear(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "entry " << i << "," << j;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  SetIdentityMatrix(&m);
  return m;
}

TEST(ComposeWorldMatrix, TransformsPointsAsDocumented) {
  struct Case {
    D3DVECTOR position, rotation, scale, point, expected;
  } cases[] = {
      {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}},      // pure translation
      {{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, -1, 0}},    // third component: Z with sign inverted
      {{0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, -1}},    // first component turns about Y
      {{0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},     // second component turns about X
      {{10, 0, 0}, {0, 0, 0}, {2, 3, 4}, {1, 1, 1}, {12, 3, 4}},    // scale before translation
      {{5, 0, 0}, {0, 0, 90}, {2, 2, 2}, {1, 0, 0}, {5, -2, 0}},    // scale, rotate, then translate
  };
  for (const Case& c : cases) {
    D3DMATRIX world;
    ComposeWorldMatrix(&world, c.position, c.rotation, c.scale);
    D3DVECTOR out;
    TransformPoint(&out, c.point, &world);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
  }
  D3DMATRIX world, translation;
  ComposeWorldMatrix(&world, {1, 2, 3}, {0, 0, 0}, {1, 1, 1});
  MakeTranslationMatrix(&translation, {1, 2, 3});
  ExpectMatrixNear(world, translation, 0.0f);
}

// With more than one angle the rotations apply in one order: the second component about X, then
// the first about Y, then the third about Z with its sign inverted. Each point below lands
// elsewhere under any other order; the matrix is the product S x X x Y x Z x T taken left to right.
TEST(ComposeWorldMatrix, TurnsAboutXThenYThenZ) {
  struct Case {
    D3DVECTOR rotation, point, expected;
  } cases[] = {
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},   // X: +y to +z; Y: +z to +x
      {{0, 90, 90}, {0, 1, 0}, {0, 0, 1}},   // X: +y to +z; Z leaves it
      {{0, 90, 90}, {1, 0, 0}, {0, -1, 0}},  // X leaves it; Z(-90): +x to -y
      {{90, 0, 90}, {0, 0, 1}, {0, -1, 0}},  // Y: +z to +x; Z(-90): +x to -y
      {{90, 90, 90}, {0, 1, 0}, {0, -1, 0}},
      {{90, 90, 90}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    D3DMATRIX world;
    ComposeWorldMatrix(&world, {0, 0, 0}, c.rotation, {1, 1, 1});
    D3DVECTOR out;
    TransformPoint(&out, c.point, &world);
    const testing::Message what = testing::Message() << "rotation " << c.rotation.x << ", " << c.rotation.y << ", "
                                                     << c.rotation.z << " of " << c.point.x << ", " << c.point.y
                                                     << ", " << c.point.z;
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << what;
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << what;
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << what;
  }
  const D3DVECTOR position{5, -6, 7}, rotation{25, 40, 65}, scale{2, 3, 4};
  D3DMATRIX s, x, y, z, t, expected, world;
  MakeScalingMatrix(&s, scale);
  MakeRotationXMatrix(&x, rotation.y);
  MakeRotationYMatrix(&y, rotation.x);
  MakeRotationZMatrix(&z, -rotation.z);
  MakeTranslationMatrix(&t, position);
  MultiplyMatrix(&expected, s, x);
  MultiplyMatrix(&expected, expected, y);
  MultiplyMatrix(&expected, expected, z);
  MultiplyMatrix(&expected, expected, t);
  ComposeWorldMatrix(&world, position, rotation, scale);
  ExpectMatrixNear(world, expected, 1e-6f);
}

TEST(MultiplyMatrix, OutputMayAliasEitherInput) {
  D3DMATRIX a, b, expected;
  MakeRotationZMatrix(&a, 30);
  MakeTranslationMatrix(&b, {1, 2, 3});
  MultiplyMatrix(&expected, a, b);

  D3DMATRIX out = a;
  MultiplyMatrix(&out, out, b);
  ExpectMatrixNear(out, expected, 0.0f);

  out = b;
  MultiplyMatrix(&out, a, out);
  ExpectMatrixNear(out, expected, 0.0f);

  // Row-vector convention: translation sits in the last row of the product.
  EXPECT_FLOAT_EQ(expected.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(expected.m[3][2], 3.0f);
}

TEST(InvertMatrix, WellConditionedMatrixTimesInverseIsIdentity) {
  std::mt19937 generator(1234);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int trial = 0; trial < 50; ++trial) {
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m.m[i][j] = value(generator) + (i == j ? 4.0f : 0.0f);
    D3DMATRIX inverse, product;
    InvertMatrix(&inverse, &m);
    MultiplyMatrix(&product, m, inverse);
    ExpectMatrixNear(product, Identity(), 1e-5f);
  }
}

TEST(InvertMatrix, NeedsPivotingAndKeepsAliasedInput) {
  // A zero on the diagonal forces row swaps.
  D3DMATRIX m;
  MatrixFromValues(&m, 0, 1, 0, 0,  1, 0, 0, 0,  0, 0, 0, 2,  0, 0, 3, 0);
  D3DMATRIX inverse, product;
  InvertMatrix(&inverse, &m);
  MultiplyMatrix(&product, m, inverse);
  ExpectMatrixNear(product, Identity(), 1e-6f);

  InvertMatrix(&m, &m);
  ExpectMatrixNear(m, inverse, 0.0f);
}

TEST(InvertMatrix, SingularMatricesGiveFiniteValuesWithoutError) {
  D3DMATRIX cases[3];
  MatrixFromValues(&cases[0], 1, 2, 3, 4,  0, 0, 0, 0,  5, 6, 7, 8,  1, 0, 0, 1);  // a zero row
  MatrixFromValues(&cases[1], 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0);  // all zero
  MatrixFromValues(&cases[2], 1, 2, 3, 4,  2, 4, 6, 8,  0, 1, 0, 0,  0, 0, 1, 0);  // dependent rows
  for (const D3DMATRIX& m : cases) {
    D3DMATRIX inverse;
    InvertMatrix(&inverse, &m);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(inverse.m[i][j])) << i << "," << j;
  }
  // The all-zero matrix by the pivot rule: every weight is 0, so the later row wins each tie and row
  // 3 is the pivot of every column; every diagonal entry becomes 1e-20. Solving the unit columns
  // through those swaps puts 1e20 at (1, 0), (2, 1), (3, 2) and (0, 3) and 0 everywhere else.
  D3DMATRIX inverse;
  InvertMatrix(&inverse, &cases[1]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const bool big = i == (j + 1) % 4;
      EXPECT_FLOAT_EQ(inverse.m[i][j], big ? 1e20f : 0.0f) << i << "," << j;
    }
}

TEST(SplineInterpolate, IsCatmullRomThroughTheMiddleKeys) {
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f})
    EXPECT_NEAR(SplineInterpolate(0, 1, 2, 3, t), 1 + t, 1e-6f) << t;
  EXPECT_FLOAT_EQ(SplineInterpolate(7, -2, 5, 9, 0), -2);
  EXPECT_FLOAT_EQ(SplineInterpolate(7, -2, 5, 9, 1), 5);
  // Repeated end keys (a hold) stay flat.
  EXPECT_FLOAT_EQ(SplineInterpolate(4, 4, 4, 4, 0.37f), 4);
  // Tangent at b is the averaged neighbouring difference: (c - a) / 2.
  float h = 1e-3f;
  EXPECT_NEAR((SplineInterpolate(0, 0, 2, 0, h) - SplineInterpolate(0, 0, 2, 0, 0)) / h, 1.0f, 1e-2f);
}

TEST(MatrixHelpers, ShadowBlendRotation) {
  D3DMATRIX shadow;
  MakeShadowMatrix(&shadow, 1, 2, 4);
  D3DVECTOR p;
  TransformPoint(&p, {0, 2, 0}, &shadow);  // flattened onto y = 0 along (1, 2, 4)
  EXPECT_FLOAT_EQ(p.x, -1);
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, -4);
  MakeShadowMatrix(&shadow, 1, 0, 1);
  EXPECT_FALSE(std::isfinite(shadow.m[1][0]));

  D3DMATRIX a, b, out;
  MakeTranslationMatrix(&a, {0, 0, 0});
  MakeTranslationMatrix(&b, {2, 4, 6});
  BlendMatrices(&out, &a, &b, 0);
  ExpectMatrixNear(out, a, 0);
  BlendMatrices(&out, &a, &b, 1);
  ExpectMatrixNear(out, b, 0);
  BlendMatrices(&out, &a, &b, 0.5f);
  EXPECT_FLOAT_EQ(out.m[3][1], 2);

  D3DMATRIX rx, ry;
  MakeRotationXMatrix(&rx, 90);
  TransformPoint(&p, {0, 1, 0}, &rx);
  EXPECT_NEAR(p.z, 1, 1e-6f);
  MakeRotationYMatrix(&ry, 90);
  TransformPoint(&p, {1, 0, 0}, &ry);
  EXPECT_NEAR(p.z, -1, 1e-6f);
  MakeRotationXMatrix(&rx, 0);
  ExpectMatrixNear(rx, Identity(), 0);

  D3DVECTOR c;
  CrossProduct(&c, {1, 0, 0}, {0, 1, 0});
  EXPECT_FLOAT_EQ(c.z, 1);
  EXPECT_FLOAT_EQ(DotProduct({1, 2, 3}, {4, 5, 6}), 32);
}

}  // namespace
