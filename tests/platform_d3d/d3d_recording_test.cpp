// The recording device logs state calls and draws with the exact bytes each draw read.
#include <gtest/gtest.h>
#include <cstring>
#include "platform/d3d/d3d_recording_device.h"

namespace {

// Sixteen bytes with no padding: three floats, then a packed colour, the layout that D3DFVF_XYZ |
// D3DFVF_DIFFUSE describes. The tests pass sizeof(Vertex) as the stride, so a change here must be
// matched in the FVF.
struct Vertex { float x, y, z; D3DCOLOR c; };

// Every test gets its own 320x240 device, so records and state never carry over. TearDown expects
// the final Release to return 0, so a test that still holds a reference to the device fails there
// even when its own checks passed.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { device = CreateRecordingDevice(320, 240); }
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }
  IRecordingDevice9* device = nullptr;
};

TEST_F(RecordingTest, StateCallsAreLoggedAndRemembered) {
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  D3DMATRIX m = {};
  // One non-zero element is enough to follow the matrix both into its log record and back out
  // through GetTransform.
  m._11 = 2.0f;
  device->SetTransform(D3DTS_WORLD, &m);
  const auto& r = device->Records();
  // Four calls give four records in call order. The ASSERT ends the test before the indexing below
  // could run past the end of a shorter log.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, RecordKind::RenderState);
  EXPECT_EQ(r[0].state, (DWORD)D3DRS_CULLMODE);
  EXPECT_EQ(r[0].value, (DWORD)D3DCULL_NONE);
  EXPECT_EQ(r[1].stage, 1u);
  EXPECT_EQ(r[2].value, (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  EXPECT_EQ(r[3].matrix._11, 2.0f);
  DWORD value = 0;
  device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, (DWORD)D3DCULL_NONE);
  device->GetRenderState(D3DRS_LIGHTING, &value);
  EXPECT_EQ(value, (DWORD)TRUE);  // the defaults of a real device
  D3DMATRIX got;
  device->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got._11, 2.0f);
  device->ClearRecords();
  EXPECT_TRUE(device->Records().empty());
  // A light enabled before it was ever set is the default one: white, directional, along +z.
  device->LightEnable(3, TRUE);
  // Starts zeroed, so the 1.0 values checked below must have been written by GetLight.
  D3DLIGHT9 light = {};
  ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_EQ(light.Direction.z, 1.0f);
  BOOL enabled = FALSE;
  EXPECT_EQ(device->GetLightEnable(3, &enabled), D3D_OK);
  EXPECT_EQ(enabled, TRUE);
  // Index 2 was neither set nor enabled. Enabling light 3 brings only that index into being, not
  // the ones below it.
  EXPECT_EQ(device->GetLight(2, &light), D3DERR_INVALIDCALL);
}

