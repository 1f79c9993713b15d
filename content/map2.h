// The MAP2 tile map: one global grid of up to 64 x 64 cells, each naming one of up to 16 tile
// pictures, drawn as 32 x 32 quads on the VirtualScreen. The tile pictures are loaded into the 16
// records of g_map2TilePictures (render/picture_store) and live there until shutdown.
#pragma once
#include <cstdint>

constexpr int32_t kMap2CurrentVersion = 2008000;
constexpr int32_t kMap2OldestVersion = 2005000;
constexpr int32_t kMap2MaxPictures = 16;
constexpr int32_t kMap2MaxSide = 64;
constexpr int32_t kMap2TileSize = 32;

struct Map2 {
  int32_t version;                                 // of the file read; the writer sets the current one
  char name[256];                                  // no operation reads or writes it
  uint8_t flags[kMap2MaxPictures];                 // one per tile picture, kept with the file
  char names[kMap2MaxPictures][256];               // tile picture file names
  int32_t pictureCount;                            // 0..16
  int32_t grid[kMap2MaxSide][kMap2MaxSide];        // tile picture per cell, [row][column]
  int32_t width;                                   // cells per row in use, 0..64
  int32_t height;                                  // rows in use, 0..64
};

Map2* NewMap2();    // frees the current map and makes a new zero-filled one
void FreeMap2();    // frees the current map and releases the 16 tile textures (shutdown)
Map2* GetMap2();    // the current map, null when there is none
void NewDefaultMap2(Map2* map);  // grass everywhere, a river along the top row and the left column
bool LoadTilePicture(int32_t index, const char* file);  // index 0..15; false without a texture
// Reads a MAP2 file into the map and loads its tile pictures. false (the map as it was) for an
// empty path, a file that does not open, a version outside 2005000..2008000 or a refused body.
bool LoadMap2(Map2* map, const char* path);
// The body of versions 2005000 and 2008000 (one layout), read into a separate record and copied
// into the map when it passes; false with a log line when the file is refused.
bool ReadMap2Body(Map2* map, const char* path);
bool WriteMap2File(Map2* map, const char* path);  // version 2008000; false on any failed write
void DrawMap2(int32_t x, int32_t y);              // the current map with its top-left corner at (x, y)
