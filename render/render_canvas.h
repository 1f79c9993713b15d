// The eight render canvases: off-screen targets that survive device resets by being released
// before and re-created after them.
#pragma once
#include <cstdint>

void ReleaseAllCanvases();
void RecreateAllCanvases();
void InvalidateCanvas(int32_t index);
