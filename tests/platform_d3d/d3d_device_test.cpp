// Device-level behaviour: clears, default states, targets and viewports, Reset, loss, Present.
#include <time.h>
#include "d3d_test_fixture.h"

namespace {

// Monotonic milliseconds (<chrono> cannot be used here: its unit names do not convert to CP932).
double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // A timespec splits the time into whole seconds and a nanosecond remainder, so the two are
  // scaled apart and added: 2 s and 500000000 ns give 2500.0. Callers subtract two results, so the
  // clock's starting point does not matter.
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

TEST_F(DeviceTest, ClearFillsTheWholeTargetWithTheColour) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 200, 30), 1.0f, 0), D3D_OK);
  ReadBack();
  for (int y : {0, 31, 63})
    for (int x : {0, 31, 63}) EXPECT_TRUE(Near(Pixel(x, y), {10, 200, 30, 255}, 0)) << x << "," << y;
}

TEST_F(DeviceTest, ClearIsLimitedToTheViewportAndRectangles) {
  // This black clear runs while the viewport still covers the target, so the pixels outside the
  // smaller viewport set next have a known colour to keep.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  // Covers x 8..27 (8 + 20 - 1) and y 16..25 (16 + 10 - 1).
  D3DVIEWPORT9 vp = {8, 16, 20, 10, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0);
  D3DRECT rect = {0, 0, 12, 20};  // cut by the viewport to x 8..11, y 16..19
  device->Clear(1, &rect, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0);
  ReadBack();
  // The samples straddle the edges: x 7 and 8 at the viewport's left, 11 and 12 where the green
  // rectangle ends, 27 and 28 at the viewport's right, y 25 and 26 at its bottom. An edge off by
  // one pixel changes one of them.
  EXPECT_TRUE(Near(Pixel(7, 20), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(8, 16), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(11, 19), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(12, 19), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(27, 25), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(28, 25), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(27, 26), {0, 0, 0, 255}, 0));
}

TEST_F(DeviceTest, ClearOfMissingDepthOrStencilFails) {
  Close();
  // D24X8 has depth bits but no stencil bits, so on the same surface the depth clear must succeed
  // and the stencil clear must fail.
  Open(D3DFMT_D24X8, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  // A non-null marker that is not dereferenced: finding null afterwards proves that the failing
  // call still wrote its out parameter.
  IDirect3DSurface9* none = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);  // where the recording device says D3D_OK
  EXPECT_EQ(none, nullptr);
  // With no surface bound, the same depth clear that succeeded above is refused, while a clear of
  // the colour target alone goes on working.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

// One render state and the raw DWORD that GetRenderState must give for it; states that hold a
// float are compared by their bit pattern.
struct StateDefault {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// 0x3F800000 is the bit pattern of 1.0f, and 0xF enables writes to all four colour channels.
// Direct3D's default for D3DRS_ZENABLE depends on whether the device was made with an automatic
// depth buffer; this table takes the case with one.
const StateDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE}, {D3DRS_SPECULARENABLE, FALSE}, {D3DRS_FOGEND, 0x3F800000},
    {D3DRS_STENCILENABLE, FALSE}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILMASK, 0xFFFFFFFF}, {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_LIGHTING, TRUE}, {D3DRS_AMBIENT, 0}, {D3DRS_COLORVERTEX, TRUE}, {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}, {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE}, {D3DRS_POINTSIZE, 0x3F800000}, {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
};

