// A headless device with a small back buffer and helpers that draw and read pixels back.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3d_vertex_layout.h"

// Gives each test a device with a 64 x 64 back buffer and turns what it draws into numbers to
// compare. SetUp goes through Open, which makes the Direct3D object, the device and a
// system-memory surface; TearDown goes through Close, which releases them in the opposite order.
// Draws land on the current render target, ReadBack copies the back buffer into a byte vector, and
// Pixel looks only at that copy, so a draw shows up only after another ReadBack. The free helpers
// build vertices, matrices and colours for the tests.
struct Rgba {
  int r, g, b, a;
};

// The tolerance is inclusive and holds for each channel by itself, alpha too, so expected colours
// must name an alpha.
inline bool Near(const Rgba& x, const Rgba& y, int tolerance) {
  return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance &&
         std::abs(x.a - y.a) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Pre-transformed vertex: D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 (0x144).
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// World vertex: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 (0x1D2).
struct WorldVertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
  float u, v;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Direct3D multiplies row vectors from the left, so the offset sits in the fourth row.
inline D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

// Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, the form float render states
// take.
inline DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

class DeviceTest : public ::testing::Test {
 public:
  static constexpr UINT kSize = 64;

 protected:

  void SetUp() override { Open(D3DFMT_D24S8, D3DMULTISAMPLE_NONE); }
  void TearDown() override { Close(); }

  // A failed ASSERT returns from this function only; Close still works then, as it tests each
  // pointer for null.
  void Open(D3DFORMAT depth, D3DMULTISAMPLE_TYPE samples) {
    D3D9SetPresentPacing(false);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    params = {};
    params.BackBufferWidth = kSize;
    params.BackBufferHeight = kSize;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.MultiSampleType = samples;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    params.AutoDepthStencilFormat = depth;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, &device),
              D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback,
                                                  nullptr),
              D3D_OK);
  }

  void Close() {
    if (readback) readback->Release();
    readback = nullptr;
    if (device) {
      // The count must reach zero, so a reference to the device that a test leaves behind fails
      // that test here.
      EXPECT_EQ(device->Release(), 0u);
    }
    device = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
  }

  // Reads the whole back buffer; Pixel() then looks up single pixels.
  void ReadBack() {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, readback), D3D_OK);
    back->Release();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(readback->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Whole rows are copied, padding included, because Pixel steps by the same pitch.
    pixels.assign((const uint8_t*)locked.pBits, (const uint8_t*)locked.pBits + locked.Pitch * kSize);
    pitch = locked.Pitch;
    readback->UnlockRect();
  }

  Rgba Pixel(int x, int y) {
    const uint8_t* p = pixels.data() + y * pitch + x * 4;  // B, G, R, A in memory
    return {p[2], p[1], p[0], p[3]};
  }

  // Copies the whole back buffer on each call; for several pixels of one image, call ReadBack once
  // and then Pixel.
  Rgba ReadPixel(int x, int y) {
    ReadBack();
    return Pixel(x, y);
  }

  // A pre-transformed quad over pixels [x1, x2) x [y1, y2), drawn as a fan with the D3D9 -0.5 offsets.
  void DrawScreenQuad(float x1, float y1, float x2, float y2, D3DCOLOR color, float z = 0.0f) {
    // Pixel centres lie on whole coordinates, so 0 to 8 becomes -0.5 to 7.5 and covers pixels 0 to
    // 7. The corners run clockwise on screen, which the default culling keeps.
    ScreenVertex v[4] = {
        {x1 - 0.5f, y1 - 0.5f, z, 1.0f, color, 0.0f, 0.0f},
        {x2 - 0.5f, y1 - 0.5f, z, 1.0f, color, 1.0f, 0.0f},
        {x2 - 0.5f, y2 - 0.5f, z, 1.0f, color, 1.0f, 1.0f},
        {x1 - 0.5f, y2 - 0.5f, z, 1.0f, color, 0.0f, 1.0f},
    };
    ASSERT_EQ(device->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  }

  void DrawFullQuad(D3DCOLOR color, float z = 0.0f) { DrawScreenQuad(0, 0, kSize, kSize, color, z); }

  // A texture of w x h A8R8G8B8 texels given as ARGB values.
  IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& texels,
                                 D3DPOOL pool = D3DPOOL_MANAGED) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, pool, &texture, nullptr), D3D_OK);
    // EXPECT is used above because ASSERT cannot return a value; the caller owns the returned
    // reference.
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Goes row by row, since the locked pitch may exceed w * 4.
    for (UINT y = 0; y < h; ++y)
      std::memcpy((uint8_t*)locked.pBits + y * locked.Pitch, &texels[y * w], w * 4);
    texture->UnlockRect(0);
    return texture;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* readback = nullptr;
  D3DPRESENT_PARAMETERS params{};
  std::vector<uint8_t> pixels;
  int pitch = 0;
};

inline UINT FvfSize(DWORD fvf) { return FvfVertexSize(fvf); }

// Drops the colour's own alpha and answers 255, matching a back buffer without alpha.
inline Rgba Unpack(D3DCOLOR c) { return {(int)((c >> 16) & 0xFF), (int)((c >> 8) & 0xFF), (int)(c & 0xFF), 255}; }
