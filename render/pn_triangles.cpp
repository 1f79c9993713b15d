/*
 * Turns a triangle with corner normals into a grid of small triangles on a curved cubic surface
 * and draws it. The blend weights and point indices depend only on the level, so they are computed
 * once into global tables, and evaluating a patch gives no points until those are built.
 * Evaluation derives ten control points from the corners and sums them with the stored weights;
 * the index table then expands the points into a plain vertex list for the device. No lock guards
 * the tables, so building or freeing them must not overlap with their use.
 */
#include "render/pn_triangles.h"

#include <cmath>
#include <cstdlib>

#include "core/device_state.h"
#include "core/keyed_motion.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "render/pn_patch.h"

namespace {

constexpr int32_t kWeightFloats = 12;

struct LevelTables {
  float* weights = nullptr;
  uint16_t* indices = nullptr;
};

LevelTables g_levels[kPnMaxTableLevel + 1];  // index 0 unused
bool g_built = false;
int32_t g_failAllocation = -1;  // test hook: the allocation number that fails

// Points of a triangular grid with n = level + 2 points along each edge: level 1 has n = 3 and 6
// points, level 12 has n = 14 and 105, so point numbers fit in 16 bits.
int32_t PointCount(int32_t level) {
  const int32_t n = level + 2;
  return n * (n + 1) / 2;
}

// Counts every request, failed or not. A level makes two, weights then indices, so level L takes
// numbers 2(L - 1) and 2(L - 1) + 1.
void* Allocate(size_t bytes, int32_t* number) {
  const bool fail = *number == g_failAllocation;
  ++*number;
  return fail ? nullptr : std::malloc(bytes);
}

// Clearing the pointers makes a second call harmless, and levels that were not reached hold null,
// which free accepts.
void FreeLevels() {
  for (LevelTables& t : g_levels) {
    std::free(t.weights);
    std::free(t.indices);
    t = LevelTables{};
  }
}

// Weight records of the generated points and the sub-triangles of one level, by the point numbering.
void FillLevel(int32_t level, LevelTables* t) {
  const int32_t n = level + 2;
  const float segments = static_cast<float>(level + 1);
  float* record = t->weights;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t k = 0; k <= r; ++k) {
      // Corners get no record because the evaluation copies them exactly. Its reading position
      // relies on the same three points being skipped there.
      if (r == 0 || (r == n - 1 && (k == 0 || k == r))) continue;  // the three corners
      const float u = 1.0f - static_cast<float>(r) / segments, v = static_cast<float>(k) / segments;
      const float w = 1.0f - u - v;
      // The order must match the control points in EvaluatePnPatch: corners 0, 1, 2, the six edge
      // points, the centre. The ten weights are the terms of (w + u + v)^3 and so sum to 1, up to
      // rounding.
      const float weights[kWeightFloats] = {w * w * w,     u * u * u,     v * v * v,         3 * w * w * u,
                                            3 * w * u * u, 3 * u * u * v, 3 * u * v * v,     3 * w * v * v,
                                            3 * w * w * v, 6 * w * u * v, u,                 v};
      for (float x : weights) *record++ = x;
    }
  uint16_t* index = t->indices;
  for (int32_t r = 0; r + 1 < n; ++r) {
    // For r = 1, up is 1 and down is 3, giving the triangles (3, 1, 4), (4, 1, 2) and (4, 2, 5).
    const int32_t up = r * (r + 1) / 2, down = (r + 1) * (r + 2) / 2;  // first point of each row
    for (int32_t k = 0; k <= r; ++k) {
      *index++ = static_cast<uint16_t>(down + k);
      *index++ = static_cast<uint16_t>(up + k);
      *index++ = static_cast<uint16_t>(down + k + 1);
      // The last point of a row has no right neighbour, so row r yields 2r + 1 triangles, which
      // add up to (level + 1)^2.
      if (k == r) break;
      *index++ = static_cast<uint16_t>(down + k + 1);
      *index++ = static_cast<uint16_t>(up + k);
      *index++ = static_cast<uint16_t>(up + k + 1);
    }
  }
}

