// Textures from image files on the headless device: sizes, filters, mip chains, colour key, formats,
// pools, DXT blocks on the device, files through the platform's paths, another thread, and saving.
#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/handle.h"
#include "platform/win/threads.h"
#include "tests/platform_d3d/d3d_test_fixture.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// A 24-bit BMP of w x h pixels given as 0xRRGGBB, rows from the top.
std::vector<uint8_t> Bmp24(int32_t w, int32_t h, const std::vector<uint32_t>& rgb) {
  // The pixel list must hold at least w * h entries, because the loop below indexes it as y * w +
  // x with no bounds check.
  BmpSpec s;
  s.width = w;
  // A negative height marks a BMP whose rows are stored from the top down, so row y of the list
  // can go straight to row y of the pixel data without flipping.
  s.height = -h;
  // BMP rows are padded to a multiple of four bytes. A width of 3 gives (9 + 3) & ~3 = 12 bytes,
  // and a width of 1 gives (3 + 3) & ~3 = 4.
  uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // Filling with zero first gives the padding bytes a fixed value, since the loop writes just the
  // three bytes of each pixel.
  s.pixels.assign(stride * static_cast<uint32_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = rgb[static_cast<size_t>(y * w + x)];
      uint8_t* p = &s.pixels[y * stride + x * 3];
      // A 24-bit BMP stores blue first, so 0x123456 is written as the bytes 56 34 12.
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  return MakeBmp(s);
}

// Fixture for the texture tests. It adds a loader and texel readers to DeviceTest, whose device
// they use, so a test states just the arguments it cares about and compares plain numbers.
class D3dxTextureTest : public DeviceTest {
 protected:
  // Arguments of one load. Left alone they mean: sides rounded up to powers of two, the whole mip
  // chain, A8R8G8B8 in the managed pool, point filters, and no colour key. Tests that read one
  // level set mips to 1 to leave out the rest of the chain.
  struct Load {
    UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, mips = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD filter = D3DX_FILTER_POINT, mipFilter = D3DX_FILTER_POINT;
    D3DCOLOR key = 0;
  };

  // Loads an image from memory and checks the result code against `expect`. The caller owns the
  // returned reference and must release it. GoogleTest allows ASSERT macros just in functions
  // returning void, so a wrong result is recorded here and the call still returns; callers check
  // the pointer themselves before they go on.
  IDirect3DTexture9* Create(const std::vector<uint8_t>& file, const Load& l, D3DXIMAGE_INFO* info = nullptr,
                            HRESULT expect = D3D_OK) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), l.width,
                                                  l.height, l.mips, 0, l.format, l.pool, l.filter, l.mipFilter,
                                                  l.key, info, nullptr, &texture),
              expect);
    // A load that is meant to fail must also leave no texture behind. The pointer was null before
    // the call, so a non-null value here means the call stored something despite the error.
    if (expect != D3D_OK) {
      EXPECT_EQ(texture, nullptr);
    }
    return texture;
  }

  // Level `level` as 0xAARRGGBB values (A8R8G8B8 and X8R8G8B8 levels), rows from the top.
  std::vector<uint32_t> Texels(IDirect3DTexture9* texture, UINT level = 0) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The width is widened to size_t before the multiplication, so the product is not computed in
    // 32 bits.
    std::vector<uint32_t> texels(size_t{desc.Width} * desc.Height);
    // Rows are copied one by one because Pitch, the distance between rows in the locked memory,
    // may be larger than Width * 4. The result is tightly packed, so texel (x, y) is at y * Width
    // + x.
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&texels[size_t{y} * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  desc.Width * 4);
    texture->UnlockRect(level);
    return texels;
  }

  // Reads texel x of the top row of level 0 as a raw 16-bit value. It suits the two-byte formats
  // alone, since the offset is x * 2, and x must be below the width. The memcpy avoids reading
  // through a cast pointer.
  uint16_t Word(IDirect3DTexture9* texture, UINT x) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t w;
    std::memcpy(&w, static_cast<uint8_t*>(locked.pBits) + x * 2, 2);
    texture->UnlockRect(0);
    return w;
  }

  D3DSURFACE_DESC Desc(IDirect3DTexture9* texture, UINT level = 0) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    return desc;
  }
};

