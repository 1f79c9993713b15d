// Every vertex format the engine draws with, each vertex written byte by byte from the FVF layout
// (position, blend values, normal, diffuse, specular, texture coordinates) with padding after it, so
// the stride is larger than the FVF size.
#include <cstring>
#include "d3d_test_fixture.h"

namespace {

// Writes one vertex of an FVF code field by field, in the order Direct3D lays them out.
struct VertexWriter {
  std::vector<uint8_t> bytes;
  void Float(float f) { Raw(&f, 4); }
  void Dword(DWORD d) { Raw(&d, 4); }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = (const uint8_t*)p;
    bytes.insert(bytes.end(), b, b + n);
  }
};

struct FvfCase {
  DWORD fvf;
  UINT size;      // the FVF's own vertex size
  bool lit;       // drawn with lighting on (a white directional light straight at it)
  Rgba expected;
};

std::vector<uint8_t> BuildTriangle(DWORD fvf, UINT stride, D3DCOLOR diffuse) {
  // A triangle covering the whole screen, as screen pixels or in clip space.
  const float screen[3][2] = {{-0.5f, -0.5f}, {127.5f, -0.5f}, {-0.5f, 127.5f}};
  const float clip[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
  std::vector<uint8_t> out;
  for (int i = 0; i < 3; ++i) {
    VertexWriter w;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) {
      w.Float(screen[i][0]); w.Float(screen[i][1]); w.Float(0.0f); w.Float(1.0f);
    } else {
      w.Float(clip[i][0]); w.Float(clip[i][1]); w.Float(0.5f);
      if (position == D3DFVF_XYZB2) {
        w.Float(1.0f);                       // weight of the first matrix
        const BYTE indices[4] = {0, 0, 0, 0};
        w.Raw(indices, 4);                   // LASTBETA_UBYTE4
      }
    }
    if (fvf & D3DFVF_NORMAL) { w.Float(0); w.Float(0); w.Float(-1); }
    if (fvf & D3DFVF_DIFFUSE) w.Dword(diffuse);
    if (fvf & D3DFVF_SPECULAR) w.Dword(0xFF000000);
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT t = 0; t < sets; ++t) { w.Float(0.25f); w.Float(0.75f); }
    w.bytes.resize(stride, 0xCD);  // padding the draw must skip
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  }
  return out;
}

TEST_F(DeviceTest, EveryEngineFvfDrawsWithALargerStride) {
  const FvfCase cases[] = {
      {D3DFVF_XYZ, 12, false, {255, 255, 255, 255}},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20, false, {200, 100, 50, 255}},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28, false, {200, 100, 50, 255}},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36, true, {200, 100, 50, 255}},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 40, true, {200, 100, 50, 255}},
      {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 44, true,
       {200, 100, 50, 255}},
  };
  D3DMATERIAL9 material = {};
  material.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&material);
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 0};
  light.Direction = {0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  for (const FvfCase& c : cases) {
    ASSERT_EQ(FvfSize(c.fvf), c.size) << std::hex << c.fvf;
    UINT stride = c.size + 12;
    std::vector<uint8_t> triangle = BuildTriangle(c.fvf, stride, D3DCOLOR_XRGB(200, 100, 50));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, c.lit);
    ASSERT_EQ(device->SetFVF(c.fvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle.data(), stride), D3D_OK);
    ReadBack();
    for (auto [x, y] : {std::pair{4, 4}, std::pair{32, 32}, std::pair{60, 2}})
      EXPECT_TRUE(Near(Pixel(x, y), c.expected, 1)) << "fvf 0x" << std::hex << c.fvf << std::dec << " at " << x
                                                     << "," << y << " got " << Pixel(x, y);
  }
}

}  // namespace
