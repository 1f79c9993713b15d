#include "render/pn_triangles.h"

#include "core/log.h"

// Tessellation is not built yet; its tables hold nothing and triangles handed to it are not drawn.
void BuildPnTables() {}
void FreePnTables() {}

void TessellatePnTriangle(const PnCorner&, const PnCorner&, const PnCorner&, int32_t) {
  static bool logged = false;
  if (!logged) LogDetail("TessellatePnTriangle: PN-triangle tessellation is not available; nothing drawn");
  logged = true;
}
