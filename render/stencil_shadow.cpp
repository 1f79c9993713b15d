#include "render/stencil_shadow.h"

// The quad's vertex buffer is made by the stencil shadow pass; without it there is nothing to fill.
void FillShadowQuad() {}

// No model can cast a volume until the model store is built.
void DrawStencilShadows() {}
