// Resources: descriptions, locks that keep their contents, reference counts, vertex declarations,
// and textures made and filled on a second thread while the main thread draws.
#include <atomic>
#include <thread>
#include "d3d_test_fixture.h"

namespace {

// Lighting and depth testing are off and the target is cleared to zero, so a pixel that is read
// back depends on the test's own draws and not on light or depth. The base SetUp has to run first,
// because the calls after it use the device.
class ResourceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  }
};

TEST_F(ResourceTest, BufferLockReturnsThePreviousContents) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  D3DVERTEXBUFFER_DESC desc;
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 256u);
  EXPECT_EQ(desc.FVF, kScreenFvf);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  uint8_t* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, (void**)&p, 0), D3D_OK);
  // Each byte holds its own offset, so any window into the buffer shows which offset it starts at.
  for (int i = 0; i < 256; ++i) p[i] = (uint8_t)i;
  vb->Unlock();
  // A lock at offset 16 must point at byte 16, so p[0] is 16 and p[31] is 47. Direct3D lets
  // D3DLOCK_DISCARD lose the old contents, but this device is held to keeping them under that flag
  // as well.
  for (DWORD flags : {0ul, (unsigned long)D3DLOCK_DISCARD, (unsigned long)D3DLOCK_READONLY}) {
    ASSERT_EQ(vb->Lock(16, 32, (void**)&p, flags), D3D_OK);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 16 + i) << "flags " << flags;
    vb->Unlock();
  }
  // 250 + 10 = 260 passes the end at 256, so the lock is refused. A refused lock leaves nothing
  // locked, which is why the Unlock after it fails too.
  EXPECT_EQ(vb->Lock(250, 10, (void**)&p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  vb->Release();

  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  D3DINDEXBUFFER_DESC idesc;
  ib->GetDesc(&idesc);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(idesc.Size, 64u);
  ib->Lock(0, 0, (void**)&p, 0);
  // The last byte of the buffer, written through one lock and read through another, shows that a
  // lock of size 0 covers all 64 bytes.
  p[63] = 99;
  ib->Unlock();
  ib->Lock(0, 0, (void**)&p, D3DLOCK_READONLY);
  EXPECT_EQ(p[63], 99);
  ib->Unlock();
  ib->Release();
}

TEST_F(ResourceTest, TextureLockReadsBackWhatWasWritten) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DSURFACE_DESC desc;
  // Level 1 halves both sides of the 8x4 top level, giving 4x2.
  texture->GetLevelDesc(1, &desc);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Eight texels of two bytes each, with no padding between rows.
  EXPECT_EQ(locked.Pitch, 16);
  ((WORD*)((uint8_t*)locked.pBits + 3 * locked.Pitch))[7] = 0x1234;
  texture->UnlockRect(0);
  // Right and bottom are exclusive, so this is the 2x2 corner that starts at texel (6, 2). pBits
  // points at that texel while Pitch still spans a full row, so row 1, column 1 of the lock is
  // texel (7, 3), the one written above.
  RECT rect = {6, 2, 8, 4};
  ASSERT_EQ(texture->LockRect(0, &locked, &rect, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(((WORD*)((uint8_t*)locked.pBits + locked.Pitch))[1], 0x1234);
  texture->UnlockRect(0);
  // The right edge of 9 lies one past the width of 8.
  RECT outside = {6, 2, 9, 4};
  EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  // The level surface shares the texture's reference count and its contents.
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  // One reference from creation, one through the level surface and this one make 3. The releases
  // below bring the shared count to 2, then 1 through the surface, then 0.
  EXPECT_EQ(texture->AddRef(), 3u);
  texture->Release();
  ASSERT_EQ(level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(((WORD*)((uint8_t*)locked.pBits + 3 * locked.Pitch))[7], 0x1234);
  level->UnlockRect();
  EXPECT_EQ(level->Release(), 1u);
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(ResourceTest, RenderTargetsAreNotLockable) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked;
  EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DTexture9* managed = nullptr;
  // A render target must live in the default pool. The failed call has to leave the output pointer
  // null.
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(managed, nullptr);
  target->Release();
  IDirect3DSurface9* depth = nullptr;
  // Each format must be reported back exactly as it was asked for. The pointer is reused, so every
  // pass releases its surface before the next one overwrites it.
  for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}) {
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, f, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr), D3D_OK);
    D3DSURFACE_DESC desc;
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Format, f);
    EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_DEPTHSTENCIL);
    depth->Release();
  }
}

