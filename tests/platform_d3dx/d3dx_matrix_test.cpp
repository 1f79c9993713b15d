// Matrix builders, products, inverses and projections against hand-computed values.
#include <cmath>

#include "tests/platform_d3dx/d3dx_test_util.h"

namespace {

// Single-precision pi, so quarter turns built from it leave tiny residues where the tables have
// exact zeros; results are therefore compared with the Near helpers.
const float kPi = 3.14159265358979f;

// The D3DX builders return the pointer they were given, so dereferencing it copies the matrix into
// the return value before the local goes away. The wrappers below rely on the same thing, which
// lets matrices be built inside table initialisers.
D3DXMATRIX Translation(float x, float y, float z) { D3DXMATRIX m; return *D3DXMatrixTranslation(&m, x, y, z); }
D3DXMATRIX Scaling(float x, float y, float z) { D3DXMATRIX m; return *D3DXMatrixScaling(&m, x, y, z); }
D3DXMATRIX RotationX(float a) { D3DXMATRIX m; return *D3DXMatrixRotationX(&m, a); }
D3DXMATRIX RotationY(float a) { D3DXMATRIX m; return *D3DXMatrixRotationY(&m, a); }
D3DXMATRIX RotationZ(float a) { D3DXMATRIX m; return *D3DXMatrixRotationZ(&m, a); }

// Element (row, column), counted from 0, holds 4 * row + column + 1, so a swapped index shows up
// as a wrong number. The matrix has no inverse, which the singular test relies on.
const D3DXMATRIX kCounting(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
const D3DXMATRIX kMixer(1, 0, 2, 0, 0, 1, 0, 2, 1, 1, 0, 0, 0, 0, 1, 1);

// Vectors are rows here, so in a * b the left matrix acts first and a translation sits in row 4.
// For example, the first element of counting x mixer is 1*1 + 2*0 + 3*1 + 4*0 = 4, and translating
// by (1, 2, 3) before scaling by (2, 3, 4) gives the offset (2, 6, 12).
TEST(D3dxMatrix, ProductsMatchHandComputedTables) {
  struct Case { const char* name; D3DXMATRIX a, b, expected; };
  const Case cases[] = {
    {"counting x mixer", kCounting, kMixer,
     D3DXMATRIX(4, 5, 6, 8, 12, 13, 18, 20, 20, 21, 30, 32, 28, 29, 42, 44)},
    {"mixer x counting (not commutative)", kMixer, kCounting,
     D3DXMATRIX(19, 22, 25, 28, 31, 34, 37, 40, 6, 8, 10, 12, 22, 24, 26, 28)},
    {"translate then scale scales the translation", Translation(1, 2, 3), Scaling(2, 3, 4),
     D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1)},
    {"scale then translate keeps the translation", Scaling(2, 3, 4), Translation(1, 2, 3),
     D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1)},
    {"rotate z 90 then translate", RotationZ(kPi / 2), Translation(5, 0, 0),
     D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1)},
    {"identity is neutral", Identity(), kCounting, kCounting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX out;
    EXPECT_EQ(&out, D3DXMatrixMultiply(&out, &c.a, &c.b));
    ExpectMatrixNear(c.expected, out);
    ExpectMatrixNear(c.expected, c.a * c.b);

    // The result may overwrite either operand.
    D3DXMATRIX left = c.a, right = c.b;
    // A multiply that stored elements while still reading its inputs would fail here. Each call
    // destroys its own copy, so the other operand is taken from the untouched case.
    D3DXMatrixMultiply(&left, &left, &c.b);
    D3DXMatrixMultiply(&right, &c.a, &right);
    ExpectMatrixNear(c.expected, left);
    ExpectMatrixNear(c.expected, right);

    D3DXMATRIX transposed, expectedTransposed;
    // Expected is the transpose of the whole product, not the product of transposed operands: for
    // counting x mixer the first row becomes 4, 12, 20, 28.
    D3DXMatrixMultiplyTranspose(&transposed, &c.a, &c.b);
    ExpectMatrixNear(*D3DXMatrixTranspose(&expectedTransposed, &c.expected), transposed);
  }
}

