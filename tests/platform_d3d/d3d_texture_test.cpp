// Textures on the draw path: stage operations, unbound stages, formats, filters and addressing,
// float targets, render-to-texture and cube maps.
#include "d3d_test_fixture.h"

namespace {

// Checks texturing by drawing small quads and comparing pixels of the back buffer with colours
// worked out by hand. Each test sets texture, stage and sampler states on the device, draws, and
// reads the result through the base fixture. SetUp runs again for each test on a new device, so
// states left behind do not reach the next test, but inside a test they carry over from one draw
// or table row to the next. The back buffer has no alpha, so tests that care about alpha blend it
// into the colour over black. Textures are unbound and released before the base fixture checks
// that the device's reference count falls to zero.
class TextureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // As the engine sets stage 0: texture x diffuse for colour and alpha (an unbound texture is white).
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With depth out of play, later quads simply cover earlier ones, and the clears in the tests
    // need to name only the colour target.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  }
};

TEST_F(TextureTest, NullTextureReadsWhite) {
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_XRGB(40, 80, 120));
  EXPECT_TRUE(Near(ReadPixel(4, 4), {40, 80, 120, 255}, 0));
  // The modulated draw above would look the same if the texture were skipped altogether; selecting
  // the texture argument by itself shows that white is really what is read.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);  // the texture alone: white
  DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_XRGB(40, 80, 120));
  EXPECT_TRUE(Near(ReadPixel(4, 4), {255, 255, 255, 255}, 0));
}

// The first digit in an argument name is the stage and the second the argument, so arg12 is
// COLORARG2 of stage 1. An argument of 0 is D3DTA_DIFFUSE; it stands where the operation ignores
// that argument or the stage is disabled.
struct StageCase {
  const char* name;
  DWORD op0, arg01, arg02, op1, arg11, arg12;
  Rgba expected;
};

TEST_F(TextureTest, StageOperationsOnTwoStages) {
  // Texture (200, 100, 50), diffuse (128, 128, 255), texture factor (10, 20, 30).
  IDirect3DTexture9* texture = MakeTexture(1, 1, {D3DCOLOR_XRGB(200, 100, 50)});
  // Products are scaled by 255: modulate gives red 200 x 128 / 255 = 100, and modulate2x doubles
  // that before rounding, 200.8, hence 201. Add saturates: red 200 + 128 = 328 is stored as 255,
  // while green 100 + 128 = 228 fits. Complement is 255 minus the texel, 55 for red. In the last
  // row stage 0 passes on the factor and stage 1 multiplies it by diffuse: 10 x 128 / 255 = 5.
  const StageCase cases[] = {
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {100, 50, 50, 255}},
      {"select1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {200, 100, 50, 255}},
      {"select2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {128, 128, 255, 255}},
      {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {201, 100, 100, 255}},
      {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {255, 228, 255, 255}},
      {"tfactor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0, {10, 20, 30, 255}},
      {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, D3DTOP_DISABLE, 0, 0, {55, 155, 205, 255}},
      {"stage1 add current", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_ADD, D3DTA_TFACTOR, D3DTA_CURRENT,
       {210, 120, 80, 255}},
      {"stage1 modulate diffuse", D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_MODULATE, D3DTA_CURRENT,
       D3DTA_DIFFUSE, {5, 10, 30, 255}},
  };
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_XRGB(10, 20, 30));
  // Each row writes all six states, so nothing from the row before can leak in. A disabled stage 1
  // ends the chain and leaves the result of stage 0 as the output.
  for (const StageCase& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op0);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg01);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg02);
    device->SetTextureStageState(1, D3DTSS_COLOROP, c.op1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, c.arg11);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, c.arg12);
    DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_XRGB(128, 128, 255));
    // The tolerance of 2 allows for rounding in the arithmetic. The second ReadPixel runs only
    // when the check fails, to put the actual colour in the message.
    EXPECT_TRUE(Near(ReadPixel(4, 4), c.expected, 2)) << c.name << " got " << ReadPixel(4, 4);
  }
  device->SetTexture(0, nullptr);
  texture->Release();
}

// Only multiply-add and lerp read a third argument, COLORARG0, which arg0 supplies; the other rows
// leave it 0.
struct GeneratedOpCase {
  const char* name;
  DWORD op, arg0;
  Rgba expected;
};