TEST_F(ResourceTest, VertexBufferChangesAppearAfterUnlock) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &vb,
                                       nullptr),
            D3D_OK);
  ScreenVertex* v = nullptr;
  vb->Lock(0, 0, (void**)&v, 0);
  // Direct3D 9 puts pixel centres on whole coordinates, so edges at -0.5 and 7.5 cover exactly
  // pixels 0 to 7.
  ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0}, {7.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0},
                          {7.5f, 7.5f, 0, 1, 0xFFFF0000, 0, 0}, {-0.5f, 7.5f, 0, 1, 0xFFFF0000, 0, 0}};
  std::memcpy(v, quad, sizeof quad);
  vb->Unlock();
  device->SetFVF(kScreenFvf);
  device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
  EXPECT_TRUE(Near(ReadPixel(4, 4), {255, 0, 0, 255}, 0));
  // The returned pointer already stands at the locked offset, so v is the third vertex, the corner
  // at (7.5, 7.5). The buffer has been drawn once by now, so the second draw must pick up a change
  // to data already in use. Pixel (6, 6) lies near that corner and therefore turns mostly green.
  vb->Lock(sizeof(ScreenVertex) * 2, sizeof(ScreenVertex), (void**)&v, 0);  // one corner turns green
  v->color = 0xFF00FF00;
  vb->Unlock();
  device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
  EXPECT_GT(ReadPixel(6, 6).g, 100);
  device->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

TEST_F(ResourceTest, VertexDeclarationDescribesTheSameVertex) {
  // Offsets 0, 16 and 20 follow from a 16-byte position and a 4-byte colour. They must match the
  // layout of ScreenVertex, since the draw below passes such vertices.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  UINT count = 0;
  declaration->GetDeclaration(nullptr, &count);
  // A null array asks for the count alone, and the count includes the end marker: three elements
  // plus one.
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
  ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFF0000FF, 0, 0}, {7.5f, -0.5f, 0, 1, 0xFF0000FF, 0, 0},
                          {7.5f, 7.5f, 0, 1, 0xFF0000FF, 0, 0}, {-0.5f, 7.5f, 0, 1, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  EXPECT_TRUE(Near(ReadPixel(4, 4), {0, 0, 255, 255}, 0));
  // Starts at 1 so that the 0 must have been written by GetFVF: with a declaration set, no FVF is
  // in force.
  DWORD fvf = 1;
  device->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0u);
  // Unbinds the declaration first, so that the test's reference is the last one and Release
  // returns 0.
  device->SetVertexDeclaration(nullptr);
  EXPECT_EQ(declaration->Release(), 0u);
}

