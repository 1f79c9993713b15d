#include "tools/demo_map.h"

#include <cstdio>

#include "content/map3.h"

namespace demo {

// The main model is the ground (named from the data folder, the movie's folder); two cubes stand
// on it at the back, placed from the placement's folder under the data folder.
bool WriteDemoMap(const std::string& path) {
  Map3 map;
  map.modelFlags[0] = 1;
  std::snprintf(map.modelFiles[0], sizeof map.modelFiles[0], "%s", "Demo\\ground.QZP");
  Map3ModelPlacement cube;
  std::snprintf(cube.folder, sizeof cube.folder, "%s", "Demo");
  std::snprintf(cube.file, sizeof cube.file, "%s", "cube.QZP");
  map.modelPlacements.push_back(cube);
  map.modelPlacementCount = 1;
  for (float x : {-10.0f, 10.0f}) {
    Map3ObjectPlacement post;
    post.placementIndex = 0;
    post.position[0] = x;
    post.position[1] = -1.5f;
    post.position[2] = 8;
    post.scale[0] = post.scale[2] = 0.8f;
    post.scale[1] = 1.5f;
    map.objectPlacements.push_back(post);
  }
  map.objectPlacementCount = 2;
  return WriteMap3File(&map, path.c_str());
}

bool DemoMapWritten() { return true; }

}  // namespace demo