TEST_F(RecordingTest, DrawsFromMemoryCarryTheirVertexAndIndexBytes) {
  const Vertex tri[3] = {{0, 0, 0, 0xFF0000FF}, {1, 0, 0, 0xFF00FF00}, {0, 1, 0, 0xFFFF0000}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // Gives stream 0 an offset of 8 and a stride of 16 without a buffer, so that the zeros read
  // after the draw can only come from the draw itself. The locals start at 1 for the same reason.
  device->SetStreamSource(0, nullptr, 8, 16);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT offset = 1, stride = 1;
  ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
  EXPECT_EQ(offset, 0u);  // a draw from memory leaves stream 0 unset
  EXPECT_EQ(stride, 0u);
  // The order is reversed so that the recorded bytes are those of this list and not a plain 0, 1,
  // 2 sequence.
  const DWORD indices[3] = {2, 1, 0};
  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX32, tri, sizeof(Vertex));
  auto draws = device->Draws();
  // Draws() leaves out state records: the SetFVF call is in the log too, as the count at the end
  // shows, yet only the two draws come back.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->kind, RecordKind::DrawPrimitiveUP);
  EXPECT_EQ(draws[0]->primitiveCount, 1u);
  EXPECT_EQ(draws[0]->fvf, (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  ASSERT_EQ(draws[0]->vertices.size(), sizeof tri);
  EXPECT_EQ(std::memcmp(draws[0]->vertices.data(), tri, sizeof tri), 0);
  EXPECT_EQ(draws[1]->indexFormat, D3DFMT_INDEX32);
  ASSERT_EQ(draws[1]->indices.size(), sizeof indices);
  EXPECT_EQ(std::memcmp(draws[1]->indices.data(), indices, sizeof indices), 0);
  // The one SetFVF serves both draws, and drawing adds no Fvf record of its own.
  EXPECT_EQ(device->Count(RecordKind::Fvf), 1u);
}

TEST_F(RecordingTest, DrawsFromBuffersCopyTheRangeTheyRead) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(sizeof(Vertex) * 6, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  Vertex* v = nullptr;
  vb->Lock(0, 0, (void**)&v, 0);
  // Each x equals the vertex's own index, so the first x in a recorded copy tells where the copied
  // range began.
  for (int i = 0; i < 6; ++i) v[i] = {(float)i, 0, 0, (D3DCOLOR)i};
  vb->Unlock();
  WORD* idx = nullptr;
  ib->Lock(0, 0, (void**)&idx, 0);
  const WORD list[6] = {0, 1, 2, 2, 1, 0};
  std::memcpy(idx, list, sizeof list);
  ib->Unlock();
  device->SetStreamSource(0, vb, 0, sizeof(Vertex));
  device->SetIndices(ib);
  // One triangle from start vertex 3 reads vertices 3 to 5, so the record holds three vertices and
  // the first has x = 3.
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1);
  // Base vertex 1, lowest index 0, three vertices, start index 3, one triangle. It reads indices 3
  // to 5, which are 2, 1, 0 (6 bytes), and the vertex range 1 + 0 up to 3, so the first copied x
  // is 1.
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 3, 1);
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0]->vertices.size(), 3 * sizeof(Vertex));
  EXPECT_EQ(((const Vertex*)draws[0]->vertices.data())[0].x, 3.0f);
  ASSERT_EQ(draws[1]->indices.size(), 6u);
  EXPECT_EQ(((const WORD*)draws[1]->indices.data())[0], 2);
  ASSERT_EQ(draws[1]->vertices.size(), 3 * sizeof(Vertex));
  EXPECT_EQ(((const Vertex*)draws[1]->vertices.data())[0].x, 1.0f);  // from base vertex 1
  EXPECT_EQ(draws[1]->baseVertex, 1);
  IDirect3DVertexBuffer9* bound = nullptr;
  UINT offset = 1, stride = 0;
  ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
  EXPECT_EQ(bound, vb);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(stride, sizeof(Vertex));
  // GetStreamSource added a reference that the caller must give back. The buffers are then unbound
  // before their last Release, so that the device no longer refers to them when the counts are
  // expected to reach 0.
  bound->Release();
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(RecordingTest, TargetsResetTheViewportAndResetRestoresDefaults) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  // No SetViewport call follows: the viewport must change from the device's 320x240 to the 64x32
  // target through this call alone.
  device->SetRenderTarget(0, s);
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 32u);
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // The back buffer goes back in place before the surface and texture are released, so the device
  // is not left drawing into the texture.
  device->SetRenderTarget(0, back);
  back->Release();
  s->Release();
  t->Release();
  // Moves the state away from its default, so that the TRUE read after Reset shows it was
  // restored.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  D3DPRESENT_PARAMETERS pp = {};
  device->Reset(&pp);
  DWORD value = 0;
  device->GetRenderState(D3DRS_LIGHTING, &value);
  EXPECT_EQ(value, (DWORD)TRUE);
  EXPECT_EQ(device->Count(RecordKind::Reset), 1u);
  device->SetDepthStencilSurface(nullptr);
  // A non-null marker that is never dereferenced. It lets the last check tell a pointer the call
  // set to null from one it left alone.
  IDirect3DSurface9* none = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&none), D3D_OK);  // where the OpenGL device says D3DERR_NOTFOUND
  EXPECT_EQ(none, nullptr);
}

}  // namespace
