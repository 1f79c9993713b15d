#include "model/polygon_triangulation.h"

#include <cmath>

namespace {

struct Point2 {
  double x, y;
};

double Cross(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Same(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// p inside or on the edges of the counter-clockwise triangle a b c.
bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Above this many corners clipping (quadratic or worse) gives way to the fan.
constexpr size_t kMaxClippedCorners = 1024;

}  // namespace

std::vector<std::array<int32_t, 3>> TriangulatePolygon(const std::vector<D3DVECTOR>& points,
                                                       const std::vector<int32_t>& corners) {
  std::vector<std::array<int32_t, 3>> triangles;
  const size_t n = corners.size();
  if (n < 3) return triangles;
  triangles.reserve(n - 2);
  auto fan = [&](const std::vector<int32_t>& left) {
    for (size_t i = 1; i + 1 < left.size(); ++i) triangles.push_back({left[0], left[i], left[i + 1]});
  };
  std::vector<int32_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = static_cast<int32_t>(i);
  if (n > kMaxClippedCorners) {
    fan(left);
    return triangles;
  }
  // Newell's normal chooses the plane to project on: drop its largest axis.
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; ++i) {
    const D3DVECTOR& a = points[static_cast<size_t>(corners[i])];
    const D3DVECTOR& b = points[static_cast<size_t>(corners[(i + 1) % n])];
    nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
    ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
    nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
  }
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  if (!(ax + ay + az > 0)) {
    fan(left);
    return triangles;
  }
  std::vector<Point2> flat(n);
  for (size_t i = 0; i < n; ++i) {
    const D3DVECTOR& p = points[static_cast<size_t>(corners[i])];
    // Projected so that the polygon winds counter-clockwise in the plane.
    if (ax >= ay && ax >= az) flat[i] = nx > 0 ? Point2{p.y, p.z} : Point2{p.z, p.y};
    else if (ay >= az) flat[i] = ny > 0 ? Point2{p.z, p.x} : Point2{p.x, p.z};
    else flat[i] = nz > 0 ? Point2{p.x, p.y} : Point2{p.y, p.x};
  }
  size_t at = 0;
  size_t misses = 0;
  while (left.size() > 3) {
    const size_t m = left.size();
    const size_t ia = (at + m - 1) % m, ib = at % m, ic = (at + 1) % m;
    const Point2& a = flat[static_cast<size_t>(left[ia])];
    const Point2& b = flat[static_cast<size_t>(left[ib])];
    const Point2& c = flat[static_cast<size_t>(left[ic])];
    bool ear = Cross(a, b, c) > 0;
    for (size_t k = 0; ear && k < m; ++k) {
      if (k == ia || k == ib || k == ic) continue;
      const Point2& p = flat[static_cast<size_t>(left[k])];
      // A corner at the place of one of the ear's (the two sides of a keyhole's bridge) is no obstacle.
      if (Same(p, a) || Same(p, b) || Same(p, c)) continue;
      ear = !InTriangle(p, a, b, c);
    }
    if (ear) {
      triangles.push_back({left[ia], left[ib], left[ic]});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(ib));
      at = ib == 0 ? 0 : ib - 1;
      misses = 0;
      continue;
    }
    at = (at + 1) % m;
    if (++misses >= m) break;  // a full round without an ear
  }
  fan(left);
  return triangles;
}
