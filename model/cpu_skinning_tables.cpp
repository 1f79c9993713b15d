#include "model/cpu_skinning.h"

// No render-type table is reachable from here yet: the mesh builders own the tables of render types
// 1, 3 and 9, and until they hand their arrays to skinning no slot has one.
bool GetType1SkinTarget(int32_t, int32_t, Type1SkinTarget*) { return false; }
bool GetType3SkinTarget(int32_t, int32_t, Type3SkinTarget*) { return false; }
bool GetType9SkinTarget(int32_t, int32_t, Type9SkinTarget*) { return false; }