// The key is compared with the whole 32-bit colour, alpha included, and a match becomes
// 0x00000000. Pixels of a 24-bit file count as opaque, so a key needs alpha 0xFF to match them.
TEST_F(D3dxTextureTest, ColourKeyTurnsExactlyThatColourTransparentBlack) {
  // The middle pixel differs from black by a single step of red, so a comparison with any
  // tolerance would show up as a wrong texel.
  std::vector<uint8_t> file = Bmp24(3, 1, {0x000000, 0x010000, 0xFF0000});
  struct Case {
    D3DCOLOR key;
    std::vector<uint32_t> texels;
  };
  const Case cases[] = {
      {0xFF000000, {0x00000000, 0xFF010000, 0xFFFF0000}},  // the engine's default key: opaque black
      {0, {0xFF000000, 0xFF010000, 0xFFFF0000}},           // no key
      {0xFFFF0000, {0xFF000000, 0xFF010000, 0x00000000}},
      {0x00FF0000, {0xFF000000, 0xFF010000, 0xFFFF0000}},  // alpha is part of the colour
  };
  for (const Case& c : cases) {
    Load l;
    l.key = c.key;
    // The file is three pixels wide. Keeping that size maps file pixels to texels one to one; the
    // default would stretch the row to four texels and shift the indices checked below.
    l.width = l.height = D3DX_DEFAULT_NONPOW2;
    IDirect3DTexture9* texture = Create(file, l);
    ASSERT_NE(texture, nullptr);
    std::vector<uint32_t> texels = Texels(texture);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(texels[i], c.texels[i]) << std::hex << c.key << " texel " << i;
    texture->Release();
  }
  // A PNG pixel of the key colour with another alpha is not the key.
  Load l;
  // Here the source has its own alpha. Black at alpha 0x80 must come through unchanged, while
  // opaque black equals the key and is cleared. The 2 x 1 image already has power-of-two sides, so
  // nothing is stretched.
  l.key = 0xFF000000;
  IDirect3DTexture9* texture = Create(MakePngRgba(2, 1, {0x80000000, 0xFF000000}), l);
  std::vector<uint32_t> texels = Texels(texture);
  EXPECT_EQ(texels[0], 0x80000000u);
  EXPECT_EQ(texels[1], 0x00000000u);
  texture->Release();
}

