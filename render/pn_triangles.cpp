#include "render/pn_triangles.h"

// Tessellation is not built yet; its tables hold nothing.
void BuildPnTables() {}
void FreePnTables() {}
