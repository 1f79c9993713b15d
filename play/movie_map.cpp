// The movie's map: every call the movie makes into the Map3 store is here.
#include "content/map3.h"
#include "model/chara_object.h"
#include "play/movie_record.h"

int32_t MovieLoadMap(const char* file) { return LoadMap3(file); }

void MovieFreeMap(int32_t slot) {
  if (slot >= 0) FreeMap3(slot);
}

// The map's own scene object and every object it placed belong to the movie.
void MovieMarkMapMembers(int32_t slot) {
  Map3* map = GetMap3(slot);
  if (!map) return;
  if (CHARA_OBJECT* object = Chara_Get(map->mainObjectIndex)) object->movieMember = 1;
  for (const Map3ObjectPlacement& placement : map->objectPlacements)
    if (CHARA_OBJECT* object = Chara_Get(placement.charaIndex)) object->movieMember = 1;
}
