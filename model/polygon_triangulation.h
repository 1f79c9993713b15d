// Triangles of a planar polygon with more corners than a face holds, by ear clipping in the
// polygon's own plane; a fan from the first corner where clipping finds no ear (a polygon that
// crosses itself or is not flat).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_math_types.h"

// The corners are indices into points (all inside it). Each triangle names three entries of
// corners (0-based positions in the polygon), in the polygon's winding; corners.size() - 2 of them.
std::vector<std::array<int32_t, 3>> TriangulatePolygon(const std::vector<D3DVECTOR>& points,
                                                       const std::vector<int32_t>& corners);