// Each case sends one point through a matrix and names where it must land, which pins the sign of
// every sine term. The 30 degree case takes (2, 0, 0) to (2 cos 30, 2 sin 30) = (sqrt 3, 1).
TEST(D3dxMatrix, RotationsTurnTheAxesTheLeftHandedWay) {
  struct Case { const char* name; D3DXMATRIX m; D3DXVECTOR3 in, out; };
  const D3DXVECTOR3 diagonal(1, 1, 1), zTwice(0, 0, 2);
  D3DXMATRIX aboutDiagonal, aboutZTwice;
  // A third of a turn about (1, 1, 1) cycles the axes x to y to z, so the results are whole
  // numbers. Neither this axis nor (0, 0, 2) has unit length, so the builder has to normalise what
  // it is given.
  D3DXMatrixRotationAxis(&aboutDiagonal, &diagonal, 2 * kPi / 3);
  D3DXMatrixRotationAxis(&aboutZTwice, &zTwice, kPi / 2);
  const Case cases[] = {
    {"x: y to z", RotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
    {"x: z to -y", RotationX(kPi / 2), {0, 0, 1}, {0, -1, 0}},
    {"y: z to x", RotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
    {"y: x to -z", RotationY(kPi / 2), {1, 0, 0}, {0, 0, -1}},
    {"z: x to y", RotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
    {"z: y to -x", RotationZ(kPi / 2), {0, 1, 0}, {-1, 0, 0}},
    {"z by 30 degrees", RotationZ(kPi / 6), {2, 0, 0}, {std::sqrt(3.0f), 1, 0}},
    {"axis (1,1,1) 120: x to y", aboutDiagonal, {1, 0, 0}, {0, 1, 0}},
    {"axis (1,1,1) 120: y to z", aboutDiagonal, {0, 1, 0}, {0, 0, 1}},
    {"unnormalised axis z", aboutZTwice, {1, 0, 0}, {0, 1, 0}},
    {"translation moves points", Translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
    {"scaling", Scaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVec3Near(c.out, TransformPoint(c.in, c.m));
  }
  // The axis form with a unit axis is the same matrix as the dedicated builders.
  const D3DXVECTOR3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // At 0.7 radians sine and cosine are about 0.64 and 0.76, both non-zero and different, so mixing
  // them up cannot go unnoticed as it might at a quarter turn.
  const D3DXMATRIX dedicated[3] = {RotationX(0.7f), RotationY(0.7f), RotationZ(0.7f)};
  for (int i = 0; i < 3; ++i) {
    D3DXMATRIX m;
    ExpectMatrixNear(dedicated[i], *D3DXMatrixRotationAxis(&m, &axes[i], 0.7f));
  }
}

TEST(D3dxMatrix, YawPitchRollIsRollThenPitchThenYaw) {
  struct Case { float yaw, pitch, roll; };
  // The first three cases turn about a single axis and check that each argument reaches the right
  // one; the last two combine all three, where the order of the turns matters.
  const Case cases[] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.5f}, {0.3f, -1.1f, 2.0f}, {-2.5f, 0.7f, -0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    // The leftmost factor acts first on a row vector, so the product reads roll, pitch, yaw, the
    // reverse of the argument order.
    ExpectMatrixNear(RotationZ(c.roll) * RotationX(c.pitch) * RotationY(c.yaw), m);
  }
}

// The determinants follow from the construction: scaling by 2, 4 and 0.5 gives 4, and a uniform
// scale of 2 gives 2 * 2 * 2 = 8 because rotations and translations contribute a factor of 1. The
// projective case has a last column other than (0, 0, 0, 1), so a shortcut for affine matrices
// would fail it.
TEST(D3dxMatrix, InverseTimesMatrixIsIdentityWithTheDeterminant) {
  struct Case { const char* name; D3DXMATRIX m; float determinant; };
  const Case cases[] = {
    {"identity", Identity(), 1},
    {"translation", Translation(3, -4, 5), 1},
    {"scaling", Scaling(2, 4, 0.5f), 4},
    {"scale and offset", D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1), 24},
    {"2x2 block", D3DXMATRIX(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -2},
    {"rotation scale translation", Scaling(2, 2, 2) * RotationY(0.8f) * RotationX(-0.3f) * Translation(7, 8, 9), 8},
    {"projective", D3DXMATRIX(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2), 17},  // by cofactors of row 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX inverse;
    // No case expects -123, so a call that never writes the determinant is caught.
    float determinant = -123;
    ASSERT_EQ(&inverse, D3DXMatrixInverse(&inverse, &determinant, &c.m));
    EXPECT_NEAR(c.determinant, determinant, 1e-4f);
    EXPECT_NEAR(D3DXMatrixDeterminant(&c.m), determinant, 1e-5f);
    ExpectMatrixNear(Identity(), c.m * inverse);
    ExpectMatrixNear(Identity(), inverse * c.m);

    D3DXMATRIX inPlace = c.m;
    // This covers two things at once: the determinant pointer may be null, and the source may also
    // be the destination.
    D3DXMatrixInverse(&inPlace, nullptr, &inPlace);
    ExpectMatrixNear(inverse, inPlace);
  }
  // The 2x2 block by hand: [[1, 2], [3, 4]]^-1 = [[-2, 1], [1.5, -0.5]].
  D3DXMATRIX inverse;
  // Index 4 is the "2x2 block" entry, so this must follow if cases are inserted before it or
  // reordered.
  D3DXMatrixInverse(&inverse, nullptr, &cases[4].m);
  ExpectMatrixNear(D3DXMATRIX(-2, 1, 0, 0, 1.5f, -0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), inverse);
}

// Callers can tell failure by the null return. The determinant is still written, as 0, while the
// output keeps what it held. In the counting matrix row 1 - 2 * row 2 + row 3 is zero, which makes
// its rows dependent.
TEST(D3dxMatrix, SingularInverseIsNullAndLeavesTheOutputAlone) {
  const D3DXMATRIX singular[] = {
    D3DXMATRIX(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1),  // two equal rows
    D3DXMATRIX(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),  // a zero row
    Scaling(1, 0, 1),
    kCounting,  // rows in arithmetic progression
  };
  for (const D3DXMATRIX& m : singular) {
    // The output starts with a recognisable value and the determinant with -1, so both an unwanted
    // write to the matrix and a missing write to the determinant show up.
    D3DXMATRIX out = kMixer;
    float determinant = -1;
    EXPECT_EQ(nullptr, D3DXMatrixInverse(&out, &determinant, &m));
    EXPECT_EQ(0.0f, determinant);
    EXPECT_TRUE(out == kMixer);
  }
}

TEST(D3dxMatrix, IdentityTransposeAndOperators) {
  const D3DXMATRIX identity = Identity();
  EXPECT_TRUE(D3DXMatrixIsIdentity(&identity));
  // The identity test is exact: even an offset of 1e-7 must make it false, although the Near
  // comparisons might accept it.
  D3DXMATRIX t = Translation(0, 0, 1e-7f);
  EXPECT_FALSE(D3DXMatrixIsIdentity(&t));

  D3DXMATRIX transposed;
  D3DXMatrixTranspose(&transposed, &kCounting);
  ExpectMatrixNear(D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16), transposed);
  D3DXMATRIX inPlace = kCounting;
  ExpectMatrixNear(transposed, *D3DXMatrixTranspose(&inPlace, &inPlace));

  // The call operator counts rows and columns from 0, giving 4 * 1 + 2 + 1 = 7, whereas the named
  // members count from 1, so _42 is (3, 1).
  EXPECT_EQ(7.0f, kCounting(1, 2));
  EXPECT_EQ(kCounting._42, kCounting(3, 1));
  ExpectMatrixNear(kCounting * 2.0f, kCounting + kCounting);
  ExpectMatrixNear(2.0f * kCounting, kCounting + kCounting);
  ExpectMatrixNear(kCounting / 2.0f, kCounting * 0.5f);
  ExpectMatrixNear(-kCounting, kCounting - kCounting * 2.0f);
  D3DXMATRIX product = kCounting;
  product *= kMixer;
  ExpectMatrixNear(kCounting * kMixer, product);
  // The conversion to a float pointer exposes the elements row by row, so index 11 is row 2,
  // column 3, counted from 0.
  const float* elements = kCounting;
  EXPECT_EQ(12.0f, elements[11]);
}

// The camera axes form the columns of the view matrix. In the "hint" case z is (1, 0, 0) and up x
// z is (0, 3, -5), which divided by sqrt 34 gives x = (0, 0.514, -0.857); y is then rebuilt at
// right angles to both, so up needs neither unit length nor a right angle to the view direction.
TEST(D3dxMatrix, LookAtFollowsTheAxisFormulas) {
  struct Case { const char* name; D3DXVECTOR3 eye, at, up; bool rightHanded; D3DXMATRIX expected; };
  const Case cases[] = {
    // z axis = at - eye; x = up x z; y = z x x; row 4 = -(x.eye, y.eye, z.eye).
    {"LH back along -z", {0, 0, -5}, {0, 0, 0}, {0, 1, 0}, false,
     D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1)},
    {"LH looking along +x", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false,
     D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)},
    {"LH up is only a hint", {0, 0, 0}, {1, 0, 0}, {0, 5, 3}, false,
     D3DXMATRIX(0, 0, 1, 0, 0.514496f, 0.857493f, 0, 0, -0.857493f, 0.514496f, 0, 0, 0, 0, 0, 1)},
    // RH: z axis = eye - at.
    {"RH from +z", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, true,
     D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX m;
    if (c.rightHanded) D3DXMatrixLookAtRH(&m, &c.eye, &c.at, &c.up);
    else D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up);
    ExpectMatrixNear(c.expected, m);
  }

  // A general camera: the eye goes to the origin, the target onto +z at its distance, the up
  // vector stays in the upper half of the view, and the rotation part is orthonormal.
  const D3DXVECTOR3 eye(3, 4, 5), at(-1, 0, 2), up(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  ExpectVec3Near({0, 0, 0}, TransformPoint(eye, view));
  D3DXVECTOR3 toTarget = at - eye;
  // The offset to the target is (-4, -4, -3), so the target must appear at depth sqrt 41, about
  // 6.4; a view matrix preserves distances.
  ExpectVec3Near({0, 0, D3DXVec3Length(&toTarget)}, TransformPoint(at, view));
  D3DXVECTOR3 upInView;
  // Up is a direction, so it goes through the form that ignores the translation row.
  D3DXVec3TransformNormal(&upInView, &up, &view);
  EXPECT_GT(upInView.y, 0.0f);
  // The x axis comes from a cross product with up, so up has no sideways part in the view.
  EXPECT_NEAR(0.0f, upInView.x, kTolerance);
  D3DXMATRIX rotation = view, rotationT;
  // With the offset cleared, the product with its own transpose is the identity exactly when the
  // rows are orthonormal.
  rotation._41 = rotation._42 = rotation._43 = 0;
  D3DXMatrixTranspose(&rotationT, &rotation);
  ExpectMatrixNear(Identity(), rotation * rotationT);
}

TEST(D3dxMatrix, ProjectionsMatchTheirFormulas) {
  struct Case { const char* name; D3DXMATRIX actual, expected; };
  // One slot per case, indexed by hand in the table; a new case needs a larger array and an index
  // of its own.
  D3DXMATRIX m[9];
  // This is cot(fov / 2) for the 45 degree case, about 2.414; the 4:3 aspect then gives an x scale
  // of 0.75 times that.
  const float yscale = 1 / std::tan(kPi / 8);
  const Case cases[] = {
    // xscale = yscale / aspect, yscale = cot(fov / 2), zf / (zf - zn), 1; -zn zf / (zf - zn).
    {"FovLH 90 degrees 2:1", *D3DXMatrixPerspectiveFovLH(&m[0], kPi / 2, 2, 1, 11),
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0)},
    {"FovLH as the shell sets it", *D3DXMatrixPerspectiveFovLH(&m[1], kPi / 4, 4.0f / 3, 0.1f, 65000),
     D3DXMATRIX(yscale * 0.75f, 0, 0, 0, 0, yscale, 0, 0, 0, 0, 65000 / 64999.9f, 1, 0, 0, -6500 / 64999.9f, 0)},
    {"FovRH", *D3DXMatrixPerspectiveFovRH(&m[2], kPi / 2, 2, 1, 11),
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.1f, -1, 0, 0, -1.1f, 0)},
    // 2 zn / w, 2 zn / h.
    {"PerspectiveLH", *D3DXMatrixPerspectiveLH(&m[3], 2, 1, 1, 3),
     D3DXMATRIX(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0)},
    {"PerspectiveLH of the light view", *D3DXMatrixPerspectiveLH(&m[4], 1, 1, 1, 1000),
     D3DXMATRIX(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1000 / 999.0f, 1, 0, 0, -1000 / 999.0f, 0)},
    {"PerspectiveOffCenterLH", *D3DXMatrixPerspectiveOffCenterLH(&m[5], -1, 3, -2, 2, 1, 3),
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, -0.5f, 0, 1.5f, 1, 0, 0, -1.5f, 0)},
    // 2 / w, 2 / h, 1 / (zf - zn); zn / (zn - zf).
    {"OrthoLH", *D3DXMatrixOrthoLH(&m[6], 4, 2, 1, 5),
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1)},
    {"OrthoOffCenterLH screen pixels", *D3DXMatrixOrthoOffCenterLH(&m[7], 0, 640, 480, 0, 0, 1),
     D3DXMATRIX(2 / 640.0f, 0, 0, 0, 0, -2 / 480.0f, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1)},
    {"OrthoRH", *D3DXMatrixOrthoRH(&m[8], 4, 2, 1, 5),
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.25f, 0, 0, 0, -0.25f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMatrixNear(c.expected, c.actual);
  }
}

