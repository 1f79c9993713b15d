// Curved PN triangles on the engine's headless device: an octahedron with radial normals drawn with
// fill mode 5 bulges towards its circumscribed sphere, past the silhouette of its flat faces.
#include <gtest/gtest.h>

#include "model_frame.h"
#include "render/immediate_draw.h"
#include "render/pn_triangles.h"

namespace {

// An octahedron of the given radius in one unlit red material, normals pointing out of its centre.
void Octahedron(TestModel& t, float radius) {
  t.SetMaterials(1);
  float colour[4] = {255, 0, 0, 255};
  std::memcpy(t.Material(0).colour, colour, sizeof colour);
  t.model->lightFlag = 0;
  t.model->subdivisionLevel = 4;
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) {
        D3DVECTOR p[3] = {{sx * radius, 0, 0}, {0, sy * radius, 0}, {0, 0, sz * radius}};
        // Clockwise seen from outside: (p1 - p0) x (p2 - p1) points away from the centre.
        const D3DVECTOR e{p[1].x - p[0].x, p[1].y - p[0].y, 0}, f{-p[1].x, -p[1].y, p[2].z};
        const float outward = (e.y * f.z - e.z * f.y) * sx + (e.z * f.x - e.x * f.z) * sy + (e.x * f.y - e.y * f.x) * sz;
        if (outward < 0) std::swap(p[1], p[2]);
        int32_t index[3];
        for (int i = 0; i < 3; ++i) {
          index[i] = t.AddPosition(p[i].x, p[i].y, p[i].z);
          t.model->normals[static_cast<size_t>(index[i])] = {p[i].x / radius, p[i].y / radius, p[i].z / radius};
        }
        t.AddFace(0, {{index[0]}, {index[1]}, {index[2]}}, {sx * 0.577f, sy * 0.577f, sz * 0.577f});
      }
  t.Activate(0);
}

TEST_F(ModelFrame, PnOctahedronCoversAProbeOutsideItsFlatSilhouette) {
  const Rgb background{128, 128, 128}, red{255, 0, 0};
  // Its flat outline facing the camera is the square |x| + |y| = 4; the curved edges reach
  // |x| = |y| = 2.5 on the diagonals. The probes sit at 2.25 on each diagonal, outside the flat outline.
  const D3DVECTOR probes[4] = {{2.25f, 2.25f, 0}, {-2.25f, 2.25f, 0}, {2.25f, -2.25f, 0}, {-2.25f, -2.25f, 0}};
  TestModel t;
  Octahedron(t, 4);
  PlaceModel(t.slot, {0, 0, 0});
  for (int32_t fillMode : {kFillSolid, kFillSolidSmooth}) {
    SCOPED_TRACE(fillMode);
    t.Material(0).fillMode = fillMode;
    DrawScene();
    ReadBack();
    EXPECT_EQ(At({0, 0, -4}), red);
    EXPECT_EQ(At({3.5f, 0, 0}), red);                 // inside both outlines
    EXPECT_EQ(At({4.4f, 0, 0}), background);          // past the corner either way
    for (const D3DVECTOR& p : probes) EXPECT_EQ(At(p), fillMode == kFillSolidSmooth ? red : background) << p.x << " " << p.y;
  }
}

// One list per input triangle and one draw per sub-triangle give the same pixels: the octahedron's
// patches with a different colour at every corner, drawn both ways after the scene set the camera.
TEST_F(ModelFrame, PnTriangleListDrawsTheSamePixelsAsOneDrawPerSubTriangle) {
  TestModel t;
  Octahedron(t, 4);
  t.Material(0).fillMode = kFillSolidSmooth;
  PlaceModel(t.slot, {0, 0, 0});
  DrawScene();  // leaves the view and projection of the camera on the device
  IDirect3DDevice9* device = g_framework.device;
  const Model3& m = *t.model;
  std::vector<std::vector<uint8_t>> frames;
  for (bool perSubTriangle : {false, true}) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
    device->BeginScene();
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);  // back patches too, so that they overlap
    device->SetFVF(0x1D2);
    for (int32_t f = 0; f < m.faceCount; ++f) {
      PnCorner c[3];
      for (int i = 0; i < 3; ++i) {
        const int32_t p = m.faces[static_cast<size_t>(f)].corners[i].position;
        const D3DVECTOR& x = m.positions[static_cast<size_t>(p)];
        const D3DVECTOR& n = m.normals[static_cast<size_t>(p)];
        c[i] = PnCorner{{x.x, x.y, x.z}, {n.x, n.y, n.z}, {float(40 * f), float(80 * i), float(255 - 30 * f), 255}, {0, 0, 0}, 0, 0};
      }
      if (!perSubTriangle) {
        TessellatePnTriangle(c[0], c[1], c[2], 4);
        continue;
      }
      ScratchVertex v[3 * 81];
      const int32_t count = TessellatePnVertices(c[0], c[1], c[2], 4, v);
      ASSERT_EQ(count, 75);
      for (int32_t i = 0; i < count; i += 3) device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v + i, sizeof(ScratchVertex));
    }
    device->EndScene();
    ReadBack();
    frames.push_back(pixels);
  }
  int covered = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) covered += !(Pixel(x, y) == Rgb{128, 128, 128});
  EXPECT_GT(covered, 20000) << "the patches were drawn";
  EXPECT_TRUE(frames[0] == frames[1]) << "the two ways of drawing differ";
}

}  // namespace