// Every operation the generated stages know beyond the table above, one pixel each, on values that
// keep every result inside 0..255: texture (112, 144, 108, alpha 68), diffuse (52, 80, 52, alpha
// 204), texture factor (32, 136, 144, alpha 132). The back buffer has no alpha to read.
TEST_F(TextureTest, EveryGeneratedOperationOnePixel) {
  IDirect3DTexture9* texture = MakeTexture(1, 1, {D3DCOLOR_ARGB(68, 112, 144, 108)});
  // Red channel, with texture 112 and diffuse 52: add smooth is 112 + 52 - 112 x 52 / 255 = 141.
  // Blending by diffuse alpha, 204 / 255 = 0.8, is 0.8 x 112 + 0.2 x 52 = 100. The premultiplied
  // blend and the inverse-alpha modulate share their expected colour because argument 1 is the
  // texture, so both use its alpha: 112 + 52 x (1 - 68 / 255) = 150. The dot product subtracts a
  // half from each channel, sums the three products, multiplies by 4 and writes the one result,
  // 29, to red, green and blue.
  const GeneratedOpCase cases[] = {
      {"modulate4x", D3DTOP_MODULATE4X, 0, {91, 181, 88, 255}},
      {"addsigned: a1 + a2 - 0.5", D3DTOP_ADDSIGNED, 0, {37, 97, 33, 255}},
      {"addsigned2x", D3DTOP_ADDSIGNED2X, 0, {73, 193, 65, 255}},
      {"subtract", D3DTOP_SUBTRACT, 0, {60, 64, 56, 255}},
      {"addsmooth", D3DTOP_ADDSMOOTH, 0, {141, 179, 138, 255}},
      {"blend by diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, 0, {100, 131, 97, 255}},
      {"blend by texture alpha", D3DTOP_BLENDTEXTUREALPHA, 0, {68, 97, 67, 255}},
      {"blend by factor alpha", D3DTOP_BLENDFACTORALPHA, 0, {83, 113, 81, 255}},
      {"blend by premultiplied texture alpha", D3DTOP_BLENDTEXTUREALPHAPM, 0, {150, 203, 146, 255}},
      {"modulate alpha, add colour", D3DTOP_MODULATEALPHA_ADDCOLOR, 0, {126, 165, 122, 255}},
      {"modulate colour, add alpha", D3DTOP_MODULATECOLOR_ADDALPHA, 0, {91, 113, 90, 255}},
      {"modulate inverse alpha, add colour", D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0, {150, 203, 146, 255}},
      {"modulate inverse colour, add alpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0, {97, 103, 98, 255}},
      {"dot product 3", D3DTOP_DOTPRODUCT3, 0, {29, 29, 29, 255}},
      {"multiply-add: a0 + a1 x a2", D3DTOP_MULTIPLYADD, D3DTA_TFACTOR, {55, 181, 166, 255}},
      {"lerp by a0", D3DTOP_LERP, D3DTA_TFACTOR, {60, 114, 84, 255}},
  };
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(132, 32, 136, 144));
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  for (const GeneratedOpCase& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    // Set for each row as well, so that the factor chosen for multiply-add does not linger in a
    // row that names something else.
    device->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
    DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_ARGB(204, 52, 80, 52));
    EXPECT_TRUE(Near(ReadPixel(4, 4), c.expected, 2)) << c.name << " got " << ReadPixel(4, 4);
  }
  // The current alpha is stage 0's result: 54 of 255 blends the factor over the texture on stage 1.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Stage 0 now selects the texture's colour, but its alpha is still texture times diffuse, 68 x
  // 204 / 255 = 54. Red is therefore 32 x 54 / 255 + 112 x 201 / 255 = 95. Using the texture's or
  // the diffuse alpha instead would give 91 or 48, both outside the tolerance.
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_ARGB(204, 52, 80, 52));
  EXPECT_TRUE(Near(ReadPixel(4, 4), {95, 142, 116, 255}, 2)) << "blend by current alpha got " << ReadPixel(4, 4);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTexture(0, nullptr);
  texture->Release();
}