// A stretched row is keyed as it is stretched: every texel of the key colour turns transparent black,
// the last ones of a row whose width is not a multiple of four among them.
TEST_F(D3dxTextureTest, AStretchedRowIsKeyedToItsLastTexel) {
  // Three columns stretched to seven by the point filter: 0 0 1 1 1 2 2.
  std::vector<uint8_t> file = Bmp24(3, 1, {0x000000, 0x123456, 0x000000});
  Load l;
  l.key = 0xFF000000;
  // Texel i takes source column floor((i + 0.5) * 3 / 7). Texel 1 gives 0.64, column 0; texel 4
  // gives 1.93, column 1; texel 5 gives 2.36, column 2.
  l.width = 7;
  l.height = 1;
  l.mips = 1;
  IDirect3DTexture9* texture = Create(file, l);
  ASSERT_NE(texture, nullptr);
  const std::vector<uint32_t> texels = Texels(texture);
  // The outer columns are black and match the key, so texels 0, 1, 5 and 6 become zero. Texels 4
  // to 6 are what remains after one group of four, and two of them need keying.
  const uint32_t expected[7] = {0, 0, 0xFF123456, 0xFF123456, 0xFF123456, 0, 0};
  // Stops before the loop reads past the end if the texture came out smaller than asked.
  ASSERT_GE(texels.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(texels[i], expected[i]) << "texel " << i;
  texture->Release();
}

TEST_F(D3dxTextureTest, DefaultSizesRoundUpToPowersOfTwoAndStretchWithThePointFilter) {
  // Three columns of distinct colours in two rows.
  std::vector<uint32_t> rgb = {0x110000, 0x220000, 0x330000, 0x001100, 0x002200, 0x003300};
  std::vector<uint8_t> file = Bmp24(3, 2, rgb);
  D3DXIMAGE_INFO info{};
  Load l;
  l.mips = 1;
  IDirect3DTexture9* texture = Create(file, l, &info);
  ASSERT_NE(texture, nullptr);
  // The info structure describes the file and not the texture: it reports 3 x 2 in R8G8B8, while
  // the texture made by the same call is 4 x 2 in A8R8G8B8.
  EXPECT_EQ(info.Width, 3u);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  EXPECT_EQ(info.MipLevels, 1u);
  EXPECT_EQ(info.Depth, 1u);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  D3DSURFACE_DESC desc = Desc(texture);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  // Each texel takes the source pixel under its centre: columns 0, 1, 1, 2.
  std::vector<uint32_t> texels = Texels(texture);
  // The height of 2 is already a power of two, so rows are copied without stretching. The source
  // has no alpha channel, and each texel gets alpha 0xFF.
  const uint32_t expected[] = {0xFF110000, 0xFF220000, 0xFF220000, 0xFF330000,
                               0xFF001100, 0xFF002200, 0xFF002200, 0xFF003300};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(texels[i], expected[i]) << i;
  texture->Release();

  struct SizeCase {
    UINT fileW, fileH, askW, askH, texW, texH;
  };
  // Asking for 0 acts like D3DX_DEFAULT and rounds up, so 5 x 3 becomes 8 x 4. A side that is
  // already a power of two stays, so 64 remains 64. D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE keep
  // the file's size, and explicit numbers such as 10 x 6 are used as they are.
  const SizeCase sizes[] = {
      {5, 3, D3DX_DEFAULT, D3DX_DEFAULT, 8, 4}, {5, 3, 0, 0, 8, 4},
      {300, 200, D3DX_DEFAULT, D3DX_DEFAULT, 512, 256}, {64, 64, D3DX_DEFAULT, D3DX_DEFAULT, 64, 64},
      {5, 3, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 5, 3}, {5, 3, D3DX_FROM_FILE, D3DX_FROM_FILE, 5, 3},
      {5, 3, 10, 6, 10, 6},
  };
  for (const SizeCase& s : sizes) {
    std::vector<uint32_t> pixels(size_t{s.fileW} * s.fileH, 0x123456);
    Load sized;
    sized.width = s.askW;
    sized.height = s.askH;
    sized.mips = 1;
    IDirect3DTexture9* t = Create(Bmp24(static_cast<int32_t>(s.fileW), static_cast<int32_t>(s.fileH), pixels), sized);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Width, s.texW) << s.fileW << " asked " << s.askW;
    EXPECT_EQ(Desc(t).Height, s.texH) << s.fileH << " asked " << s.askH;
    t->Release();
  }
}

// One pair of pixels, black and white, is enlarged with two filters, then a row of four is shrunk
// with a third. `l` is carried from step to step, so each step changes just what differs from the
// one before.
TEST_F(D3dxTextureTest, FiltersNoneLinearAndBox) {
  std::vector<uint8_t> file = Bmp24(2, 1, {0x000000, 0xFFFFFF});
  Load l;
  l.width = 4;
  l.height = 1;
  l.mips = 1;
  l.filter = D3DX_FILTER_NONE;  // no scaling: the image at the top left, transparent black after it
  IDirect3DTexture9* t = Create(file, l);
  std::vector<uint32_t> texels = Texels(t);
  EXPECT_EQ(texels[0], 0xFF000000u);
  EXPECT_EQ(texels[1], 0xFFFFFFFFu);
  EXPECT_EQ(texels[2], 0u);
  EXPECT_EQ(texels[3], 0u);
  t->Release();
  l.filter = D3DX_FILTER_LINEAR;  // bilinear: the inner texels blend the two pixels
  t = Create(file, l);
  texels = Texels(t);
  // The outer texels have their centres outside the span between the two pixel centres, so they
  // clamp to the edge pixel and keep pure black and pure white.
  EXPECT_EQ(texels[0], 0xFF000000u);
  // The centre of texel 1 falls at 1.5 * 2 / 4 - 0.5 = 0.25 between the pixels, giving 0.25 * 255
  // = 63.75, rounded to 0x40. Texel 2 falls at 0.75 and gives 191.25, rounded to 0xBF.
  EXPECT_EQ(texels[1] & 0xFF, 0x40u);
  EXPECT_EQ(texels[2] & 0xFF, 0xBFu);
  EXPECT_EQ(texels[3], 0xFFFFFFFFu);
  t->Release();
  // Shrinking with the box filter averages: 4 x 1 of black, white, black, white to 2 x 1 greys.
  l.width = 2;
  l.filter = D3DX_FILTER_BOX;
  t = Create(Bmp24(4, 1, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}), l);
  texels = Texels(t);
  // Each texel averages one black and one white pixel: (0 + 255) / 2 = 127.5, which rounds up to
  // 0x80.
  EXPECT_EQ(texels[0], 0xFF808080u);
  EXPECT_EQ(texels[1], 0xFF808080u);
  t->Release();
}

