// QZL picture-layout and MAP2 tile-map seeds: the tests' byte tables, and what the engine's writers
// make of the same content. The pictures they name are the ones the targets' work folders hold.
#include <cstdio>

#include "content/map2.h"
#include "content/picture_layout.h"
#include "seeds.h"
#include "tests/content_qzl_map2/qzl_map2_builders.h"

namespace {

void QzlSeeds() {
  QzlSpec shape;
  shape.cells = {{0, 100, 50, 7}, {1, -20, 300, -3}, {-1, 0, 0, 0}, {2, 5, 5, 0}};
  shape.pictures = {"red.bmp", "green.qzi"};
  WriteSeed("qzl", "two-pictures.qzl", BuildQzl(shape));
  WriteSeed("qzl", "empty.qzl", BuildQzl({"QZL ", 2012000, {}, {}}));
  WriteSeed("qzl", "old-2011000.qzl", BuildQzl({"QZL ", 2011000, {}, {}}));
  PictureLayout layout;
  for (const QzlCell& c : shape.cells) AddLayoutCell(&layout, c.picture, c.x, c.y, c.spare);
  layout.pictures.push_back({"red.bmp", -1});
  const char* path = "/tmp/qz-seed-writer.qzl";
  if (WriteQzlFile(&layout, path)) WriteSeed("qzl", "writer-2012000.qzl", ReadBack(path));
}

void Map2Seeds() {
  Map2Spec shape;
  shape.pictures = {{1, "red.bmp"}, {0, "green.qzi"}};
  shape.width = 4;
  shape.height = 3;
  shape.cells = {0, 1, 1, 0, 1, 0, 0, 1, -1, 2, 15, 0};
  WriteSeed("map2", "fixture-2008000.map2", BuildMap2(shape));
  shape.version = 2005000;
  WriteSeed("map2", "fixture-2005000.map2", BuildMap2(shape));
  shape.version = 2006000;
  WriteSeed("map2", "between-2006000.map2", BuildMap2(shape));
  Map2* map = NewMap2();
  map->pictureCount = 1;
  std::snprintf(map->names[0], sizeof map->names[0], "%s", "red.bmp");
  map->width = map->height = 2;
  const char* path = "/tmp/qz-seed-writer.map2";
  if (WriteMap2File(map, path)) WriteSeed("map2", "writer-2008000.map2", ReadBack(path));
  FreeMap2();
}

}  // namespace

void WriteLayoutSeeds() {
  QzlSeeds();
  Map2Seeds();
}
