// Stencil shadow volumes: models of shadow type 4 extrude the edges of their triangles away from the
// light, the volumes are counted in the stencil buffer, and a screen quad in the shadow colour
// darkens every pixel inside at least one volume. Only with the stencil wish and skinning.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

struct IDirect3DVertexBuffer9;

constexpr int32_t kStencilShadowObjects = 256;  // scene objects 0..255 can cast
constexpr int32_t kStencilCornerLimit = 65000;  // corners stay within 16-bit indices

struct ShadowEdge {
  uint16_t a, b;  // corner indices
};

void DrawStencilShadows();  // the last shadow pass of the fixed-function frame
void SetShadowColor(float r, float g, float b, float a);  // the record, then the quad
void FillShadowQuad();      // refills the quad's vertices from the shadow colour and the window size
void ShadowVolumeBuild();   // the volumes of every casting object, from the scene light
void DrawShadowVolumes();
// Front faces count up, back faces count down: the volumes drawn twice by drawVolumes.
void StencilShadowPasses(void (*drawVolumes)() = DrawShadowVolumes);
void DrawShadowQuad();      // the shadow colour where the count is 1 or more
void AppendEdge(ShadowEdge* edges, int32_t* count, uint16_t a, uint16_t b);

// The volume of one object as built last (null and 0 when it has none), and the bytes all volume
// arrays hold.
const D3DVECTOR* GetShadowVolume(int32_t object, int32_t* count);
size_t GetShadowVolumeStorage();
IDirect3DVertexBuffer9* GetShadowQuad();  // null until the first stencil frame
void ReleaseStencilShadows();  // the quad buffer and every volume array (shutdown)