// Writes new texels into the stage 0 texture while both stages are bound, then draws again without
// calling SetTexture. The upload must therefore reach the next draw and must not disturb what
// stage 1 samples.
TEST_F(TextureTest, RefillingOneStageTextureLeavesTheOtherStageBound) {
  IDirect3DTexture9* first = MakeTexture(1, 1, {D3DCOLOR_XRGB(255, 0, 0)});
  IDirect3DTexture9* grey = MakeTexture(1, 1, {D3DCOLOR_XRGB(128, 128, 128)});
  device->SetTexture(0, first);
  device->SetTexture(1, grey);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadPixel(4, 4), {128, 0, 0, 255}, 1));
  D3DLOCKED_RECT locked;
  first->LockRect(0, &locked, nullptr, 0);
  *(D3DCOLOR*)locked.pBits = D3DCOLOR_XRGB(0, 255, 0);
  first->UnlockRect(0);
  DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);  // stage 1 must still read the grey texture
  // Green 255 times grey 128 is 128. If the refill had left the green texture on stage 1 as well,
  // green would read 255.
  EXPECT_TRUE(Near(ReadPixel(4, 4), {0, 128, 0, 255}, 1)) << ReadPixel(4, 4);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  first->Release();
  grey->Release();
}

// The back buffer cannot show alpha, so blending over the black target from SetUp turns it into
// brightness.
TEST_F(TextureTest, AlphaOperationsFeedBlending) {
  IDirect3DTexture9* texture = MakeTexture(1, 1, {D3DCOLOR_ARGB(128, 255, 255, 255)});
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // 128 x 128 / 255 = 64 is the alpha, and white scaled by it over black reads 64. Were only one
  // of the two alphas used, the pixel would read 128.
  DrawScreenQuad(0, 0, 8, 8, D3DCOLOR_ARGB(128, 255, 255, 255));  // alpha 0.5 x 0.5
  EXPECT_NEAR(ReadPixel(4, 4).r, 64, 2);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(TextureTest, FormatsDecodeToTheSameColours) {
  // The texel is written as one number with its first-named channel in the highest bits:
  // 0x80C08040 is alpha 128, red 192, green 128, blue 64. The X8 row stores zero in its unused
  // byte and still expects alpha 255, so that byte must not be taken for alpha.
  struct FormatCase { D3DFORMAT format; uint32_t texel; int bytes; Rgba expected; };
  const FormatCase cases[] = {
      {D3DFMT_A8R8G8B8, 0x80C08040u, 4, {192, 128, 64, 128}},
      {D3DFMT_X8R8G8B8, 0x00C08040u, 4, {192, 128, 64, 255}},
      {D3DFMT_R5G6B5, 0xF800u, 2, {255, 0, 0, 255}},
      {D3DFMT_R5G6B5, 0x07E0u, 2, {0, 255, 0, 255}},
      {D3DFMT_A1R5G5B5, 0x801Fu, 2, {0, 0, 255, 255}},
      {D3DFMT_A4R4G4B4, 0xF0F0u, 2, {0, 255, 0, 255}},
  };
  // The output alpha goes through blending: ONE / ZERO writes the colour, the alpha is checked by
  // modulating with a black target under SRCALPHA.
  for (const FormatCase& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // Two-byte formats take only the low half of the 32-bit value, which comes first in memory on
    // a little-endian machine.
    std::memcpy(locked.pBits, &c.texel, c.bytes);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    // The previous row leaves blending on; the colour check needs it off, or a texel alpha of 128
    // would darken the result.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(ReadPixel(4, 4), {c.expected.r, c.expected.g, c.expected.b, 255}, 1))
        << "format " << c.format << " got " << ReadPixel(4, 4);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // Only the colour operation changes. Alpha is still texture times diffuse, so white under
    // SRCALPHA and ZERO reads as the texel's alpha, 128 for the first row.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);  // white, scaled by the texel alpha
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_NEAR(ReadPixel(4, 4).r, c.expected.a, 1) << "alpha of format " << c.format;
    // The next row's colour check relies on texture times diffuse again.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTexture(0, nullptr);
    texture->Release();
  }
}

TEST_F(TextureTest, CompressedBlocksDecode) {
  // One 4 x 4 block each: colour 0 pure green (RGB565 0x07E0) with every index 0, alpha fully opaque.
  struct DxtCase { D3DFORMAT format; int pitch; std::vector<uint8_t> block; };
  const std::vector<uint8_t> color = {0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
  std::vector<uint8_t> dxt3(8, 0xFF), dxt5 = {0xFF, 0x00, 0, 0, 0, 0, 0, 0};
  // In DXT3 and DXT5 the 8 alpha bytes come before the 8 colour bytes, so the same colour block is
  // appended to each and makes 16 bytes.
  dxt3.insert(dxt3.end(), color.begin(), color.end());
  dxt5.insert(dxt5.end(), color.begin(), color.end());
  const DxtCase cases[] = {{D3DFMT_DXT1, 8, color}, {D3DFMT_DXT3, 16, dxt3}, {D3DFMT_DXT5, 16, dxt5}};
  for (const DxtCase& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // For compressed formats the pitch counts one row of 4 x 4 blocks, not one row of texels; this
    // texture is a single block wide, so the pitch equals the block size.
    EXPECT_EQ(locked.Pitch, c.pitch);
    std::memcpy(locked.pBits, c.block.data(), c.block.size());
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Blending over black lets one pixel check colour and alpha together: a decoded alpha below
    // 255 would pull green under 255.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(ReadPixel(4, 4), {0, 255, 0, 255}, 1)) << "format " << c.format << " " << ReadPixel(4, 4);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, nullptr);
    texture->Release();
  }
}

TEST_F(TextureTest, AddressModesAndFilters) {
  IDirect3DTexture9* texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
  device->SetTexture(0, texture);
  // Spelled out by hand because DrawScreenQuad fixes u to 0..1, while this quad needs u from 0 to
  // 2 over 16 pixels. Pixel x then samples u = (x + 0.5) / 8: pixel 1 is at 0.19, in the red
  // texel, and pixel 9 at 1.19, which wraps to the same place.
  ScreenVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {15.5f, -0.5f, 0, 1, 0xFFFFFFFF, 2, 0},
                       {15.5f, 7.5f, 0, 1, 0xFFFFFFFF, 2, 1}, {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0, 1}};
  device->SetFVF(kScreenFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  ReadBack();
  // WRAP repeats: red, blue, red, blue in four-pixel runs.
  EXPECT_EQ(Pixel(1, 4).r, 255);
  EXPECT_EQ(Pixel(5, 4).b, 255);
  EXPECT_EQ(Pixel(9, 4).r, 255);
  EXPECT_EQ(Pixel(13, 4).b, 255);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  ReadBack();
  // This is the pixel that tells the modes apart: it was red under WRAP. Pixel 13 is blue either
  // way.
  EXPECT_EQ(Pixel(9, 4).b, 255);  // past u = 1 the edge texel repeats
  EXPECT_EQ(Pixel(13, 4).b, 255);
  // LINEAR blends neighbouring texels; NONE acts as POINT.
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  // Pixel 4 samples u = 4.5 / 8 = 0.5625, between the texel centres at 0.25 and 0.75. The weights
  // are 0.375 red and 0.625 blue, about 96 and 159, so 40 leaves a wide margin.
  Rgba mid = ReadPixel(4, 4);
  EXPECT_GT(mid.r, 40);
  EXPECT_GT(mid.b, 40);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  // Zero tolerance, since any filtering would show: at pixel 5 a linear filter would mix in one
  // eighth red.
  EXPECT_TRUE(Near(ReadPixel(5, 4), {0, 0, 255, 255}, 0));
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(TextureTest, MipLevelsAreChosenBySize) {
  IDirect3DTexture9* texture = nullptr;
  // A level count of 0 asks for the full chain, 16, 8, 4, 2 and 1 texels wide, hence the five
  // levels checked next.
  ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  ASSERT_EQ(texture->GetLevelCount(), 5u);
  const D3DCOLOR colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFFFFFF};
  for (UINT level = 0; level < 5; ++level) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    EXPECT_EQ(desc.Width, 16u >> level);
    D3DLOCKED_RECT locked;
    texture->LockRect(level, &locked, nullptr, 0);
    // Each level has its own size and pitch, so both are asked for anew. One flat colour per level
    // makes the sampled colour name the level.
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x) ((D3DCOLOR*)((uint8_t*)locked.pBits + y * locked.Pitch))[x] = colours[level];
    texture->UnlockRect(level);
  }
  device->SetTexture(0, texture);
  // The mip filter is off by default, and then the small quad would read level 0 too.
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);  // 16 texels onto 4 pixels: level 2
  EXPECT_TRUE(Near(ReadPixel(1, 1), Unpack(colours[2]), 0)) << ReadPixel(1, 1);
  // One texel per pixel now, so the level is log2(1) = 0; for the quad before it was log2(16 / 4)
  // = 2.
  DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadPixel(8, 8), Unpack(colours[0]), 0));
  device->SetTexture(0, nullptr);
  texture->Release();
}

