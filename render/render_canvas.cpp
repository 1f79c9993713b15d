#include "render/render_canvas.h"

// No canvas exists until the 2D overlay creates them; with none, there is nothing to release.
void ReleaseAllCanvases() {}
void RecreateAllCanvases() {}
void InvalidateCanvas(int32_t) {}