// Used for a new device and for one that was reset, so both are held to the same values. The
// checks are EXPECTs, so one wrong state does not hide the ones after it.
void ExpectDefaultStates(IDirect3DDevice9* device) {
  for (const StateDefault& d : kRenderDefaults) {
    // No entry of the table has this value, so a getter that leaves its output untouched fails the
    // comparison.
    DWORD value = 0xDEAD;
    EXPECT_EQ(device->GetRenderState(d.state, &value), D3D_OK);
    EXPECT_EQ(value, d.value) << "render state " << d.state;
  }
  struct StageDefault { DWORD stage; D3DTEXTURESTAGESTATETYPE type; DWORD value; };
  // Stage 0 is the one active stage by default; the D3DTOP_DISABLE of stage 1 ends the cascade.
  // The coordinate index defaults to the stage's own number, which is why stage 1 expects 1.
  const StageDefault stages[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
      {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
      {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
      {1, D3DTSS_TEXCOORDINDEX, 1}, {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}};
  for (const StageDefault& d : stages) {
    DWORD value = 0xDEAD;
    device->GetTextureStageState(d.stage, d.type, &value);
    EXPECT_EQ(value, d.value) << "stage " << d.stage << " state " << d.type;
  }
  DWORD value;
  device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, (DWORD)D3DTEXF_POINT);
  device->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
  EXPECT_EQ(value, (DWORD)D3DTEXF_NONE);
  device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
  EXPECT_EQ(value, (DWORD)D3DTADDRESS_WRAP);
  D3DMATRIX m;
  device->GetTransform(D3DTS_WORLD, &m);
  D3DMATRIX identity = Identity();
  // A comparison of bytes, stricter than one of floats: a -0.0 where the identity has 0.0 would
  // fail it.
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, DeviceTest::kSize);
  EXPECT_EQ(vp.Height, DeviceTest::kSize);
  EXPECT_EQ(vp.MaxZ, 1.0f);
}

TEST_F(DeviceTest, StartsWithTheDirect3DDefaultStates) { ExpectDefaultStates(device); }

TEST_F(DeviceTest, ResetRestoresEveryDefaultAndAFullViewport) {
  // Each value set from here to the viewport differs from the default that ExpectDefaultStates
  // looks for, so a Reset that left one of them alone would be noticed.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  D3DMATRIX t = Translation(1, 2, 3);
  device->SetTransform(D3DTS_WORLD, &t);
  D3DVIEWPORT9 vp = {1, 2, 3, 4, 0.0f, 1.0f};
  device->SetViewport(&vp);
  IDirect3DTexture9* managed = MakeTexture(1, 1, {0xFF00FF00});
  device->SetTexture(0, managed);
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  ExpectDefaultStates(device);
  // The marker shows that GetTexture wrote null itself and did not just return D3D_OK.
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  EXPECT_EQ(device->GetTexture(0, &bound), D3D_OK);  // an empty stage is no failure
  EXPECT_EQ(bound, nullptr);
  // A managed texture survives the reset and still draws.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Reset emptied the stage, so the texture has to be bound again. Stage 0 is back at
  // D3DTOP_MODULATE: the white quad times the texel 0xFF00FF00 gives pure green.
  device->SetTexture(0, managed);
  DrawFullQuad(0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {0, 255, 0, 255}, 0));
  // The stage is emptied first, so the count of 0 below does not depend on a reference held by the
  // binding.
  device->SetTexture(0, nullptr);
  EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(DeviceTest, ResetFailsWhileDefaultPoolResourcesLive) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DVertexBuffer9* managed = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  // Two resources are alive here. The same call succeeds once the render target is released, with
  // the managed buffer still alive, so it was the D3DPOOL_DEFAULT texture that blocked it.
  EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
  target->Release();
  EXPECT_EQ(device->Reset(&params), D3D_OK);
  managed->Release();
}

TEST_F(DeviceTest, SetRenderTargetResetsTheViewportToTheTarget) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  // The depth range is changed along with the rectangle, so the MinZ and MaxZ checks below also
  // have something to detect.
  D3DVIEWPORT9 small = {4, 4, 8, 8, 0.25f, 0.5f};
  device->SetViewport(&small);
  // GetRenderTarget adds a reference. It keeps the back buffer at hand to be bound again below and
  // must be given back with Release.
  IDirect3DSurface9* back = nullptr;
  device->GetRenderTarget(0, &back);
  ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Y, 0u);
  EXPECT_EQ(vp.Width, 32u);
  EXPECT_EQ(vp.Height, 16u);
  EXPECT_EQ(vp.MinZ, 0.0f);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  // Going back to the back buffer must set the viewport again as well: its width is kSize, neither
  // the texture's 32 nor the 8 set at the start.
  device->SetRenderTarget(0, back);
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, kSize);
  back->Release();
  surface->Release();
  EXPECT_EQ(texture->Release(), 0u);
}