// The engine's frame states ask for a linear mip filter: between two levels the colours mix. Sixteen
// texels onto eleven pixels sit about half way from level 0 (red) to level 1 (blue).
TEST_F(TextureTest, LinearMipFilterMixesTheNeighbouringLevels) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  const D3DCOLOR colours[2] = {0xFFFF0000, 0xFF0000FF};
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT locked;
    texture->LockRect(level, &locked, nullptr, 0);
    for (UINT y = 0; y < (16u >> level); ++y)
      for (UINT x = 0; x < (16u >> level); ++x) ((D3DCOLOR*)((uint8_t*)locked.pBits + y * locked.Pitch))[x] = colours[level];
    texture->UnlockRect(level);
  }
  device->SetTexture(0, texture);
  // Takes the texture alone, so the two channels below come purely from the mip mix.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  // The level of detail is log2(16 / 11) = 0.54, which mixes about 117 red with 138 blue. The
  // bound of 70 leaves room for a coarser estimate of the level, while the sum near 255 shows that
  // only these two levels took part.
  DrawScreenQuad(0, 0, 11, 11, 0xFFFFFFFF);
  const Rgba mixed = ReadPixel(5, 5);
  EXPECT_GT(mixed.r, 70) << mixed;
  EXPECT_GT(mixed.b, 70) << mixed;
  EXPECT_NEAR(mixed.r + mixed.b, 255, 3) << mixed;
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  DrawScreenQuad(0, 0, 11, 11, 0xFFFFFFFF);
  const Rgba one = ReadPixel(5, 5);
  // At 0.54 the nearest level is close to a tie, so either one is accepted; what matters is that
  // the colours do not mix.
  EXPECT_TRUE(one.r == 0 || one.b == 0) << "a point mip filter takes one level: " << one;
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  DrawScreenQuad(0, 0, 11, 11, 0xFFFFFFFF);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {255, 0, 0, 255}, 0)) << "no mip filter: level 0 only";
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(TextureTest, RenderToTextureThenSample) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  IDirect3DSurface9* back = nullptr;
  // This adds a reference to the back buffer, which is needed to restore it as the target and is
  // released at the end.
  device->GetRenderTarget(0, &back);
  ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
  // Covers rows 0 to 7 and leaves rows 8 to 15 blue, so the image differs between top and bottom
  // and a vertical flip cannot go unnoticed.
  DrawScreenQuad(0, 0, 16, 8, D3DCOLOR_XRGB(255, 255, 0));  // top half yellow
  // The texture must stop being the render target before it is sampled.
  device->SetRenderTarget(0, back);
  device->SetTexture(0, target);
  DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
  ReadBack();
  EXPECT_TRUE(Near(Pixel(8, 2), {255, 255, 0, 255}, 0));   // the top of the texture is the top
  EXPECT_TRUE(Near(Pixel(8, 13), {0, 0, 255, 255}, 0));
  // The target reads back through a system-memory surface as well.
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData needs a system-memory surface of the same size and format as its source.
  device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
  D3DLOCKED_RECT locked;
  copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
  EXPECT_EQ(((D3DCOLOR*)locked.pBits)[0], 0xFFFFFF00u);
  // Row 15 is reached through the pitch. Yellow in the first row and blue in the last show that
  // the direct copy has the same orientation as sampling.
  EXPECT_EQ(((D3DCOLOR*)((uint8_t*)locked.pBits + 15 * locked.Pitch))[0], 0xFF0000FFu);
  copy->UnlockRect();
  copy->Release();
  device->SetTexture(0, nullptr);
  back->Release();
  surface->Release();
  target->Release();
}

