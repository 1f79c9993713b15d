#include "render/stencil_shadow.h"

// The quad's vertex buffer is made by the stencil shadow pass; without it there is nothing to fill.
void FillShadowQuad() {}