TEST_F(ResourceTest, TextureFilledOnAnotherThreadAppearsOnTheNextDraw) {
  IDirect3DTexture9* busy = MakeTexture(1, 1, {0xFF202020});
  std::atomic<bool> done{false};
  IDirect3DTexture9* made = nullptr;
  IDirect3DTexture9* refilled = MakeTexture(4, 4, std::vector<D3DCOLOR>(16, 0xFFFF0000));
  device->SetTexture(0, refilled);
  DrawFullQuad(0xFFFFFFFF);  // refilled now has its GL object, red
  std::thread loader([&] {
    // The loader thread creates and fills a new texture and rewrites an existing one.
    IDirect3DTexture9* t = nullptr;
    // On failure t stays null and the main thread's ASSERT_NE reports it. An ASSERT in here would
    // only return from the lambda, not end the test.
    if (device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) == D3D_OK) {
      D3DLOCKED_RECT locked;
      t->LockRect(0, &locked, nullptr, 0);
      for (int i = 0; i < 16; ++i) ((D3DCOLOR*)locked.pBits)[i] = 0xFF00FF00;
      t->UnlockRect(0);
    }
    D3DLOCKED_RECT locked;
    refilled->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) ((D3DCOLOR*)((uint8_t*)locked.pBits + y * locked.Pitch))[x] = 0xFF0000FF;
    refilled->UnlockRect(0);
    made = t;
    done = true;
  });
  // Meanwhile the main thread keeps drawing with other textures.
  device->SetTexture(0, busy);
  int frames = 0;
  // Draws until the loader is done, and at least three times even if it finishes first, so that
  // drawing goes on around the loader's work.
  while (!done || frames < 3) {
    DrawFullQuad(0xFFFFFFFF);
    ++frames;
  }
  // made is a plain pointer, so it is read only after the join, when the loader can no longer
  // write it.
  loader.join();
  ASSERT_NE(made, nullptr);
  // The new texture goes on the left and the rewritten one on the right, so one read-back checks
  // both: green at (4, 4), blue at (12, 4). Red on the right would mean that the earlier upload
  // was still in use.
  device->SetTexture(0, made);
  DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device->SetTexture(0, refilled);
  DrawScreenQuad(8, 0, 16, 8, 0xFFFFFFFF);
  ReadBack();
  EXPECT_TRUE(Near(Pixel(4, 4), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(12, 4), {0, 0, 255, 255}, 0));
  device->SetTexture(0, nullptr);
  made->Release();
  refilled->Release();
  busy->Release();
}

TEST_F(ResourceTest, DrawingFromAnotherThreadIsRefused) {
  // All three start as D3D_OK, so an error code afterwards shows that the call ran and was
  // refused. They are checked only after the join.
  HRESULT draw = D3D_OK, clear = D3D_OK, present = D3D_OK;
  ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0}, {7.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0},
                          {7.5f, 7.5f, 0, 1, 0xFFFF0000, 0, 0}, {-0.5f, 7.5f, 0, 1, 0xFFFF0000, 0, 0}};
  device->SetFVF(kScreenFvf);
  std::thread other([&] {
    draw = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    clear = device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    present = device->Present(nullptr, nullptr, nullptr, nullptr);
  });
  other.join();
  EXPECT_EQ(draw, D3DERR_INVALIDCALL);
  EXPECT_EQ(clear, D3DERR_INVALIDCALL);
  EXPECT_EQ(present, D3DERR_INVALIDCALL);
  // The same draw with the same arguments succeeds on the test's own thread, so the refusal came
  // from the calling thread and not from the arguments.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  EXPECT_TRUE(Near(ReadPixel(4, 4), {255, 0, 0, 255}, 0));
}

TEST_F(ResourceTest, ResourcesReleasedOnAnotherThreadAreFreedSafely) {
  std::vector<IDirect3DTexture9*> textures;
  for (int i = 0; i < 8; ++i) {
    textures.push_back(MakeTexture(2, 2, {1, 2, 3, 4}));
    // Each texture is bound and drawn once, so that it has a GL object to free by the time it is
    // released.
    device->SetTexture(0, textures.back());
    DrawFullQuad(0xFFFFFFFF);
  }
  // Unbinds the last texture, so that the releases on the other thread do not concern one the
  // device still has set.
  device->SetTexture(0, nullptr);
  std::thread releaser([&] {
    for (IDirect3DTexture9* t : textures) t->Release();
  });
  releaser.join();
  DrawFullQuad(0xFF00FF00);  // the main thread frees the GL names at its next call
  EXPECT_TRUE(Near(ReadPixel(4, 4), {0, 255, 0, 255}, 0));
}

}  // namespace