TEST_F(TextureTest, FloatTargetsSampleWithGreenBlueAlphaOne) {
  for (D3DFORMAT format : {D3DFMT_R32F, D3DFMT_R16F}) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    device->SetRenderTarget(0, surface);
    // Only red can be stored in these formats. Green, blue and alpha are cleared with 0 here, so
    // the 255s expected below can come only from the values sampling fills in for absent channels.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0, 64, 0, 0), 1.0f, 0);
    device->SetRenderTarget(0, back);
    device->SetTexture(0, target);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    // An alpha of 1 lets the colour replace the black target in full; an alpha of 0 would leave
    // the pixel black.
    EXPECT_TRUE(Near(ReadPixel(4, 4), {64, 255, 255, 255}, 1)) << "format " << format << " " << ReadPixel(4, 4);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, nullptr);
    back->Release();
    surface->Release();
    target->Release();
  }
}

TEST_F(TextureTest, CubeTextureFacesAreSampledByDirection) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  // The colours follow the face numbering +X, -X, +Y, -Y, +Z, -Z, and the directions table below
  // must keep the same order.
  const D3DCOLOR colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
  for (int face = 0; face < 6; ++face) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &locked, nullptr, 0), D3D_OK);
    *(D3DCOLOR*)locked.pBits = colours[face];
    cube->UnlockRect((D3DCUBEMAP_FACES)face, 0);
  }
  struct CubeVertex { float x, y, z, rhw; float u, v, w; };
  device->SetTexture(0, cube);
  // Three texture coordinates make the direction vector, and the layout must match CubeVertex: 16
  // bytes of position and 12 of direction. It has no diffuse colour, which Direct3D then takes as
  // white, so modulating leaves the texel unchanged.
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    const float* d = directions[face];
    // All four corners carry the same direction, so every pixel of the quad samples the same face.
    CubeVertex v[4] = {{-0.5f, -0.5f, 0, 1, d[0], d[1], d[2]}, {7.5f, -0.5f, 0, 1, d[0], d[1], d[2]},
                       {7.5f, 7.5f, 0, 1, d[0], d[1], d[2]}, {-0.5f, 7.5f, 0, 1, d[0], d[1], d[2]}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(CubeVertex));
    EXPECT_TRUE(Near(ReadPixel(4, 4), Unpack(colours[face]), 0)) << "face " << face;
  }
  device->SetTexture(0, nullptr);
  cube->Release();
}