// The back buffer may hold its rows the other way round from a texture target (to be copied to the
// window as it is): the same draws in a viewport give the same locked rows in both, and the target's
// texture drawn over the back buffer shows that picture upright, with clip control and without.
TEST_F(DeviceTest, ATextureTargetAndTheBackBufferHoldTheSamePicture) {
  for (bool clipControl : {true, false}) {
    Close();
    D3D9AllowClipControl(clipControl);
    Open(D3DFMT_D24S8, D3DMULTISAMPLE_NONE);
    // Put back as soon as Open has run, before an ASSERT can leave the test, so a later device
    // does not inherit the false setting.
    D3D9AllowClipControl(true);
    IDirect3DTexture9* texture = nullptr;
    // GetRenderTargetData needs a source and a destination of the same size and format, so the
    // texture has to match the readback surface.
    ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* back = nullptr;
    texture->GetSurfaceLevel(0, &target);
    device->GetRenderTarget(0, &back);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Turning the rows over also reverses the winding of a triangle. With culling on, a flip that
    // did not swap the culled side as well would lose the green triangle.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // One lambda draws into both targets, so a difference in the results comes from the target.
    // Its first Clear counts on a full viewport, which a new device has and which SetRenderTarget
    // restores before the second run; it also wipes the depth left by the first run.
    auto draw = [&] {
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 40), 1.0f, 0);
      D3DVIEWPORT9 vp = {4, 8, 48, 40, 0.0f, 1.0f};
      device->SetViewport(&vp);
      D3DRECT corner = {4, 8, 10, 12};
      device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 255, 0), 1.0f, 0);
      DrawScreenQuad(6, 20, 20, 26, 0xFFFF0000);  // screen pixels, near the top left of the viewport
      // A world triangle pointing up in the right half of the viewport, wound clockwise.
      WorldVertex v[3] = {{0.5f, 0.8f, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0},
                          {0.9f, -0.8f, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0},
                          {0.1f, -0.8f, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0}};
      // With identity transforms the positions are clip coordinates. In the viewport at (4, 8) of
      // 48 x 40, the apex (0.5, 0.8) lands at x = 4 + 0.75 * 48 = 40, y = 8 + 0.1 * 40 = 12, and
      // the base at y = 8 + 0.9 * 40 = 44.
      D3DMATRIX identity = Identity();
      device->SetTransform(D3DTS_WORLD, &identity);
      device->SetTransform(D3DTS_VIEW, &identity);
      device->SetTransform(D3DTS_PROJECTION, &identity);
      device->SetFVF(kWorldFvf);
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(WorldVertex));
    };
    draw();
    ReadBack();
    // Kept as a copy because the ReadBack at the end of the round fills pixels again.
    std::vector<uint8_t> backPixels = pixels;
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    draw();
    ASSERT_EQ(device->GetRenderTargetData(target, readback), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(readback->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Copied before UnlockRect, since pBits is valid only while the surface is locked. Pitch *
    // kSize takes whole rows, with any padding they have.
    std::vector<uint8_t> targetPixels((const uint8_t*)locked.pBits, (const uint8_t*)locked.pBits + locked.Pitch * kSize);
    readback->UnlockRect();
    EXPECT_EQ(targetPixels, backPixels) << "clip control " << clipControl;
    // Spot checks of the picture itself, rows from the top.
    EXPECT_TRUE(Near(Pixel(5, 9), {255, 255, 0, 255}, 0)) << clipControl;
    EXPECT_TRUE(Near(Pixel(10, 22), {255, 0, 0, 255}, 0)) << clipControl;
    EXPECT_TRUE(Near(Pixel(40, 16), {0, 255, 0, 255}, 0)) << clipControl;  // the apex half is near the top
    EXPECT_TRUE(Near(Pixel(30, 16), {0, 0, 40, 255}, 0)) << clipControl;
    EXPECT_TRUE(Near(Pixel(40, 42), {0, 255, 0, 255}, 0)) << clipControl;
    EXPECT_TRUE(Near(Pixel(2, 2), {0, 0, 40, 255}, 0)) << clipControl;
    // The target's texture over the whole back buffer, texel for pixel.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    // Wipes the picture drawn earlier, so the match below can come only from the texture.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetTexture(0, texture);
    DrawFullQuad(0xFFFFFFFF);
    device->SetTexture(0, nullptr);
    ReadBack();
    EXPECT_EQ(pixels, backPixels) << "clip control " << clipControl;
    target->Release();
    back->Release();
    EXPECT_EQ(texture->Release(), 0u);
  }
}

