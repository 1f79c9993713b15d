/*
 * Turns corners into screen or world vertices and sends them to the device straight from memory.
 * Screen corners pass through ToScreen, which applies the shared scale, and world corners through
 * ToWorld; DrawScreen and DrawWorld then set the matching vertex format and draw. 2D lines can
 * instead collect in one shared batch between BeginLineBatch and FlushLineBatch. The draws here do
 * nothing without a device.
 */
#include "render/immediate_draw.h"

#include <algorithm>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "platform/d3d/d3d9.h"
#include "render/scene_light.h"

// The header spells the formats as plain numbers, so these checks tie them to the Direct3D flags.
// The sizes matter too, because sizeof is passed as the vertex stride: 7 four-byte fields make 28,
// and 10 make 40.
static_assert(sizeof(ScreenVertex) == 28);
static_assert(sizeof(WorldVertex) == 40);
static_assert(kScreenVertexFvf == (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
static_assert(kWorldVertexFvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1));

VirtualScreenScale g_virtualScreenScale;

namespace {

struct LineBatch {
  ScreenVertex vertices[kLineBatchCapacity];
  // Counts vertices, not lines; -1 means the batch is off and 0 means it is on but empty. Each
  // line adds two, so it stays even while on.
  int32_t count = -1;
};
LineBatch g_lineBatch;

// The rhw of 1 marks the position as already transformed, so no matrix touches it. With an x scale
// of 1.5, x = 640 lands on pixel 960.
ScreenVertex ToScreen(const Corner2D& c) {
  return {static_cast<float>(c.x) * g_virtualScreenScale.x, static_cast<float>(c.y) * g_virtualScreenScale.y, 0.0f,
          1.0f, PackColor(c.r, c.g, c.b, c.a), c.u, c.v};
}

WorldVertex ToWorld(const Corner3D& c, uint32_t color) {
  return {c.x, c.y, c.z, c.nx, c.ny, c.nz, color, 0xFF000000u, c.u, c.v};
}

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// The count is in primitives, not vertices: 1 for a triangle of three vertices.
void DrawScreen(D3DPRIMITIVETYPE type, UINT count, const ScreenVertex* vertices) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  device->SetFVF(kScreenVertexFvf);
  device->DrawPrimitiveUP(type, count, vertices, sizeof(ScreenVertex));
}

void DrawWorld(D3DPRIMITIVETYPE type, UINT count, const WorldVertex* vertices) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  device->SetFVF(kWorldVertexFvf);
  device->DrawPrimitiveUP(type, count, vertices, sizeof(WorldVertex));
}

}  // namespace

// Values outside 0..255 wrap instead of saturating: 256 becomes 0, 300 becomes 44 and -1 becomes
// 255.
uint32_t PackColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

void DrawQuad2D(const Corner2D& c0, const Corner2D& c1, const Corner2D& c2, const Corner2D& c3) {
  IDirect3DDevice9* device = g_framework.device;
  // Leaving here keeps the pending blend mode, so the next quad that finds a device consumes it.
  if (!device) return;
  ScreenVertex v[4] = {ToScreen(c0), ToScreen(c1), ToScreen(c2), ToScreen(c3)};
  device->SetFVF(kScreenVertexFvf);
  ApplyBlendMode();
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  // The mode holds for one quad; without this reset the next draw would inherit it.
  SetBlendMode(kBlendAlpha);
  ApplyBlendMode();
}

void DrawTriangle2D(const Corner2D& c0, const Corner2D& c1, const Corner2D& c2) {
  ScreenVertex v[3] = {ToScreen(c0), ToScreen(c1), ToScreen(c2)};
  DrawScreen(D3DPT_TRIANGLELIST, 1, v);
}

void DrawLine2D(const Corner2D& c0, const Corner2D& c1) {
  if (g_lineBatch.count >= 0) {
    g_lineBatch.vertices[g_lineBatch.count++] = ToScreen(c0);
    g_lineBatch.vertices[g_lineBatch.count++] = ToScreen(c1);
    // Tested after the pair is stored, so the array is full but not overrun: 10000 vertices are
    // 5000 lines. The flush switches the batch off, hence the new Begin to keep collecting.
    if (g_lineBatch.count >= kLineBatchCapacity) {
      FlushLineBatch();
      BeginLineBatch();
    }
    return;
  }
  ScreenVertex v[2] = {ToScreen(c0), ToScreen(c1)};
  DrawScreen(D3DPT_LINELIST, 1, v);
}

void DrawLine2DPlain(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t a) {
  DrawLine2D({x1, y1, r, g, b, a, 0, 0}, {x2, y2, r, g, b, a, 0, 0});
}

void DrawPoint2D(const Corner2D& c) {
  ScreenVertex v = ToScreen(c);
  DrawScreen(D3DPT_POINTLIST, 1, &v);
}

