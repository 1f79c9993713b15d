// The evaluated points of one PN patch, shared by the tessellated draw and the model builder.
#pragma once
#include <cstdint>

#include "render/pn_triangles.h"

constexpr int32_t kPnMaxDrawPoints = (kPnMaxDrawLevel + 2) * (kPnMaxDrawLevel + 3) / 2;
constexpr int32_t kPnMaxDrawVertices = 3 * (kPnMaxDrawLevel + 1) * (kPnMaxDrawLevel + 1);

struct PnPoint {
  float position[3];
  float normal[3];     // linear blend of the corner normals, not normalised
  float colour[4];     // r, g, b, a, 0..255
  float u, v;          // texture coordinate
  float weightU, weightV;  // the point's barycentric weights of corners 1 and 2
};

int32_t ClampPnDrawLevel(int32_t level);  // 1..8
// The points of the patch over corners[0..2] at a level of 1..12, in point order (see PnTable);
// their count, 0 when the tables are not built.
int32_t EvaluatePnPatch(const PnCorner* corners[3], int32_t level, PnPoint* points);