TEST_F(D3dxTextureTest, MipChainsHaveEveryLevelBuiltWithTheMipFilter) {
  // A 300 x 200 checkerboard of single pixels.
  std::vector<uint32_t> board(300 * 200);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 300; ++x) board[y * 300 + x] = ((x + y) & 1) ? 0xFFFFFF : 0x000000;
  std::vector<uint8_t> file = Bmp24(300, 200, board);
  Load l;  // mip levels 0: the whole chain
  IDirect3DTexture9* t = Create(file, l);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetLevelCount(), 10u);  // 512 x 256 down to 1 x 1
  // Each side halves per level and stops at 1. The height reaches 1 at level 8, where the width is
  // still 2, and level 9 is 1 x 1.
  UINT w = 512, h = 256;
  for (UINT level = 0; level < 10; ++level) {
    EXPECT_EQ(Desc(t, level).Width, w) << level;
    EXPECT_EQ(Desc(t, level).Height, h) << level;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  // Point mips pick pixels, so every texel of every level is black or white.
  for (UINT level : {1u, 5u, 9u})
    for (uint32_t texel : Texels(t, level)) EXPECT_TRUE(texel == 0xFF000000 || texel == 0xFFFFFFFF) << level;
  t->Release();

  // A box mip filter averages a 2 x 2 checkerboard into grey.
  l.mipFilter = D3DX_FILTER_BOX;
  // A 2 x 2 image needs no scaling for level 0, so the box filter shows its effect at level 1,
  // whose single texel averages two black and two white pixels to 127.5, rounded up to 0x80.
  t = Create(Bmp24(2, 2, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}), l);
  ASSERT_EQ(t->GetLevelCount(), 2u);
  EXPECT_EQ(Texels(t, 1)[0], 0xFF808080u);
  t->Release();

  struct LevelCase {
    UINT asked, levels;
  };
  // A 4 x 4 image has three possible levels: 4, 2 and 1. D3DX_DEFAULT asks for the whole chain,
  // D3DX_FROM_FILE gives the one level a BMP holds, and a request for 20 is cut to 3.
  for (LevelCase c : {LevelCase{3, 3}, LevelCase{D3DX_DEFAULT, 3}, LevelCase{D3DX_FROM_FILE, 1}, LevelCase{20, 3}}) {
    Load m;
    m.mips = c.asked;
    IDirect3DTexture9* small = Create(Bmp24(4, 4, std::vector<uint32_t>(16, 0x808080)), m);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetLevelCount(), c.levels) << c.asked;
    small->Release();
  }
}

TEST_F(D3dxTextureTest, RequestedFormatsAreConverted) {
  // Red opaque, green at alpha 0x80, blue at alpha 0x7F, white transparent.
  std::vector<uint8_t> file = MakePngRgba(4, 1, {0xFFFF0000, 0x8000FF00, 0x7F0000FF, 0x00FFFFFF});
  struct Case {
    D3DFORMAT format;
    uint16_t words[4];
  };
  // With one alpha bit, 0x80 becomes 1 and 0x7F becomes 0: green turns into 0x83E0 and blue into
  // 0x001F. With four bits the same alphas become 8 and 7. R5G6B5 drops alpha, and X1R5G5B5 writes
  // its unused top bit as 1 whatever the source alpha, so blue reads 0x801F there.
  const Case cases[] = {
      {D3DFMT_R5G6B5, {0xF800, 0x07E0, 0x001F, 0xFFFF}},
      {D3DFMT_A1R5G5B5, {0xFC00, 0x83E0, 0x001F, 0x7FFF}},
      {D3DFMT_X1R5G5B5, {0xFC00, 0x83E0, 0x801F, 0xFFFF}},
      {D3DFMT_A4R4G4B4, {0xFF00, 0x80F0, 0x700F, 0x0FFF}},
  };
  for (const Case& c : cases) {
    Load l;
    l.format = c.format;
    l.mips = 1;
    IDirect3DTexture9* t = Create(file, l);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Format, c.format);
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(Word(t, x), c.words[x]) << std::hex << c.format << " texel " << x;
    t->Release();
  }
  Load l;
  l.format = D3DFMT_X8R8G8B8;
  l.mips = 1;
  IDirect3DTexture9* t = Create(file, l);
  EXPECT_EQ(Desc(t).Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(Texels(t)[3], 0xFFFFFFFFu);  // the X byte is written opaque
  t->Release();
}