void DrawPoint2DPlain(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a) {
  DrawPoint2D({x, y, r, g, b, a, 0, 0});
}

void DrawRectOutline2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t a) {
  DrawLine2DPlain(x1, y1, x2, y1, r, g, b, a);
  DrawLine2DPlain(x2, y1, x2, y2, r, g, b, a);
  DrawLine2DPlain(x1, y2, x2, y2, r, g, b, a);
  DrawLine2DPlain(x1, y1, x1, y2, r, g, b, a);
}

// Same four edges as DrawRectOutline2D, but walked as one closed path: down the left, along the
// bottom, up the right and back along the top.
void DrawRectOutline2DReverse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b,
                              int32_t a) {
  DrawLine2DPlain(x1, y1, x1, y2, r, g, b, a);
  DrawLine2DPlain(x1, y2, x2, y2, r, g, b, a);
  DrawLine2DPlain(x2, y2, x2, y1, r, g, b, a);
  DrawLine2DPlain(x2, y1, x1, y1, r, g, b, a);
}

void DrawTriangle3D(const Corner3D& c0, const Corner3D& c1, const Corner3D& c2) {
  WorldVertex v[3] = {ToWorld(c0, PackColor(c0.r, c0.g, c0.b, c0.a)), ToWorld(c1, PackColor(c1.r, c1.g, c1.b, c1.a)),
                      ToWorld(c2, PackColor(c2.r, c2.g, c2.b, c2.a))};
  DrawWorld(D3DPT_TRIANGLELIST, 1, v);
}

// Splits along the diagonal c0 to c2, so the corners must be given in order round the edge.
void DrawQuad3D(const Corner3D& c0, const Corner3D& c1, const Corner3D& c2, const Corner3D& c3) {
  DrawTriangle3D(c0, c1, c2);
  DrawTriangle3D(c0, c2, c3);
}

void DrawLine3D(const Corner3D& c0, const Corner3D& c1) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  // Saturates before packing, which would otherwise wrap: 300 gives 255 here, not 44.
  auto clamped = [](const Corner3D& c) { return PackColor(Clamp255(c.r), Clamp255(c.g), Clamp255(c.b), Clamp255(c.a)); };
  WorldVertex v[2] = {ToWorld(c0, clamped(c0)), ToWorld(c1, clamped(c1))};
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawWorld(D3DPT_LINELIST, 1, v);
  // Lighting is left on whatever it was before, so a caller that needs it off must set it again
  // after the call.
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void DrawPoint3D(const Corner3D& c) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  WorldVertex v = ToWorld(c, PackColor(c.r, c.g, c.b, c.a));
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawWorld(D3DPT_POINTLIST, 1, &v);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Also drops any lines collected but not yet flushed, because the count restarts at 0.
void BeginLineBatch() { g_lineBatch.count = 0; }

// Draws what has been collected and switches the batch off, so later lines are drawn at once until
// the next BeginLineBatch.
void FlushLineBatch() {
  if (g_lineBatch.count > 0) DrawScreen(D3DPT_LINELIST, static_cast<UINT>(g_lineBatch.count / 2), g_lineBatch.vertices);
  g_lineBatch.count = -1;
}

// Switches the batch off without drawing: collected lines are lost unless FlushLineBatch ran
// first.
void EndLineBatch() { g_lineBatch.count = -1; }
int32_t LineBatchCount() { return g_lineBatch.count; }

void SetFillMode(int32_t mode) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  DWORD fill, shade;
  switch (mode) {
    case kFillPoint: fill = D3DFILL_POINT; shade = D3DSHADE_GOURAUD; break;
    case kFillWireframe: fill = D3DFILL_WIREFRAME; shade = D3DSHADE_GOURAUD; break;
    case kFillFlat: fill = D3DFILL_SOLID; shade = D3DSHADE_FLAT; break;
    case kFillSolid:
    case kFillSolidSmooth: fill = D3DFILL_SOLID; shade = D3DSHADE_GOURAUD; break;
    // An unknown mode leaves both states as they were.
    default: return;
  }
  device->SetRenderState(D3DRS_FILLMODE, fill);
  device->SetRenderState(D3DRS_SHADEMODE, shade);
}

// ComposeWorldMatrix turns by its second angle about X, its first about Y and its negated third
// about Z; the angles given here are handed over so that they turn about X, Y and Z as named.
void SetWorldTransform(float x, float y, float z, float rotationX, float rotationY, float rotationZ, float scaleX,
                       float scaleY, float scaleZ) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  D3DMATRIX world;
  ComposeWorldMatrix(&world, {x, y, z}, {rotationY, rotationX, -rotationZ}, {scaleX, scaleY, scaleZ});
  device->SetTransform(D3DTS_WORLD, &world);
}
