/*
 * Builds, combines, inverts and applies 4x4 float matrices, with a few vector helpers, a spline
 * and a memory query beside them. Routines that return a matrix or vector pointer write through
 * the caller's out and hand that pointer back, so calls can be nested. ComposeWorldMatrix chains
 * the single-transform builders through MultiplyMatrix; those builders start from
 * SetIdentityMatrix and overwrite just the cells they need. InvertMatrix factors a local copy into
 * two triangles and has BackSubstitute solve for one column of the inverse at a time.
 */
#include "core/engine_math.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/win/cpu_id.h"

namespace {
// The float constant the rotation routines have always used; results depend on its rounding.
constexpr float kTwoPi = 6.2831855f;
}  // namespace

D3DMATRIX* CopyMatrix(D3DMATRIX* out, const D3DMATRIX* in) {
  std::memmove(out, in, sizeof(D3DMATRIX));
  return out;
}

D3DMATRIX* SetIdentityMatrix(D3DMATRIX* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
  return out;
}

// Both operands arrive by value, so ComposeWorldMatrix can pass *out as input while the loop
// overwrites out; with references, later cells would read replaced ones.
D3DMATRIX* MultiplyMatrix(D3DMATRIX* out, D3DMATRIX a, D3DMATRIX b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      out->m[i][j] = sum;
    }
  return out;
}

D3DMATRIX* MakeTranslationMatrix(D3DMATRIX* out, D3DVECTOR v) {
  SetIdentityMatrix(out);
  out->m[3][0] = v.x;
  out->m[3][1] = v.y;
  out->m[3][2] = v.z;
  return out;
}

D3DMATRIX* MakeScalingMatrix(D3DMATRIX* out, D3DVECTOR v) {
  SetIdentityMatrix(out);
  out->m[0][0] = v.x;
  out->m[1][1] = v.y;
  out->m[2][2] = v.z;
  return out;
}

