// The fixed-function passes of the scene: default states, compound objects, the draw lists and
// the blob and planar shadows.
#pragma once

void SetDefaultRenderStates();
void DrawCompoundObjects();
void DrawListsFixed();
void DrawBlobShadows();
void DrawPlanarShadows();