uint32_t Byte(float value) { return static_cast<uint32_t>(TruncClamp255(value)); }  // NaN gives 0

}  // namespace

bool BuildPnTables() {
  if (g_built) return false;
  int32_t allocation = 0;
  for (int32_t level = 1; level <= kPnMaxTableLevel; ++level) {
    LevelTables& t = g_levels[level];
    const size_t records = static_cast<size_t>(PointCount(level) - 3);
    const size_t indices = static_cast<size_t>(3 * (level + 1) * (level + 1));
    t.weights = static_cast<float*>(Allocate(records * kWeightFloats * sizeof(float), &allocation));
    t.indices = static_cast<uint16_t*>(Allocate(indices * sizeof(uint16_t), &allocation));
    // A failure at any level drops the finished levels too, so the tables exist either completely
    // or not at all.
    if (!t.weights || !t.indices) {
      Log("PN tables: no memory for level %d", level);
      FreeLevels();
      g_failAllocation = -1;
      return false;
    }
    FillLevel(level, &t);
  }
  g_failAllocation = -1;
  g_built = true;
  return true;
}

bool FreePnTables() {
  FreeLevels();
  g_built = false;
  return true;
}

// The result points into the shared tables without owning them and is invalid after FreePnTables.
PnTable GetPnTable(int32_t level) {
  if (!g_built || level < 1 || level > kPnMaxTableLevel) return {};
  const LevelTables& t = g_levels[level];
  return {t.weights, PointCount(level) - 3, t.indices, 3 * (level + 1) * (level + 1)};
}

void SetPnTableAllocationFailureForTest(int32_t allocation) { g_failAllocation = allocation; }

// The caller's array must hold every point of the level, up to 105 at level 12; kPnMaxDrawPoints
// covers only the clamped draw levels, 55 at level 8.
int32_t EvaluatePnPatch(const PnCorner* corners[3], int32_t level, PnPoint* points) {
  const PnTable table = GetPnTable(level);
  if (!table.weights) return 0;
  const PnCorner& c0 = *corners[0];
  const PnCorner& c1 = *corners[1];
  const PnCorner& c2 = *corners[2];
  // Control points: the corners, b_01, b_10, b_12, b_21, b_20, b_02 and the centre, per axis.
  float control[10][3];
  // The point a third of the way from i to j, moved along i's normal onto the tangent plane at i.
  // The projection is exact only for a unit normal. With i at the origin, normal (0, 0, 1) and j
  // at (3, 0, 3), dot is 3 and the result is (1, 0, 0).
  auto edge = [](const PnCorner& i, const PnCorner& j, float* out) {
    float d[3], dot = 0;
    for (int a = 0; a < 3; ++a) d[a] = j.position[a] - i.position[a];
    for (int a = 0; a < 3; ++a) dot += d[a] * i.normal[a];
    for (int a = 0; a < 3; ++a) out[a] = i.position[a] + (d[a] - dot * i.normal[a]) / 3.0f;
  };
  for (int a = 0; a < 3; ++a) {
    control[0][a] = c0.position[a];
    control[1][a] = c1.position[a];
    control[2][a] = c2.position[a];
  }
  edge(c0, c1, control[3]);
  edge(c1, c0, control[4]);
  edge(c1, c2, control[5]);
  edge(c2, c1, control[6]);
  edge(c2, c0, control[7]);
  edge(c0, c2, control[8]);
  for (int a = 0; a < 3; ++a) {
    float sum = 0;
    for (int e = 3; e < 9; ++e) sum += control[e][a];
    // With E the mean of the six edge points and V the mean of the corners, this is E + (E - V) /
    // 2: sum / 4 is 1.5 E and the subtracted part is V / 2.
    control[9][a] = sum / 4.0f - (c0.position[a] + c1.position[a] + c2.position[a]) / 6.0f;
  }
  auto corner = [](const PnCorner& c, float u, float v, PnPoint* p) {
    for (int a = 0; a < 3; ++a) p->position[a] = c.position[a], p->normal[a] = c.normal[a];
    for (int a = 0; a < 4; ++a) p->colour[a] = c.diffuse[a];
    p->u = c.u;
    p->v = c.v;
    p->weightU = u;
    p->weightV = v;
  };
  const int32_t total = table.weightRecords + 3;
  const float* record = table.weights;
  int32_t count = 0;
  corner(c1, 1, 0, &points[count++]);
  for (int32_t i = 1; i < total; ++i) {
    PnPoint& p = points[count++];
    // The last row holds level + 2 points and starts at corner 0. At level 1, total is 6, so point
    // 3 is corner 0 and point 5 is corner 2.
    if (i == total - level - 2) {
      corner(c0, 0, 0, &p);
      continue;
    }
    if (i == total - 1) {
      corner(c2, 0, 1, &p);
      continue;
    }
    const float u = record[10], v = record[11];
    for (int a = 0; a < 3; ++a) {
      float sum = 0;
      for (int b = 0; b < 10; ++b) sum += record[b] * control[b][a];
      p.position[a] = sum;
      p.normal[a] = c0.normal[a] + (c1.normal[a] - c0.normal[a]) * u + (c2.normal[a] - c0.normal[a]) * v;
    }
    for (int a = 0; a < 4; ++a) p.colour[a] = c0.diffuse[a] + (c1.diffuse[a] - c0.diffuse[a]) * u + (c2.diffuse[a] - c0.diffuse[a]) * v;
    p.u = c0.u + (c1.u - c0.u) * u + (c2.u - c0.u) * v;
    p.v = c0.v + (c1.v - c0.v) * u + (c2.v - c0.v) * v;
    p.weightU = u;
    p.weightV = v;
    record += kWeightFloats;
  }
  return count;
}

