// PN-triangle tessellation: its tables and the tessellated draw of one triangle.
#pragma once
#include <cstdint>

void BuildPnTables();
void FreePnTables();

// One corner of a triangle handed to the tessellation: colours as 0..255 values.
struct PnCorner {
  float position[3];
  float normal[3];
  float diffuse[4];   // r, g, b, a
  float specular[3];  // r, g, b
  float u, v;
};
// Draws the triangle tessellated at the level (clamped to 1..8) at once.
void TessellatePnTriangle(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level);