TEST_F(TextureTest, RenderIntoACubeFaceThenSampleIt) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
            D3D_OK);
  IDirect3DSurface9* back = nullptr;
  device->GetRenderTarget(0, &back);
  const D3DCOLOR colours[2] = {D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 0, 255)};
  for (int face = 0; face < 2; ++face) {  // +X red, -X blue
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &surface), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[face], 1.0f, 0);
    // The device holds its own reference to the current target, so the surface may be released
    // while still set.
    surface->Release();
  }
  // Takes the last cube face off the device. Without this the cube would be sampled while still a
  // target, and its count could not reach zero at the end.
  device->SetRenderTarget(0, back);
  back->Release();
  struct CubeVertex { float x, y, z, rhw; float u, v, w; };
  device->SetTexture(0, cube);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  for (int face = 0; face < 2; ++face) {
    // The x component, 1 or -1, outweighs the two of 0.1 and so picks the face; the small ones
    // only move the sample slightly off its centre.
    float d = face == 0 ? 1.0f : -1.0f;
    CubeVertex v[4] = {{-0.5f, -0.5f, 0, 1, d, 0.1f, 0.1f}, {7.5f, -0.5f, 0, 1, d, 0.1f, 0.1f},
                       {7.5f, 7.5f, 0, 1, d, 0.1f, 0.1f}, {-0.5f, 7.5f, 0, 1, d, 0.1f, 0.1f}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(CubeVertex));
    EXPECT_TRUE(Near(ReadPixel(4, 4), Unpack(colours[face]), 0)) << "face " << face;
  }
  // Unbinding comes first because the device keeps a reference to a bound texture; the count of 0
  // below then shows that neither the stage nor the render target still holds the cube.
  device->SetTexture(0, nullptr);
  EXPECT_EQ(cube->Release(), 0u);
}

}  // namespace