// With D3DFMT_UNKNOWN the loader picks the format from the source: alpha in the file gives
// A8R8G8B8, a file without alpha gives X8R8G8B8, and DXT1 blocks stay DXT1. A colour key also
// calls for A8R8G8B8, because cleared texels need an alpha channel to be transparent in; the two
// 24-bit BMP cases differ in nothing but the key.
TEST_F(D3dxTextureTest, UnknownFormatFollowsTheFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    D3DCOLOR key;
    D3DFORMAT texture;
  };
  DdsSpec dds;
  dds.fourCc = FourCc("DXT1");
  dds.data = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  std::vector<Case> cases = {
      {"jpeg", ReadFileBytes(TestData("jpeg/testorig.jpg")), 0, D3DFMT_X8R8G8B8},
      {"png with alpha", MakePngRgba(1, 1, {0x80FFFFFF}), 0, D3DFMT_A8R8G8B8},
      {"24-bit bmp", Bmp24(1, 1, {0}), 0, D3DFMT_X8R8G8B8},
      {"24-bit bmp with a key", Bmp24(1, 1, {0}), 0xFF000000, D3DFMT_A8R8G8B8},
      {"palette png with tRNS", ReadFileBytes(TestData("pngsuite/ftbbn3p08.png")), 0, D3DFMT_A8R8G8B8},
      {"dxt1 dds", MakeDds(dds), 0, D3DFMT_DXT1},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, including those reported inside Create.
    SCOPED_TRACE(c.name);
    Load l;
    l.format = D3DFMT_UNKNOWN;
    l.key = c.key;
    IDirect3DTexture9* t = Create(c.file, l);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Format, c.texture);
    t->Release();
  }
}

TEST_F(D3dxTextureTest, DxtTexturesDrawOnTheDeviceAndDecodeWhenAskedForA8R8G8B8) {
  DdsSpec dds;
  dds.fourCc = FourCc("DXT1");
  dds.data = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};  // rows: red, blue, 2/3 red, 1/3 red
  std::vector<uint8_t> file = MakeDds(dds);
  Load l;
  l.format = D3DFMT_UNKNOWN;
  // Takes the number of levels from the DDS file, which is one here, in place of building a chain.
  l.mips = D3DX_FROM_FILE;
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* t = Create(file, l, &info);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.Format, D3DFMT_DXT1);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  EXPECT_EQ(Desc(t).Format, D3DFMT_DXT1);
  EXPECT_EQ(t->GetLevelCount(), 1u);

  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // SELECTARG1 with the texture as argument 1 passes the texel colour on alone, so the colour of
  // the quad has no part in the pixels compared below.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Point sampling keeps neighbouring rows of the block from blending, as each row has its own
  // colour.
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetTexture(0, t);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->BeginScene();
  // The quad covers 4 x 4 pixels, one for each texel of the block, so pixel (1, y) shows row y of
  // the texture.
  DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
  device->EndScene();
  ReadBack();
  EXPECT_TRUE(Near(Pixel(1, 0), {255, 0, 0, 255}, 2)) << Pixel(1, 0);
  EXPECT_TRUE(Near(Pixel(1, 1), {0, 0, 255, 255}, 2)) << Pixel(1, 1);
  // Two thirds red and one third blue: 255 * 2 / 3 = 170 and 255 / 3 = 85. The tolerance leaves
  // room for rounding when the end points are blended.
  EXPECT_TRUE(Near(Pixel(1, 2), {170, 0, 85, 255}, 3)) << Pixel(1, 2);
  // A bound texture is referenced by the device, so it is unbound first; otherwise the Release
  // below would not be the last one.
  device->SetTexture(0, nullptr);
  t->Release();

  // Asked for A8R8G8B8, the blocks are decoded (and a colour key applies to them).
  l.format = D3DFMT_A8R8G8B8;
  // Opaque red is the colour of the first row, so texel 0 is cleared. Texel 4 starts the second
  // row and stays opaque blue.
  l.key = 0xFFFF0000;
  t = Create(file, l);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> texels = Texels(t);
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(texels[4], 0xFF0000FFu);
  t->Release();
}

