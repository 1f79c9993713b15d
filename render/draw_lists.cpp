#include "render/draw_lists.h"

#include "render/renderer.h"

void ResetDrawLists() {
  g_renderer.opaqueCount = g_renderer.opaqueCapacity = 0;
  g_renderer.transparentCount = g_renderer.transparentCapacity = 0;
  g_renderer.opaque.clear();
  g_renderer.transparent.clear();
}

// No model slot can exist until the model store is built, so both lists stay empty.
void BuildDrawLists() {
  g_renderer.opaqueCount = 0;
  g_renderer.transparentCount = 0;
}
