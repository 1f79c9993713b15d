// Texture tools of the engine library that nothing in the player calls: texture coordinates
// recomputed for one material of a model, and a normal map made from a height map. Main thread only.
#pragma once
#include <cstdint>

// Recomputes the UVs of the selected faces of material `material` of the model in the slot by the
// material's UV mapping mode (0 to 2 planar on (x, y), (x, z), (z, y); 3 cylinder, 4 cylinder over
// the full height; 5 the whole texture on every face), offset and scale. Modes 6 and above, and a
// slot, material or index outside the model, change nothing.
void MapMaterialCoordinates(int32_t modelSlot, int32_t material);

// Reads "QZ_Heightmap.jpg" from the executable folder and writes "QZ_Normalmap.BMP" beside it: a
// 256 x 256 map whose red is the height map's blue slope along a row, green its green slope down a
// column (both around 128), blue 255. Nothing when the height map does not load.
void MakeNormalMapFromHeightMap();

// The library keeps one more texture call that takes a value and does nothing with it.
void IgnoredTextureToolCall(int32_t ignored);