TEST_F(D3dxTextureTest, PoolsAndEmptyTextures) {
  Load l;
  l.pool = D3DPOOL_SYSTEMMEM;
  IDirect3DTexture9* t = Create(Bmp24(1, 1, {0}), l);
  EXPECT_EQ(Desc(t).Pool, D3DPOOL_SYSTEMMEM);
  t->Release();

  // The first four fields are what is asked for, the last four what the texture must report.
  struct Case {
    UINT w, h, levels;
    D3DFORMAT format;
    UINT texW, texH, texLevels;
    D3DFORMAT texFormat;
  };
  // With both sides left to default and no format, the result is 256 x 256 in A8R8G8B8 with nine
  // levels. With one side given, the other takes the same value, so 32 gives 32 x 32 and six
  // levels. A request for R8G8B8 yields X8R8G8B8.
  const Case cases[] = {
      {600, 600, 1, D3DFMT_A8R8G8B8, 600, 600, 1, D3DFMT_A8R8G8B8},  // no power-of-two rule on this device
      {D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8},
      {32, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_R8G8B8, 32, 32, 6, D3DFMT_X8R8G8B8},
      {8, 4, 2, D3DFMT_R5G6B5, 8, 4, 2, D3DFMT_R5G6B5},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* made = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, c.w, c.h, c.levels, 0, c.format, D3DPOOL_MANAGED, &made), D3D_OK);
    EXPECT_EQ(Desc(made).Width, c.texW);
    EXPECT_EQ(Desc(made).Height, c.texH);
    EXPECT_EQ(made->GetLevelCount(), c.texLevels);
    EXPECT_EQ(Desc(made).Format, c.texFormat);
    made->Release();
  }
  IDirect3DTexture9* none = nullptr;
  // A null device is refused with an error code, and the output pointer stays null.
  EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

// A device whose capabilities ask for power-of-two textures (caps restored afterwards).
struct PowerOfTwoDevice : DeviceTest {
  // A constructor runs before GoogleTest calls SetUp, so the changed capabilities are in force for
  // whatever SetUp creates. Starting from the default caps changes the power-of-two bit and leaves
  // the others as they were.
  PowerOfTwoDevice() {
    D3DCAPS9 caps = D3D9DefaultCaps(D3DDEVTYPE_HAL);
    caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    D3D9OverrideCaps(D3DDEVTYPE_HAL, caps);
  }
  // The override lives outside the fixture object and would otherwise reach later tests in the
  // same process. The destructor runs after TearDown, and also when the test has failed.
  ~PowerOfTwoDevice() override { D3D9ResetCaps(); }
};

// The same function that gave 600 x 600 as asked on the plain device must round here: 600 goes up
// to 1024 and 3 to 4.
TEST_F(PowerOfTwoDevice, GetsPowerOfTwoSides) {
  IDirect3DTexture9* made = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, 600, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
  D3DSURFACE_DESC desc{};
  made->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 1024u);
  EXPECT_EQ(desc.Height, 4u);
  made->Release();
}

