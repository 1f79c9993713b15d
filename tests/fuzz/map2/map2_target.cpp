// A tile map read as the engine reads one: LoadMap2 of "Tile.map2" into a new map with its tile
// pictures, the draw of the map on the recording device, then the map written back and read
// again; the map and its tile textures are freed after each input.
#include "content/map2.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzWritePictures(3, 2);  // what the seeds name
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("Tile.map2", data, size)) return;
  Map2* map = NewMap2();
  if (LoadMap2(map, "Tile.map2")) {
    DrawMap2(-16, 8);
    if (WriteMap2File(map, "Copy.map2")) LoadMap2(map, "Copy.map2");
    DrawMap2(0, 0);
  }
  FreeMap2();
  FuzzForgetDeviceCalls();
}
