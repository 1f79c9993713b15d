#include "content/map3.h"

// No map is loaded yet, so no placement holds an effect instance.
void Map3OnEffectInstanceDeleted(int32_t) {}
