// Every kind of source the image readers produce, loaded into every texture format the D3DX functions
// write, in three ways (the engine's own call, file size with box filters, an odd stretch with the
// linear filter), must give exactly the texels of every level that the first, plainly per-pixel
// implementation of the texture path gave. The table holds a 64-bit FNV-1a hash of each cell: the
// level sizes, the format and every texel byte of every level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image_fixtures.h"
#include "tests/platform_d3d/d3d_test_fixture.h"

namespace {

// One input of the table. The name labels failures and the printed rows. `make` is a plain
// function pointer, so the table can mix named functions with lambdas, provided they capture
// nothing.
struct Source {
  const char* name;
  std::vector<uint8_t> (*make)();
};

// Reads one of the shared test images. The test stops on an empty result, so an unreadable file is
// not mistaken for changed texels.
std::vector<uint8_t> File(const char* name) { return ReadFileBytes(TestData(name)); }

// The height is positive, so the bottom row comes first in the data. Each row is 3 * 3 = 9 bytes
// padded to 12. The black pixel matters because two of the three loads use opaque black as their
// key.
std::vector<uint8_t> Bmp24WithBlack() {  // 3 x 2: red, green, blue over white, black, grey
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  s.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
  return MakeBmp(s);
}

// Palette entry 0 is black, so pixels that the stream never reaches are hit by the black colour
// key as well.
std::vector<uint8_t> BmpRle8() {  // 5 x 3 with runs, a literal group, a delta and unreached pixels
  BmpSpec s;
  s.width = 5;
  s.height = 3;
  s.bitCount = 8;
  s.compression = 1;
  s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  s.pixels = {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 1};
  return MakeBmp(s);
}

std::vector<uint8_t> Bmp16Bitfields() {  // 2 x 2 in 5-6-5
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bitCount = 16;
  // Compression 3 means bit fields: the masks below, and not a fixed layout, say which bits of the
  // 16 hold red, green and blue.
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x00};
  return MakeBmp(s);
}

// The larger 108-byte header has a field for an alpha mask, which is why the size is set here and
// four masks are given. The alphas 0x00, 0x80 and 0xFF cover transparent, partial and opaque
// pixels.
std::vector<uint8_t> Bmp32Alpha() {  // 3 x 1 with an alpha mask
  BmpSpec s;
  s.headerSize = 108;
  s.width = 3;
  s.bitCount = 32;
  s.compression = 3;
  s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  s.pixels = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80, 0x00, 0x00, 0x00, 0xFF};
  return MakeBmp(s);
}

std::vector<uint8_t> Tga32Alpha() {
  TgaSpec s;
  s.width = 3;
  s.height = 2;
  s.pixelBits = 32;
  // The low four bits of the descriptor give the number of alpha bits, eight here. The bit for a
  // top-left origin is clear, so the bottom row is stored first.
  s.descriptor = 8;
  s.pixels = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80, 0, 0, 0, 0xFF,
              0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x40, 0, 0, 0xFF, 0xC0};
  return MakeTga(s);
}

// Image type 10 is run-length coded true colour, and descriptor 0x20 puts the first row at the
// top, the opposite of the other TGA source.
std::vector<uint8_t> TgaRle24() {
  TgaSpec s;
  s.imageType = 10;
  s.width = 2;
  s.height = 2;
  s.descriptor = 0x20;
  s.pixels = {0x82, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00};
  return MakeTga(s);
}

std::vector<uint8_t> DdsA8R8G8B8() {
  DdsSpec s;
  s.width = 2;
  s.height = 2;
  // The flags combine 0x40 for RGB masks with 0x1 for a valid alpha mask. The four masks together
  // with 32 bits per pixel describe A8R8G8B8.
  s.pfFlags = 0x41;
  s.bits = 32;
  s.r = 0xFF0000;
  s.g = 0xFF00;
  s.b = 0xFF;
  s.a = 0xFF000000;
  s.data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  return MakeDds(s);
}

