// 3D maps (Map3).
#pragma once
#include <cstdint>

// The effect instance at index was deleted and later ones moved down: effect placements holding
// an index above it lower it by one, one holding it lets it go (-1).
void Map3OnEffectInstanceDeleted(int32_t index);
