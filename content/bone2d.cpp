#include "content/bone2d.h"

// No 2D bone model can be loaded yet, so there is nothing to pose or free.
void Bone2D_Update() {}
void Bone2D_AdvanceAll() {}
void Bone2D_FindKeys(int32_t) {}
void Bone2D_FreeAll() {}
void Bone2D_Draw() {}
