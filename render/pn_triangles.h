// PN-triangle tessellation: the per-level weight and index tables, the tessellated draw of one
// triangle (curved cubic patch from its corner positions and normals), and a builder that turns the
// model of slot 0 into a tessellated copy.
#pragma once
#include <cstdint>

#include "model/mesh_tables.h"

constexpr int32_t kPnMaxTableLevel = 12;  // tables exist for levels 1..12
constexpr int32_t kPnMaxDrawLevel = 8;    // drawing clamps the level to 1..8

// The tables of one level L: n = L + 2 points along each edge, numbered row by row (row r holds r + 1
// points; point 0 is corner 1, the last row runs from corner 0 to corner 2).
struct PnTable {
  const float* weights = nullptr;    // 12 floats per generated point: the ten Bernstein weights, u, v
  int32_t weightRecords = 0;         // n (n + 1) / 2 - 3
  const uint16_t* indices = nullptr; // 3 (L + 1)^2 point numbers, three per sub-triangle
  int32_t indexCount = 0;
};

bool BuildPnTables();  // false, doing nothing, when built; false (nothing kept) when an allocation fails
bool FreePnTables();   // frees every level's tables; true
PnTable GetPnTable(int32_t level);  // empty outside 1..12 or when the tables are not built
// The next BuildPnTables fails its allocation number `allocation` (0 = the first); -1 never fails.
void SetPnTableAllocationFailureForTest(int32_t allocation);

// One corner of a triangle handed to the tessellation: colours as 0..255 values.
struct PnCorner {
  float position[3];
  float normal[3];
  float diffuse[4];   // r, g, b, a
  float specular[3];  // r, g, b
  float u, v;
};

// The (L + 1)^2 sub-triangles of the triangle at the level clamped to 1..8, three 40-byte vertices
// each (format 0x1D2) into out (room for 3 * 81); the vertex count, 0 when the tables are not built.
int32_t TessellatePnVertices(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level,
                             ScratchVertex* out);
// Draws the tessellated triangle at once: one triangle list of all its sub-triangles from memory.
void TessellatePnTriangle(const PnCorner& c0, const PnCorner& c1, const PnCorner& c2, int32_t level);

// The tessellated-model builder (nothing in the player calls it). It keeps one model in a slot of
// its own, pre-allocated at the working capacities.
bool ResetPnModel();              // frees the builder's model and takes a fresh pre-allocated slot
// The model of slot 0 tessellated at its subdivision level into the builder's model (the source's
// materials, textures, bones and motions kept); false without a source, or when the capacities cut it
// short (logged; the faces that fit stay).
bool BuildPnTessellatedModel();
bool CopyPnModel();               // the builder's model copied over slot 0's, its normals recomputed
bool IsPnModelReady();            // true
int32_t GetPnModelSlot();         // the builder's slot, -1 before the first reset
