// Stencil shadow volumes and the screen quad that darkens the shadowed pixels.
#pragma once

void FillShadowQuad();  // refills the quad's vertices from the shadow colour and the window size
void DrawStencilShadows();  // the last shadow pass; only with the stencil wish and skinning
