// Immediate primitives: a handful of vertices sent from memory per call. Screen operations take
// VirtualScreen coordinates (1280 x 720) and scale them to the back buffer; world operations take
// world coordinates under the current transforms.
#pragma once
#include <cstdint>

constexpr int32_t kVirtualScreenWidth = 1280;
constexpr int32_t kVirtualScreenHeight = 720;

// The VirtualScreen to back-buffer factors, computed by CreateTextFont.
struct VirtualScreenScale {
  float x = 1.0f;
  float y = 1.0f;
};
extern VirtualScreenScale g_virtualScreenScale;

// Screen vertex: D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28 bytes.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// World vertex: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 40 bytes.
struct WorldVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kScreenVertexFvf = 0x004 | 0x040 | 0x100;
constexpr uint32_t kWorldVertexFvf = 0x002 | 0x010 | 0x040 | 0x080 | 0x100;

struct Corner2D {
  int32_t x, y;        // VirtualScreen units
  int32_t r, g, b, a;  // low 8 bits used
  float u, v;
};

struct Corner3D {
  float x, y, z;
  float nx, ny, nz;
  int32_t r, g, b, a;
  float u, v;
};

uint32_t PackColor(int32_t r, int32_t g, int32_t b, int32_t a);  // low 8 bits of each, as A, R, G, B

// Consumes the pending blend mode: applied before the draw, then reset to normal alpha.
void DrawQuad2D(const Corner2D& c0, const Corner2D& c1, const Corner2D& c2, const Corner2D& c3);
void DrawTriangle2D(const Corner2D& c0, const Corner2D& c1, const Corner2D& c2);
void DrawLine2D(const Corner2D& c0, const Corner2D& c1);  // appended to the line batch while it is on
void DrawLine2DPlain(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t a);
void DrawPoint2D(const Corner2D& c);
void DrawPoint2DPlain(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a);
void DrawRectOutline2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t a);
void DrawRectOutline2DReverse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b,
                              int32_t a);

void DrawTriangle3D(const Corner3D& c0, const Corner3D& c1, const Corner3D& c2);
void DrawQuad3D(const Corner3D& c0, const Corner3D& c1, const Corner3D& c2, const Corner3D& c3);
void DrawLine3D(const Corner3D& c0, const Corner3D& c1);  // colours clamped; drawn unlit
void DrawPoint3D(const Corner3D& c);                       // drawn unlit

// The line batch: off (count -1) at start-up.
constexpr int32_t kLineBatchCapacity = 10000;
void BeginLineBatch();
void FlushLineBatch();
void EndLineBatch();
int32_t LineBatchCount();

enum FillMode : int32_t { kFillPoint = 1, kFillWireframe = 2, kFillFlat = 3, kFillSolid = 4, kFillSolidSmooth = 5 };
void SetFillMode(int32_t mode);
// D3DTS_WORLD from position, rotation (degrees about X, Y and Z) and scale.
void SetWorldTransform(float x, float y, float z, float rotationX, float rotationY, float rotationZ, float scaleX,
                       float scaleY, float scaleZ);