// An RLE8 stream that ends at once is a legal image of its declared size in palette entry 0; a side
// beyond the largest texture is cut to it. Every level holds entry 0, keyed or not.
TEST_F(D3dxTextureTest, AnRle8StreamThatEndsAtOnceIsItsFirstPaletteEntryEverywhere) {
  struct Case {
    int32_t width, height;
    uint32_t entry0;
    D3DCOLOR key, texel;
    UINT textureWidth, textureHeight;
  } cases[] = {{1000, 300, 0x000000, 0xFF000000, 0x00000000, 1024, 512},
               {1000, 300, 0x0A141E, 0xFF000000, 0xFF0A141E, 1024, 512},
               {16384, 4, 0x000000, 0, 0xFF000000, 8192, 4}};
  for (const Case& c : cases) {
    BmpSpec shape;
    shape.width = c.width;
    shape.height = c.height;
    shape.bitCount = 8;
    // Compression 1 is RLE8, which goes with the eight bits per pixel set above.
    shape.compression = 1;
    shape.palette = {c.entry0, 0xFFFFFF};
    shape.pixels = {0, 1};  // end of bitmap
    Load load;
    load.key = c.key;
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = Create(MakeBmp(shape), load, &info);
    ASSERT_NE(texture, nullptr);
    // The info keeps the size declared in the file even when the texture is smaller: the last case
    // reports 16384 while its texture is 8192 wide.
    EXPECT_EQ(info.Width, static_cast<UINT>(c.width));
    EXPECT_EQ(Desc(texture).Width, c.textureWidth);
    EXPECT_EQ(Desc(texture).Height, c.textureHeight);
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
      std::vector<uint32_t> texels = Texels(texture, level);
      // Wrong texels are counted and checked once per level. A check per texel could print up to
      // 1024 * 512 = 524288 failures for the top level alone.
      size_t wrong = 0;
      for (uint32_t t : texels) wrong += t != c.texel;
      EXPECT_EQ(wrong, 0u) << c.width << " x " << c.height << " level " << level;
    }
    texture->Release();
  }
}

TEST_F(D3dxTextureTest, BrokenFilesMakeNoTexture) {
  for (const std::vector<uint8_t>& file :
       {std::vector<uint8_t>(40, 'x'), ReadFileBytes(TestData("jpeg/monkey12.jpg")),
        std::vector<uint8_t>{'B', 'M', 1, 2, 3}}) {
    D3DXIMAGE_INFO info{};
    // An arbitrary marker value, which shows whether a failed load writes to the caller's
    // structure.
    info.Width = 77;
    Create(file, Load{}, &info, D3DXERR_INVALIDDATA);
    EXPECT_EQ(info.Width, 77u);  // untouched on failure
  }
}

// Files are opened through the platform's paths: Windows separators, any letter case.
TEST_F(D3dxTextureTest, FilesByWindowsPathAnyCase) {
  TempFolder folder;
  std::vector<uint8_t> bmp = Bmp24(3, 2, std::vector<uint32_t>(6, 0x336699));
  // The file is written with one spelling and opened below with another: both the folder and the
  // file name differ in letter case, and the separators are backslashes.
  folder.Write("Pics/Tex.BMP", std::string(bmp.begin(), bmp.end()));
  std::string path = folder.Windows() + "\\pics\\TEX.bmp";
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 3u);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000, &info,
                                         nullptr, &t),
            D3D_OK);
  EXPECT_EQ(Desc(t).Width, 4u);
  // The 3 x 2 file becomes a 4 x 2 texture, whose chain is 4 x 2, 2 x 1 and 1 x 1.
  EXPECT_EQ(t->GetLevelCount(), 3u);
  EXPECT_EQ(Texels(t)[0], 0xFF336699u);
  t->Release();
  // The short form takes no format, so the format follows the file, and a 24-bit BMP without a key
  // gives X8R8G8B8.
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &t), D3D_OK);
  EXPECT_EQ(Desc(t).Format, D3DFMT_X8R8G8B8);
  t->Release();

  std::string missing = folder.Windows() + "\\pics\\none.png";
  // `t` still holds the address of the texture released above, so finding null afterwards shows
  // that the failing call cleared the pointer itself.
  EXPECT_NE(D3DXCreateTextureFromFileA(device, missing.c_str(), &t), D3D_OK);
  EXPECT_EQ(t, nullptr);
  EXPECT_NE(D3DXGetImageInfoFromFileA(missing.c_str(), &info), D3D_OK);
}

// Carries the inputs to the thread and the texture back. It lives on the stack of the test, so the
// test must not return before the thread has finished.
struct ThreadLoad {
  IDirect3DDevice9* device;
  std::vector<uint8_t> file;
  IDirect3DTexture9* texture = nullptr;
};

// The result code is not passed on. A failure shows up as a texture that is still null, which the
// test checks after the wait.
DWORD WINAPI LoadOnThread(LPVOID parameter) {
  ThreadLoad* load = static_cast<ThreadLoad*>(parameter);
  D3DXCreateTextureFromFileInMemoryEx(load->device, load->file.data(), static_cast<UINT>(load->file.size()),
                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, nullptr, nullptr, &load->texture);
  return 0;
}