int32_t ClampPnDrawLevel(int32_t level) { return level < 1 ? 1 : (level > kPnMaxDrawLevel ? kPnMaxDrawLevel : level); }

int32_t TessellatePnVertices(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level,
                             ScratchVertex* out) {
  level = ClampPnDrawLevel(level);
  PnPoint points[kPnMaxDrawPoints];
  const PnCorner* corners[3] = {&c0, &c1, &c2};
  if (EvaluatePnPatch(corners, level, points) == 0) return 0;
  // Specular comes from corner 0 alone and is constant over the patch, while diffuse is blended
  // per point.
  const uint32_t specular = Byte(c0.specular[0]) << 16 | Byte(c0.specular[1]) << 8 | Byte(c0.specular[2]);
  // Must use the same clamped level as the evaluation, or the indices could reach past the points
  // filled above.
  const PnTable table = GetPnTable(level);
  for (int32_t i = 0; i < table.indexCount; ++i) {
    const PnPoint& p = points[table.indices[i]];
    const uint32_t diffuse = Byte(p.colour[3]) << 24 | Byte(p.colour[0]) << 16 | Byte(p.colour[1]) << 8 | Byte(p.colour[2]);
    out[i] = {p.position[0], p.position[1], p.position[2], p.normal[0], p.normal[1], p.normal[2], diffuse, specular, p.u, p.v};
  }
  return table.indexCount;
}

// NOTE: one list for all sub-triangles of the input: the same vertices in the same order as one
// draw per sub-triangle, so the same pixels, at a fraction of the calls.
void TessellatePnTriangle(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  ScratchVertex vertices[kPnMaxDrawVertices];
  const int32_t count = TessellatePnVertices(c0, c1, c2, level, vertices);
  if (count == 0) {
    // Logged once per run, as this can be reached for every triangle drawn.
    static bool logged = false;
    if (!logged) Log("PN tessellation: the tables are not built; the triangle is not drawn");
    logged = true;
    return;
  }
  device->SetFVF(kScratchVertexFvf);
  // The device copies the vertices during the call, so the stack array is enough. The call also
  // clears stream source 0, so a later draw from a vertex buffer has to set it again.
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), vertices, sizeof(ScratchVertex));
}
