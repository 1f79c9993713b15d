#include "render/mesh_draw.h"

// No compound object can be loaded yet and the cube reflection is never asked for, so the
// whole-model draw has no caller that reaches it: it draws nothing.
void DrawObjectPart(int32_t, int32_t, Model3*) {}