std::vector<uint8_t> DdsDxt1() {  // one 4 x 4 block: red and blue end points, a pattern of indices
  DdsSpec s;
  // Flag 0x4 says that the four-character code names the pixel format, so no colour masks are
  // needed.
  s.pfFlags = 0x4;
  s.fourCc = FourCc("DXT1");
  s.data = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0xE4, 0x4E, 0xB1};
  return MakeDds(s);
}

// A DXT5 block takes 16 bytes, eight for alpha followed by eight for colour, twice the size of a
// DXT1 block. This source takes the reader through a separate alpha part.
std::vector<uint8_t> DdsDxt5() {
  DdsSpec s;
  s.pfFlags = 0x4;
  s.fourCc = FourCc("DXT5");
  s.data = {0xFF, 0x00, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49, 0xE0, 0x07, 0x1F, 0x00, 0xE4, 0x1B, 0xB1, 0x4E};
  return MakeDds(s);
}

// The order is tied to kExpected by index. A new source needs its row of hashes at the same
// position there; if the row counts differ, the test fails without comparing any cell.
const Source kSources[] = {
    {"png rgba 8", [] { return File("pngsuite/basn6a08.png"); }},
    {"png rgb 8", [] { return File("pngsuite/basn2c08.png"); }},
    {"png rgb 16", [] { return File("pngsuite/basn2c16.png"); }},
    {"png grey 8", [] { return File("pngsuite/basn0g08.png"); }},
    {"png grey 1", [] { return File("pngsuite/basn0g01.png"); }},
    {"png grey-alpha 8", [] { return File("pngsuite/basn4a08.png"); }},
    {"png palette 8", [] { return File("pngsuite/basn3p08.png"); }},
    {"png palette tRNS", [] { return File("pngsuite/ftbbn3p08.png"); }},
    {"png interlaced rgba 16", [] { return File("pngsuite/ibasn6a16.png"); }},
    {"png grey 227x149", [] { return File("jpeg/testorig.png"); }},
    {"jpeg colour 227x149", [] { return File("jpeg/testorig.jpg"); }},
    {"jpeg arithmetic", [] { return File("jpeg/testimgari.jpg"); }},
    {"bmp 24 192x144", [] { return File("jpeg/shira_bird8.bmp"); }},
    {"bmp 24 with black", Bmp24WithBlack},
    {"bmp rle8", BmpRle8},
    {"bmp 16 bit fields", Bmp16Bitfields},
    {"bmp 32 alpha", Bmp32Alpha},
    {"tga 32 alpha", Tga32Alpha},
    {"tga rle 24", TgaRle24},
    {"dds a8r8g8b8", DdsA8R8G8B8},
    {"dds dxt1", DdsDxt1},
    {"dds dxt5", DdsDxt5},
};

// The order fixes the columns of kExpected. D3DFMT_UNKNOWN comes last and lets each file choose:
// for the 8-bit RGBA PNG it picks A8R8G8B8, and the last hash of that row equals the first.
const D3DFORMAT kFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,
                              D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R32F,
                              D3DFMT_R16F,     D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F, D3DFMT_UNKNOWN};
// Also the column count of kExpected, so the two stay in step. If a format is added without its
// hashes, the new cells are filled with zero, which no successful load is expected to give.
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// The arguments that vary between the loads of one cell; the format comes from the column, and the
// pool is the same for all of them.
struct Load {
  UINT width, height, mips;
  DWORD filter, mipFilter;
  D3DCOLOR key;
};

// The three loads feed one hash, so changing, adding or reordering an entry changes every cell of
// kExpected. The first stretches to powers of two, the second keeps the file size and has no key,
// and the third forces 5 x 3 with a second level of 2 x 1.
const Load kLoads[] = {
    {D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000},  // the engine's call
    {D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 0, D3DX_FILTER_BOX, D3DX_DEFAULT, 0},
    {5, 3, 2, D3DX_FILTER_LINEAR, D3DX_FILTER_POINT, 0xFF000000},
};

// Feeds bytes into the running hash: each byte is xored in, then the value is multiplied by the
// 64-bit FNV prime. The unsigned product wraps modulo 2^64, as the algorithm intends. Because the
// state carries over between calls, the order of the calls matters as much as the bytes.
void Mix(uint64_t* h, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) *h = (*h ^ p[i]) * 0x100000001B3ull;
}