// X and Z take the radians as 2 pi / (360 / degrees), Y as degrees / 360 x 2 pi; the two forms
// round differently in float, and animations were authored against exactly these values.
D3DMATRIX* MakeRotationXMatrix(D3DMATRIX* out, float degrees) {
  // Zero degrees works through float infinity: 360 / 0 is infinite and 2 pi over that is 0, giving
  // the identity. For 90 degrees the inner quotient is 4 and r about 1.5708.
  float r = kTwoPi / (360.0f / degrees);
  float c = std::cos(r), s = std::sin(r);
  SetIdentityMatrix(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

D3DMATRIX* MakeRotationYMatrix(D3DMATRIX* out, float degrees) {
  float r = degrees / 360.0f * kTwoPi;
  float c = std::cos(r), s = std::sin(r);
  SetIdentityMatrix(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

D3DMATRIX* MakeRotationZMatrix(D3DMATRIX* out, float degrees) {
  float r = kTwoPi / (360.0f / degrees);
  float c = std::cos(r), s = std::sin(r);
  SetIdentityMatrix(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

// With row vectors the leftmost factor acts first: a point is scaled, turned about X, Y and Z,
// then moved, so position is neither scaled nor rotated. Note the crossing: rotation.y drives the
// X turn and rotation.x the Y turn.
D3DMATRIX* ComposeWorldMatrix(D3DMATRIX* out, D3DVECTOR position, D3DVECTOR rotation, D3DVECTOR scale) {
  D3DMATRIX s, rx, ry, rz, t;
  MakeScalingMatrix(&s, scale);
  MakeRotationXMatrix(&rx, rotation.y);
  MakeRotationYMatrix(&ry, rotation.x);
  MakeRotationZMatrix(&rz, -rotation.z);
  MakeTranslationMatrix(&t, position);
  MultiplyMatrix(out, s, rx);
  MultiplyMatrix(out, *out, ry);
  MultiplyMatrix(out, *out, rz);
  MultiplyMatrix(out, *out, t);
  return out;
}

D3DMATRIX* MakeShadowMatrix(D3DMATRIX* out, float x, float y, float z) {
  SetIdentityMatrix(out);
  // Slides each point along (x, y, z) until its height is 0, so y must not be zero. With direction
  // (1, 2, 0) this cell is -0.5, and the point (0, 4, 0) lands at (-2, 0, 0).
  out->m[1][0] = -x / y;
  out->m[1][1] = 0.0f;
  out->m[1][2] = -z / y;
  return out;
}

// Cells blend independently, so out may be a or b. Rotations do not stay rotations on the way:
// halfway between 0 and 180 degrees about Z the upper left 2x2 block is almost zero.
D3DMATRIX* BlendMatrices(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b, float t) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = a->m[i][j] + (b->m[i][j] - a->m[i][j]) * t;
  return out;
}

D3DVECTOR* TransformPoint(D3DVECTOR* out, D3DVECTOR v, const D3DMATRIX* m) {
  D3DVECTOR r;
  r.x = v.x * m->m[0][0] + v.y * m->m[1][0] + v.z * m->m[2][0] + m->m[3][0];
  r.y = v.x * m->m[0][1] + v.y * m->m[1][1] + v.z * m->m[2][1] + m->m[3][1];
  r.z = v.x * m->m[0][2] + v.y * m->m[1][2] + v.z * m->m[2][2] + m->m[3][2];
  *out = r;
  return out;
}

namespace {

// Solves LU x = b in place, with the row permutation recorded by the decomposition.
void BackSubstitute(const float a[4][4], const int pivot[4], float b[4]) {
  int first = -1;  // first non-zero entry of b; the rows above it contribute nothing
  for (int i = 0; i < 4; ++i) {
    // Replays the row swaps in the order they were made, parking the displaced b[i] in slot p for
    // a later step. With pivot[0] = 2 and b = (1, 0, 0, 0), the 1 moves to b[2].
    int p = pivot[i];
    float sum = b[p];
    b[p] = b[i];
    if (first >= 0) {
      // No division here, because the lower triangle has an implied diagonal of 1.
      for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  // Runs upwards since row i needs the solved values of the rows below it.
  for (int i = 3; i >= 0; --i) {
    float sum = b[i];
    for (int j = i + 1; j < 4; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

}  // namespace

void InvertMatrix(D3DMATRIX* out, const D3DMATRIX* m) {
  float a[4][4];
  std::memcpy(a, m->m, sizeof a);
  float scale[4];
  int pivot[4];

  for (int i = 0; i < 4; ++i) {
    float largest = 0.0f;
    for (int j = 0; j < 4; ++j) largest = std::fmax(largest, std::fabs(a[i][j]));
    // Weighs pivots relative to their own row: in a row whose largest entry is 2000, a 1000 counts
    // as 0.5 and loses to a 1 in a row whose largest entry is 1.
    scale[i] = 1.0f / largest;  // a zero row gives infinity
  }

  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    // The search starts at row j so that a pivot is always chosen, and an infinite scale times a
    // zero entry (a zero row) counts as 0 instead of poisoning the comparison with NaN.
    float best = 0.0f;
    int best_row = j;
    for (int i = j; i < 4; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      float weight = scale[i] * std::fabs(sum);
      if (!std::isfinite(weight)) weight = 0.0f;
      if (weight >= best) {  // a later row wins a tie
        best = weight;
        best_row = i;
      }
    }
    if (best_row != j) {
      for (int k = 0; k < 4; ++k) std::swap(a[best_row][k], a[j][k]);
      // A one-way copy is enough: row j is finished and its scale is not read again.
      scale[best_row] = scale[j];
    }
    pivot[j] = best_row;
    // Keeps the reciprocal below finite, as 1e20 still fits in a float.
    if (a[j][j] == 0.0f) a[j][j] = 1e-20f;
    if (j < 3) {
      float inverse = 1.0f / a[j][j];
      for (int i = j + 1; i < 4; ++i) a[i][j] *= inverse;
    }
  }

  D3DMATRIX result;
  // Solving against the unit vector for a column yields that column of the inverse. Collecting
  // them in a local lets out be the same matrix as m.
  for (int column = 0; column < 4; ++column) {
    float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    b[column] = 1.0f;
    BackSubstitute(a, pivot, b);
    for (int row = 0; row < 4; ++row) result.m[row][column] = b[row];
  }
  *out = result;
}

D3DMATRIX* MatrixFromRows(D3DMATRIX* out, const float values[16]) {
  std::memcpy(out->m, values, sizeof(float) * 16);
  return out;
}

D3DMATRIX* MatrixFromValues(D3DMATRIX* out, float m00, float m01, float m02, float m03, float m10, float m11,
                            float m12, float m13, float m20, float m21, float m22, float m23, float m30,
                            float m31, float m32, float m33) {
  const float values[16] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
  return MatrixFromRows(out, values);
}

D3DVECTOR* CrossProduct(D3DVECTOR* out, D3DVECTOR u, D3DVECTOR v) {
  *out = D3DVECTOR{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  return out;
}

float DotProduct(D3DVECTOR u, D3DVECTOR v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

size_t GetAvailableMemory() {
  MEMORYSTATUS status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys;
}

// Cubic Hermite form: the slope is (c - a) / 2 at b and (d - b) / 2 at c, so adjoining segments
// meet smoothly. For keys 0, 0, 1, 0 at t = 0.5 the result is 0.0625 + 0.5 = 0.5625. Values may
// overshoot the keys.
float SplineInterpolate(float a, float b, float c, float d, float t) {
  float f = t * t;
  float g = f * t;
  return (g - 2.0f * f + t) * ((b - a) + (c - b)) * 0.5f + (2.0f * g - 3.0f * f + 1.0f) * b +
         ((c - b) + (d - c)) * 0.5f * (g - f) + (3.0f * f - 2.0f * g) * c;
}