// Checks the same kinds of projection by where points land after the divide by w. For the right
// edge at depth 5, x = 10 * 0.5 = 5 and z = 5 * 1.1 - 1.1 = 4.4; dividing by w = 5 gives 1 and
// 0.88. Depth runs from 0 at the near plane to 1 at the far plane, and screen y points down.
TEST(D3dxMatrix, ProjectionsMapTheFrustumOntoClipSpace) {
  struct Case { const char* name; D3DXMATRIX projection; D3DXVECTOR3 point, ndc; };
  D3DXMATRIX fov, perspective, ortho, offCenter, offCenterPerspective;
  D3DXMatrixPerspectiveFovLH(&fov, kPi / 2, 2, 1, 11);
  D3DXMatrixPerspectiveLH(&perspective, 2, 1, 1, 3);
  D3DXMatrixOrthoLH(&ortho, 4, 2, 1, 5);
  D3DXMatrixOrthoOffCenterLH(&offCenter, 0, 640, 480, 0, 0, 1);
  D3DXMatrixPerspectiveOffCenterLH(&offCenterPerspective, -1, 3, -2, 2, 1, 3);
  const Case cases[] = {
    {"fov near centre", fov, {0, 0, 1}, {0, 0, 0}},
    {"fov far centre", fov, {0, 0, 11}, {0, 0, 1}},
    {"fov right edge at depth 5", fov, {10, 0, 5}, {1, 0, 0.88f}},
    {"fov top edge at depth 4", fov, {0, 4, 4}, {0, 1, 0.825f}},
    {"perspective near corner", perspective, {1, 0.5f, 1}, {1, 1, 0}},
    {"perspective far corner", perspective, {-3, -1.5f, 3}, {-1, -1, 1}},
    {"ortho corner", ortho, {2, -1, 5}, {1, -1, 1}},
    {"ortho near", ortho, {0, 0, 1}, {0, 0, 0}},
    {"screen top-left", offCenter, {0, 0, 0}, {-1, 1, 0}},
    {"screen bottom-right", offCenter, {640, 480, 1}, {1, -1, 1}},
    {"off-centre perspective left edge", offCenterPerspective, {-1, 0, 1}, {-1, 0, 0}},
    {"off-centre perspective right top far", offCenterPerspective, {9, 6, 3}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVec3Near(c.ndc, TransformPoint(c.point, c.projection));
  }
}

TEST(D3dxMatrix, ShadowAndReflectMapPointsOntoAndAcrossThePlane) {
  struct Case { const char* name; D3DXMATRIX m; D3DXVECTOR3 in, out; };
  // The scaled ground and the raised plane have normals of length 3 and 2, so the results are
  // right only if the plane is normalised first. The raised one is 2y - 2 = 0, that is y = 1.
  const D3DXPLANE ground(0, 1, 0, 0), groundScaled(0, 3, 0, 0), raised(0, 2, 0, -2);
  const D3DXPLANE wall(1, 0, 0, -4);
  // The w component selects the kind of light: 0 is a direction, 1 a position. The slanted sun
  // slides (1, 2, 3) along (1, 1, 0) down to (-1, 0, 3), while the ray from the lamp at height 10
  // through (1, 5, 0) meets the ground at (2, 0, 0).
  const D3DXVECTOR4 sun(0, 1, 0, 0), slantedSun(1, 1, 0, 0), lamp(0, 10, 0, 1);
  D3DXMATRIX m[6];
  const Case cases[] = {
    {"sun straight down", *D3DXMatrixShadow(&m[0], &sun, &ground), {1, 5, 2}, {1, 0, 2}},
    {"slanted sun", *D3DXMatrixShadow(&m[1], &slantedSun, &groundScaled), {1, 2, 3}, {-1, 0, 3}},
    {"lamp above", *D3DXMatrixShadow(&m[2], &lamp, &ground), {1, 5, 0}, {2, 0, 0}},
    {"mirror in the ground", *D3DXMatrixReflect(&m[3], &ground), {1, 2, 3}, {1, -2, 3}},
    {"mirror in y = 1", *D3DXMatrixReflect(&m[4], &raised), {1, 3, 0}, {1, -1, 0}},
    {"mirror in x = 4", *D3DXMatrixReflect(&m[5], &wall), {1, 2, 3}, {7, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVec3Near(c.out, TransformPoint(c.in, c.m));
  }
}

TEST(D3dxMatrix, AffineTransformationScalesRotatesAboutTheCentreAndMoves) {
  // A quaternion stores half the angle, so the sine and cosine of 45 degrees describe a 90 degree
  // turn about z.
  D3DXQUATERNION quarterZ(0, 0, std::sin(kPi / 4), std::cos(kPi / 4));
  const D3DXVECTOR3 centre(1, 0, 0), move(0, 0, 5);
  D3DXMATRIX m;
  D3DXMatrixAffineTransformation(&m, 2, &centre, &quarterZ, &move);
  // (1, 0, 0) scaled to (2, 0, 0), turned about (1, 0, 0) to (1, 1, 0), moved to (1, 1, 5).
  ExpectVec3Near({1, 1, 5}, TransformPoint({1, 0, 0}, m));
  // Scaling is about the origin, not the rotation centre: (0.5, 0, 0) doubles to (1, 0, 0), which
  // is the centre, so the turn leaves it there and just the move changes it.
  ExpectVec3Near({1, 0, 5}, TransformPoint({0.5f, 0, 0}, m));  // the centre itself stays
  // A null centre, rotation or translation leaves that step out, so the result is the plain
  // scaling matrix.
  D3DXMatrixAffineTransformation(&m, 3, nullptr, nullptr, nullptr);
  ExpectMatrixNear(Scaling(3, 3, 3), m);
}

}  // namespace