// The hash of one cell; 0 when a load failed (no cell of the table fails).
uint64_t CellHash(IDirect3DDevice9* device, const std::vector<uint8_t>& file, D3DFORMAT format) {
  // The standard FNV-1a starting value. It is set once per cell, outside the loop, so the result
  // covers the three loads together; a changed cell does not tell which load caused it.
  uint64_t h = 0xCBF29CE484222325ull;
  for (const Load& l : kLoads) {
    IDirect3DTexture9* texture = nullptr;
    if (D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), l.width, l.height,
                                            l.mips, 0, format, D3DPOOL_MANAGED, l.filter, l.mipFilter, l.key,
                                            nullptr, nullptr, &texture) != D3D_OK)
      return 0;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc{};
      D3DLOCKED_RECT locked{};
      texture->GetLevelDesc(level, &desc);
      // Size and format go in ahead of the texels. Without them, two levels with the same bytes
      // but another shape, such as 4 x 2 and 2 x 4, could give the same hash.
      Mix(&h, &desc.Width, 4);
      Mix(&h, &desc.Height, 4);
      Mix(&h, &desc.Format, 4);
      if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
      // kFormats names no block format, so these come up through D3DFMT_UNKNOWN, when a DDS file
      // keeps its compressed format.
      bool blocks = desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT5;
      // Block formats store four texel rows in one row of memory, rounded up: a height of 5 takes
      // (5 + 3) / 4 = 2 rows, and heights of 2 and 1, at the end of a mip chain, still take one.
      UINT rows = blocks ? (desc.Height + 3) / 4 : desc.Height;
      // The whole pitch is hashed, not just Width times the texel size. The table therefore also
      // depends on how the device lays out its rows, and bytes past the last texel of a row, if
      // there are any, count too.
      UINT rowBytes = static_cast<UINT>(locked.Pitch);
      for (UINT y = 0; y < rows; ++y) Mix(&h, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, rowBytes);
      texture->UnlockRect(level);
    }
    texture->Release();
  }
  return h;
}

