#include "content/obj2.h"

// The .QZA reader does not exist yet: every load fails and the store stays empty.
int32_t Obj2_Load(const char*, const char*) { return -1; }
void Obj2_SetPos(int32_t, float, float) {}
void Obj2_ApplyMotionAll() {}
void Obj2_DeleteRequested() {}
void Obj2_FreeAll() {}
void Obj2_DrawAll() {}
