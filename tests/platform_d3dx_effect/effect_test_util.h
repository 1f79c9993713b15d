// Effects the tests write, on the headless device of the device tests.
#pragma once
#include <string>
#include "platform/d3d/d3dx_effect.h"
#include "tests/platform_d3d/d3d_test_fixture.h"

// Creates an effect from text; the compiler's messages (if any) go to *errors.
inline ID3DXEffect* MakeEffect(IDirect3DDevice9* device, const std::string& text, std::string* errors = nullptr) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* buffer = nullptr;
  HRESULT hr = D3DXCreateEffect(device, text.data(), (UINT)text.size(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr,
                                &effect, &buffer);
  std::string messages = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
  if (buffer) buffer->Release();
  if (errors) *errors = messages;
  else if (hr != D3D_OK) ADD_FAILURE() << messages;
  return hr == D3D_OK ? effect : nullptr;
}

// Runs every pass of the current technique around draw().
template <class Draw>
void RunPasses(ID3DXEffect* effect, Draw draw) {
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  for (UINT p = 0; p < passes; ++p) {
    ASSERT_EQ(effect->BeginPass(p), D3D_OK);
    draw();
    ASSERT_EQ(effect->EndPass(), D3D_OK);
  }
  ASSERT_EQ(effect->End(), D3D_OK);
}

// The device tests' fixture with one more step: a full-screen quad drawn through an effect.
class EffectTest : public DeviceTest {
 protected:
  // Draws through every pass of technique (the current one when null) and reads one pixel.
  Rgba Draw(ID3DXEffect* effect, const char* technique = nullptr) {
    if (technique) {
      EXPECT_EQ(effect->SetTechnique(technique), D3D_OK) << technique;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RunPasses(effect, [&] { DrawFullQuad(0xFFFFFFFF); });
    return ReadPixel(20, 20);
  }
};

// The whole back buffer, for comparing two ways of drawing one picture.
struct Image {
  std::vector<Rgba> pixels;
  int width = 0;
  Rgba at(int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};

// D3DX's row-vector product a x b.
inline D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