// Rows follow kSources, columns kFormats.
const uint64_t kExpected[][kFormatCount] = {
    {0xDBAF701D267628B3ull, 0x7DDC10FBCEFF6B9Cull, 0x943A8F5356AE4C1Full, 0xDBAB4EA45A87C586ull, 0x462657F20F5826E6ull, 0x6DEEA423B903DEAEull, 0x253EB12C880E7326ull, 0x2929B0397D3DA32Cull, 0x5228F3AD2BA94DCDull, 0xB34EE1131B72AEBDull, 0x86128B540B57101Aull, 0xDBAF701D267628B3ull},  // png rgba 8
    {0x70C050027C8A335Dull, 0xCA103DEAC5D0C0A1ull, 0x15C3E93E9DB57F0Bull, 0x1B20D5BF27457BB2ull, 0xD0563F9EEA6E12B2ull, 0x1F27572AAE6FF442ull, 0xB26AB2950924F18Aull, 0x787FAA61014FDD75ull, 0xAECC742B8793F045ull, 0xB0ED02E0FCF103CAull, 0xB47E611104D1DC29ull, 0x5FE65B9D5DA2F66Dull},  // png rgb 8
    {0xBE7C9F9572665F98ull, 0x22291EDC5BE06A38ull, 0x9BA4C58D7551D4AEull, 0x9A1B689B4D973442ull, 0xC930018E78C0E3CEull, 0x57B20AF6C49905F9ull, 0x49A3048413875989ull, 0x02D5ED7236B611C2ull, 0xE22E14CFB341C2D7ull, 0x8959BAC684CA2C36ull, 0x834039393AA3D20Aull, 0xBE7C9F9572665F98ull},  // png rgb 16
    {0x1994AEA68A1A40B7ull, 0x2C512EBC43E063C2ull, 0x3248C98527823E87ull, 0x2D0CA7E078C0AFCAull, 0xDBAF9F6B9EA71E22ull, 0x1AECDF349D9102BAull, 0x1C7D855713A3B422ull, 0x8BCD6A4268D390BDull, 0x3F0015397274593Full, 0x662EEC4D996CEEA3ull, 0x9E1AD147F5C6EA1Dull, 0x37D9469F0A72DBF3ull},  // png grey 8
    {0x60FB87EED6FB7E2Bull, 0xB570FA24F307C872ull, 0xE1E3B5BAD4E23F2Aull, 0x24B5ACC221EFCD5Eull, 0x9273A707FF85153Eull, 0x4A2ACB9EAEAB5E3Eull, 0x4700F37C03FD2276ull, 0x4D9057EE75BF461Eull, 0xFECEC21FBF8D3DDAull, 0xCC4F9F09F179BDFAull, 0x9BFC82E86885E7DDull, 0x61EB9435B153502Bull},  // png grey 1
    {0xE47DA627AA7B04D7ull, 0x232F7EA69DAFA2A4ull, 0xBF732EF1497C381Cull, 0x739850B9558A2984ull, 0xFB020B3B19899B28ull, 0xB4AFA37D8BA7E3E0ull, 0x08B67E89AD2B6288ull, 0x3E6D39BCCFC47901ull, 0x1AA4A9122B8C93F9ull, 0xB48C97B549D8D2F3ull, 0x15FCBA5045357C1Full, 0xE47DA627AA7B04D7ull},  // png grey-alpha 8
    {0xECB5A5A169E1C129ull, 0x57790054650509E1ull, 0x96A937B83D5BA03Aull, 0x36BE4C0E0F77F217ull, 0xFFF7A921C6AD232Full, 0x5F8D092E7783308Cull, 0x33CEC47DA6E3E064ull, 0x79CF468BD62E4989ull, 0xF68BCB7B89666905ull, 0xD5F78DCE33F818ACull, 0x27A1CCB8B465525Dull, 0xEE0743799743E589ull},  // png palette 8
    {0x28252509744736E2ull, 0xC669326C90497C47ull, 0xE7FFDE093C269006ull, 0xE3B608CDFF15CB69ull, 0x33BD98C9BF9DD3B1ull, 0x189C1500754BAF3Bull, 0x90C40A42D3386503ull, 0x9ADA2BC740BDAE8Aull, 0x0B88699078469C21ull, 0x034466E209D2B1CAull, 0x3F0CA8D37C3AA188ull, 0x28252509744736E2ull},  // png palette tRNS
    {0x686D1457EFC4185Eull, 0x4641D149974A0F48ull, 0xBBE8D0311A02A074ull, 0x9EDCD72818C5909Aull, 0xAB05CF1A814DD62Aull, 0x5BBD6B2FBE49650Dull, 0x5B9BC8DA8616F825ull, 0x44450517705BBB0Full, 0xB6A02A95BFEF3324ull, 0xF318A8A23C7627B0ull, 0x2D6D0F756D1DCA73ull, 0x686D1457EFC4185Eull},  // png interlaced rgba 16
    {0xB3CE323048F4196Dull, 0x0D9E6E49EA69ED1Aull, 0xCFC08B3DA21BDCA9ull, 0xC702B8E07EFA74A5ull, 0x45FC941A2E38C478ull, 0x4913E36BD99E6BB3ull, 0x2BA56A41AC8129F7ull, 0x25FF346935F643F4ull, 0x8123CEB28DFBC265ull, 0x15C4716582FA6643ull, 0x98362AE138E482EAull, 0x9747FCE16296DCCDull},  // png grey 227x149
    {0x8312D5075D1B727Bull, 0x6539F5746A88C8A0ull, 0xD49194AF34327D0Cull, 0x4AC30D37569D407Aull, 0xD30B5C8531C1DD8Bull, 0xF7683D5BFD248EE4ull, 0x79310C8C708E7C50ull, 0xD2F0748669B0C0A6ull, 0x85987E258246B7B4ull, 0xD4A86AEAEA0F1DFDull, 0xB9F685286BC6CD70ull, 0x1D21B9540F35237Bull},  // jpeg colour 227x149
    {0x04FFA35964DC38B0ull, 0xDA0925AEC1625703ull, 0xE7AE6FEC7689D4B7ull, 0x5A20E47E2332C163ull, 0x039E4DA6D9566D5Aull, 0xC8B0A3056AA9B42Eull, 0x91849B43A1F839EAull, 0xADE9B90C0349CF1Full, 0x6C6C35B73343D545ull, 0xD3C17289A60CC0C2ull, 0x7897DC902F6B49E4ull, 0x1AFD23C4E674DE08ull},  // jpeg arithmetic
    {0xC8D922D820AF3920ull, 0x0A488126D604CF0Eull, 0x2F4927875F24C4C4ull, 0x22DCAD1C4DF159DAull, 0x8A5AA87C1A8204E7ull, 0xACD127B020ED20A0ull, 0x288F9B5424C91894ull, 0xA6AC879A681FCAD4ull, 0x0946E446F0B74AA5ull, 0xBAD67558F065E0D6ull, 0x9F9FA3F8F028FB23ull, 0x99674C497D002D04ull},  // bmp 24 192x144
    {0xFB90472488909E39ull, 0x57CA8563E3058AABull, 0x566BCEE423F01CD8ull, 0xB0BECB16DF07E0F8ull, 0x9CDDC6601B155B1Dull, 0xBBB142DF06552AB2ull, 0x2720B800873C758Eull, 0xEB49A61886249D2Aull, 0x747E02EB8F672B53ull, 0x1AB399031DFB1B30ull, 0x6530194B5F3AECF3ull, 0x302027775FCF70A9ull},  // bmp 24 with black
    {0x627947F391153B7Eull, 0x4D4BB767F376F660ull, 0x82DABEFBD3305FFDull, 0x39C3C05CA9B6D31Aull, 0x744B1CBEB6F3E587ull, 0xB74D6FDE8EF32EB5ull, 0x4E2AA2295EA3FF89ull, 0x1DB43CFFF150B6B4ull, 0x08214FF95B9207F2ull, 0x4F99ACB60F30356Cull, 0x2966B586CEFEC407ull, 0xAC31712A577D3D85ull},  // bmp rle8
    {0x118A74E60B033EA9ull, 0x8F16AC8A056CF469ull, 0xE71B7E3B2E907089ull, 0xC80DC475236DA371ull, 0xCEE8CC44948714F9ull, 0x0BF592D522A1E97Aull, 0x8B043B8A9A7BE412ull, 0xCA761B88115B6A1Dull, 0x642CA8D5D14092A7ull, 0x8DB6739F7A069101ull, 0x8508BF936BD58157ull, 0x715927810B023AE1ull},  // bmp 16 bit fields
    {0xF986446334C90908ull, 0xBD0043BEA781E3BEull, 0x5E245DA0DEBD9CC4ull, 0x845D747FC39923EFull, 0xB8851FA90C0198D6ull, 0x5ED335398C24965Full, 0x6E99B440A12817F3ull, 0x6DDDD143E49677C1ull, 0xCBE1ECCF2447B7DFull, 0xC55C031569BB348Full, 0x7B92EAC7ED4772BAull, 0xF986446334C90908ull},  // bmp 32 alpha
    {0x9234F4572B625991ull, 0xFAF09DA540F8723Aull, 0xC42949238EE78B6Dull, 0x2E4FE59EE4D0276Full, 0xCA3DA717ECC729BEull, 0xFCA868C5E3A3097Dull, 0x01C93D76D491E9D1ull, 0x23969432901B3110ull, 0xBC3FF21DE2050C07ull, 0x731C7FDBA935F992ull, 0xEC07A3EFD69B1F68ull, 0x9234F4572B625991ull},  // tga 32 alpha
    {0xA7DB05AEE642D586ull, 0x013ECA26C6FC90EAull, 0x947AE6277AD4FB71ull, 0x3EE822F546223C4Dull, 0x6B56818001E78055ull, 0x1683008543B32905ull, 0x14B9E20CC5A2594Dull, 0xD43F21B619E53045ull, 0x7AF033FE88F8C2BBull, 0xF2630952BB360730ull, 0x243C16335B67B078ull, 0xC8B19393107333D2ull},  // tga rle 24
    {0x24BFD788AB9EE6E5ull, 0x6DC3C17045E50A15ull, 0x7C1CA3D5E3999461ull, 0xBCC38601772AAB98ull, 0x60FA0B5BCCB80384ull, 0x6E688C57BF96EEF6ull, 0xA8503984A5F28216ull, 0x7C32837B8DCA4EA5ull, 0xA6375F5F8D419292ull, 0xCD5C516313B3312Cull, 0xAECE50D2BF87B12Cull, 0x24BFD788AB9EE6E5ull},  // dds a8r8g8b8
    {0x465483853C8CFB92ull, 0x736B785DF5A2DFEAull, 0xC448D81F38C23DBAull, 0xC411A4E7BE20DC66ull, 0x6442773AA6040C8Eull, 0xC28AF555B3273731ull, 0xF609CD21F3F70CC1ull, 0xFC5A3452D44AB4BDull, 0xEEA6787C5E166BE9ull, 0x2713537EB54CDC78ull, 0x2FB5027CAFC619CAull, 0x49AD718596E21088ull},  // dds dxt1
    {0x7A6BE22A3F72BA46ull, 0x9B1B0843335F57E0ull, 0x6579CC31EE4F8FA3ull, 0xD214985CF2AEAA03ull, 0x0B3E70EF57061F07ull, 0x73D6DFEC3641947Eull, 0xF2C214B283D1066Eull, 0x7C6E13FF071C5480ull, 0xD01A5349ECD672E8ull, 0xFCF9338A52D43C8Dull, 0x2160FB058B80C471ull, 0x37A9B5792FC756E7ull},  // dds dxt5
};

