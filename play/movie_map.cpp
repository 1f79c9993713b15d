// The movie's map: every call the movie makes into the Map3 store is here.
#include "play/movie_record.h"

#include "core/log.h"

int32_t MovieLoadMap(const char* file) {
  Log("*** ERROR *** マップ %s を読み込めません。", file);
  return -1;
}

void MovieFreeMap(int32_t) {}

void MovieMarkMapMembers(int32_t) {}