// A texture made and filled on another thread draws on the main thread.
TEST_F(D3dxTextureTest, TexturesLoadOnAnotherThread) {
  ThreadLoad load{device, MakePngRgba(2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00})};
  HANDLE thread = CreateThread(nullptr, 0, LoadOnThread, &load, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The texture pointer may be read just after this wait: it guarantees that the thread has
  // finished writing to `load`, and that `load` outlives its use there.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_NE(load.texture, nullptr);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTexture(0, load.texture);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->BeginScene();
  // The four texels are the same green, so the stretch from 2 x 2 to 8 x 8 gives that green
  // whichever filter is in force.
  DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
  device->EndScene();
  EXPECT_TRUE(Near(ReadPixel(4, 4), {0, 255, 0, 255}, 1)) << ReadPixel(4, 4);
  device->SetTexture(0, nullptr);
  load.texture->Release();
}

TEST_F(D3dxTextureTest, SavedSurfacesAndTexturesReadBackAsBmp) {
  TempFolder folder;
  // The back buffer: a red square on blue.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTexture(0, nullptr);
  device->BeginScene();
  DrawScreenQuad(0, 0, 16, 16, D3DCOLOR_XRGB(255, 0, 0));
  device->EndScene();
  IDirect3DSurface9* back = nullptr;
  // GetBackBuffer adds a reference, which is released below once the last save is done.
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  std::string shot = folder.Windows() + "\\shot.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(shot.c_str(), D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
  // The right and bottom edges are exclusive, so the part is 16 x 12 pixels. It straddles the
  // corner of the red square, which ends at 16, and so holds both colours.
  RECT corner{8, 8, 24, 20};
  std::string part = folder.Windows() + "\\part.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(part.c_str(), D3DXIFF_BMP, back, nullptr, &corner), D3D_OK);
  // PNG is not a format that can be saved here. The name is that of the good screenshot, which is
  // decoded further down, so the refused call must leave the existing file intact.
  EXPECT_EQ(D3DXSaveSurfaceToFileA(shot.c_str(), D3DXIFF_PNG, back, nullptr, nullptr), D3DERR_INVALIDCALL);
  // A smaller image saved over a larger file leaves exactly its own bytes.
  std::string over = folder.Windows() + "\\over.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(over.c_str(), D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(D3DXSaveSurfaceToFileA(over.c_str(), D3DXIFF_BMP, back, nullptr, &corner), D3D_OK);
  // part.bmp was written to a new file from the same rectangle. Equal bytes mean that nothing of
  // the longer first image is left at the end of over.bmp.
  EXPECT_EQ(ReadFileBytes(folder.Host("over.bmp")), ReadFileBytes(folder.Host("part.bmp")));
  back->Release();

  DecodedImage image;
  ASSERT_EQ(Decode(ReadFileBytes(folder.Host("shot.bmp")), &image), D3D_OK);
  EXPECT_EQ(image.info.Width, kSize);
  EXPECT_EQ(image.info.Height, kSize);
  EXPECT_EQ(ArgbAt(image, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(ArgbAt(image, 40, 40), 0xFF0000FFu);
  ASSERT_EQ(Decode(ReadFileBytes(folder.Host("part.bmp")), &image), D3D_OK);
  EXPECT_EQ(image.info.Width, 16u);
  EXPECT_EQ(image.info.Height, 12u);
  EXPECT_EQ(ArgbAt(image, 0, 0), 0xFFFF0000u);
  // Pixel (15, 11) of the part is (8 + 15, 8 + 11) = (23, 19) on the back buffer, outside the red
  // square. Pixel (0, 0) is (8, 8), inside it.
  EXPECT_EQ(ArgbAt(image, 15, 11), 0xFF0000FFu);

  // A texture's top level.
  IDirect3DTexture9* t = MakeTexture(2, 1, {0xFF102030, 0x80405060});
  std::string saved = folder.Windows() + "\\tex.bmp";
  ASSERT_EQ(D3DXSaveTextureToFileA(saved.c_str(), D3DXIFF_BMP, t, nullptr), D3D_OK);
  t->Release();
  ASSERT_EQ(Decode(ReadFileBytes(folder.Host("tex.bmp")), &image), D3D_OK);
  EXPECT_EQ(ArgbAt(image, 0, 0), 0xFF102030u);
  EXPECT_EQ(ArgbAt(image, 1, 0), 0xFF405060u);  // BMP files keep no alpha
}

}  // namespace