class TexelTable : public DeviceTest {};

// Walks the 22 sources and 12 formats, 264 cells with three loads each. While it compares, it
// rebuilds the table as text, so an intended change of texels can be carried over from the failure
// message.
TEST_F(TexelTable, EverySourceAndFormatGivesTheSameTexelsAsBefore) {
  constexpr size_t kRows = sizeof kSources / sizeof kSources[0];
  std::string table;
  // Starts out false when the number of rows differs. The comparison below tests `same` first, so
  // it never indexes past the end of kExpected.
  bool same = sizeof kExpected / sizeof kExpected[0] == kRows;
  for (size_t s = 0; s < kRows; ++s) {
    std::vector<uint8_t> file = kSources[s].make();
    ASSERT_FALSE(file.empty()) << kSources[s].name;
    table += "    {";
    for (size_t f = 0; f < kFormatCount; ++f) {
      uint64_t h = CellHash(device, file, kFormats[f]);
      // Zero is the failure value of CellHash. Checking it separately tells a load that failed
      // apart from one that gave different texels.
      EXPECT_NE(h, 0u) << kSources[s].name << " format " << kFormats[f];
      char cell[32];
      // The longest cell is ", 0x", 16 digits and "ull", 23 characters plus the terminator, which
      // fits in 32. The cast makes the argument match %llX on platforms where uint64_t is unsigned
      // long.
      std::snprintf(cell, sizeof cell, "%s0x%016llXull", f ? ", " : "", static_cast<unsigned long long>(h));
      table += cell;
      // After the first difference `same` is false, so just that one cell is named. The loops
      // still run to the end, because the printed table must be complete.
      if (same && kExpected[s][f] != h) {
        same = false;
        ADD_FAILURE() << kSources[s].name << " into format " << kFormats[f] << " changed its texels";
      }
    }
    // Closes the row in the same form as the rows of kExpected, with the source name as a trailing
    // comment, so the text can be pasted there as it is.
    table += "},  // " + std::string(kSources[s].name) + "\n";
  }
  // The table goes into the message just when this check fails; a passing run prints none of it.
  EXPECT_TRUE(same) << "the table as it is now:\n" << table;
}

}  // namespace