TEST_F(DeviceTest, InjectedLossIsReportedUntilReset) {
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  // A real loss passes through the same two states: first lost, when the device cannot be
  // recovered yet, then not reset, when Reset may bring it back.
  D3D9InjectDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3D9InjectDeviceState(device, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, SceneBracketsAndPresent) {
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  // The refused second BeginScene must leave the open scene as it was: the EndScene after it still
  // succeeds.
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, PresentIsPacedToTheRefreshRateWithoutVerticalBlank) {
  // The offscreen display has no vertical blank: interval one holds presents to 60 per second.
  params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  // The interval is a presentation parameter, so it reaches the device through Reset.
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  D3D9SetPresentPacing(true);
  double start = NowMs();
  for (int i = 0; i < 4; ++i) device->Present(nullptr, nullptr, nullptr, nullptr);
  double paced = NowMs() - start;
  D3D9SetPresentPacing(false);
  start = NowMs();
  for (int i = 0; i < 4; ++i) device->Present(nullptr, nullptr, nullptr, nullptr);
  double unpaced = NowMs() - start;
  // The first of the four presents may return at once, which leaves three waits of about 16.7 ms,
  // 50 ms in all; the bound of 45 allows for some timing slack.
  EXPECT_GE(paced, 45.0);  // three full periods of 16.7 ms at least
  EXPECT_LT(unpaced, 45.0);
}

TEST_F(DeviceTest, MultisampledBackBufferReadsBackResolved) {
  Close();
  Open(D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawScreenQuad(8, 8, 24, 24, 0xFFFF8000);
  ReadBack();
  // Both samples lie well away from the quad's edges, where resolving mixes covered and uncovered
  // samples, so exact colours can be expected.
  EXPECT_TRUE(Near(Pixel(16, 16), {255, 128, 0, 255}, 0));
  EXPECT_TRUE(Near(Pixel(30, 30), {0, 0, 0, 255}, 0));
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, ResourcesOutliveTheDevice) {
  IDirect3DTexture9* texture = MakeTexture(2, 2, {1, 2, 3, 4});
  IDirect3DVertexBuffer9* vb = nullptr;
  device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawFullQuad(0xFFFFFFFF);  // gives the texture its GL object
  device->SetTexture(0, nullptr);
  // The fixture's own surface goes before the device, and both pointers are cleared once released
  // so that nothing uses them afterwards.
  readback->Release();
  readback = nullptr;
  // The texture and the vertex buffer are still alive here, so a count of 0 means that they hold
  // no counted reference to the device.
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
  IDirect3DDevice9* owner = reinterpret_cast<IDirect3DDevice9*>(1);
  // The texture is still a valid object, but it has no device to hand out and must report that.
  // The two releases below then destroy the resources with the device already gone.
  EXPECT_EQ(texture->GetDevice(&owner), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
}

}  // namespace
