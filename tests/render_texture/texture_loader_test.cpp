// The texture loader: the extension rule, the qzi format and its stretch, psd planes, the D3DX path
// with the engine's colour key, the log lines, and the default texture and toon ramp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/win/files.h"
#include "platform/win/list_box.h"
#include "platform/win/messages.h"
#include "render/psd_reader.h"
#include "render/scene_light.h"
#include "render/texture_loader.h"
#include "tests/log_lines.h"
#include "tests/platform_d3d/d3d_test_fixture.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"
#include "tests/render_texture/psd_fixtures.h"

namespace {

// qzi: two skipped int32 words, int32 width and height, then the pixel bytes as given (B, G, R, A).
std::vector<uint8_t> Qzi(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, uint32_t skipped = 0x12345678) {
  Bytes f;
  f.u32(skipped).u32(~skipped).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).raw(pixels);
  return f.b;
}

// w x h pixels where pixel (x, y) is B = x, G = y, R = x >> 8, A = 0x80 | (y >> 8).
std::vector<uint8_t> Numbered(int32_t w, int32_t h) {
  std::vector<uint8_t> p;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p.insert(p.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x >> 8),
                         static_cast<uint8_t>(0x80 | (y >> 8))});
  return p;
}

uint32_t NumberedTexel(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(0x80 | (y >> 8)) << 24) | (static_cast<uint32_t>(x >> 8 & 0xFF) << 16) |
         (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>(x & 0xFF);
}

class TextureLoaderTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_framework.device = device;
    g_engineMain.executableFolder[0] = '\0';  // no _Log.txt
    OpenLogWindow();
    SetColourKey(0, 0, 0, 255);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Windows().c_str()));
  }
  void TearDown() override {
    Release(&slot);
    ReleaseToonRamp();
    SetToonFlag(0);
    CloseLogWindow();
    g_framework.device = nullptr;
    DeviceTest::TearDown();
  }

  static void Release(IDirect3DTexture9** t) {
    if (*t) (*t)->Release();
    *t = nullptr;
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines = LogLines();
    ClearLogLines();
    return lines;
  }

  D3DSURFACE_DESC Desc() {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(slot->GetLevelDesc(0, &desc), D3D_OK);
    return desc;
  }

  std::vector<uint32_t> Texels() {
    D3DSURFACE_DESC desc = Desc();
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(slot->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> texels(size_t{desc.Width} * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&texels[size_t{y} * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  desc.Width * 4);
    slot->UnlockRect(0);
    return texels;
  }

  static void ExpectOnlySize(const ImageInfo& info, UINT w, UINT h) {
    EXPECT_EQ(info.Width, w);
    EXPECT_EQ(info.Height, h);
    EXPECT_EQ(info.Depth, 0u);
    EXPECT_EQ(info.MipLevels, 0u);
    EXPECT_EQ(info.Format, D3DFMT_UNKNOWN);
    EXPECT_EQ(static_cast<int>(info.ResourceType), 0);
    EXPECT_EQ(static_cast<int>(info.ImageFileFormat), 0);
  }

  TempFolder folder;
  IDirect3DTexture9* slot = nullptr;
  ImageInfo info{};
};

TEST_F(TextureLoaderTest, TheExtensionChoosesTheReaderInAnyLetterCase) {
  std::vector<uint8_t> qzi = Qzi(2, 2, std::vector<uint8_t>(16, 0x44));
  std::vector<uint8_t> bmp = MakeBmp([] {
    BmpSpec s;
    s.pixels = {0x10, 0x20, 0x30, 0};
    return s;
  }());
  struct Case {
    const char* name;
    bool qziContent;
    bool loads;
    bool logged;
    D3DFORMAT format;  // what the info reports: qzi leaves it 0, D3DX gives the file's
  };
  const Case cases[] = {
      {"Photo.QZI", true, true, false, D3DFMT_UNKNOWN},
      {"photo.qzi", true, true, false, D3DFMT_UNKNOWN},
      {"a.b.Qzi", true, true, false, D3DFMT_UNKNOWN},
      {"photo.Psd", true, false, true, D3DFMT_UNKNOWN},  // the psd reader refuses qzi bytes; D3DX cannot read them
      {"noextension", true, false, true, D3DFMT_UNKNOWN},  // a name without '.' goes to D3DX
      {"image.qzi.png", true, false, true, D3DFMT_UNKNOWN},
      {"picture", false, true, false, D3DFMT_R8G8B8},
      {"picture.qzib", false, true, false, D3DFMT_R8G8B8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.qziContent ? qzi : bmp);
    LoadTexture(&slot, c.name, &info);
    EXPECT_EQ(slot != nullptr, c.loads);
    EXPECT_EQ(info.Format, c.format);
    std::vector<std::string> log = TakeLog();
    if (c.logged) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], std::string("*** ERROR *** ") + c.name + " Loadできませんでした。");
    } else {
      EXPECT_TRUE(log.empty());
    }
    Release(&slot);
  }
}

TEST_F(TextureLoaderTest, QziSidesRoundOnlyBetweenOneAndFiveHundredTwelve) {
  struct Case {
    int32_t w, h;
    UINT texW, texH;
  };
  const Case cases[] = {{300, 200, 512, 256}, {600, 600, 600, 600}, {512, 512, 512, 512}, {1, 1, 1, 1},
                        {3, 5, 4, 8},         {511, 2, 512, 2},     {513, 1000, 513, 1000}, {1, 33, 1, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(RoundTextureSide(c.w), static_cast<int32_t>(c.texW));
    Write("pic.qzi", Qzi(c.w, c.h, Numbered(c.w, c.h)));
    ASSERT_TRUE(LoadTexture(&slot, "pic.qzi", &info));
    ExpectOnlySize(info, static_cast<UINT>(c.w), static_cast<UINT>(c.h));
    D3DSURFACE_DESC desc = Desc();
    EXPECT_EQ(desc.Width, c.texW);
    EXPECT_EQ(desc.Height, c.texH);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(slot->GetLevelCount(), 1u);
    Release(&slot);
  }
}

TEST_F(TextureLoaderTest, QziPixelsStretchNearestNeighbourOverTheTexture) {
  Write("wide.qzi", Qzi(300, 200, Numbered(300, 200)));
  ASSERT_TRUE(LoadTexture(&slot, "wide.qzi", &info));
  std::vector<uint32_t> texels = Texels();
  ASSERT_EQ(texels.size(), 512u * 256);
  // Corners, and texels whose source column int(300 / 512 x j) is known: 0, 0, 1, ..., 299.
  EXPECT_EQ(texels[0], NumberedTexel(0, 0));
  EXPECT_EQ(texels[1], NumberedTexel(0, 0));
  EXPECT_EQ(texels[2], NumberedTexel(1, 0));
  EXPECT_EQ(texels[511], NumberedTexel(299, 0));
  EXPECT_EQ(texels[255 * 512 + 511], NumberedTexel(299, 199));
  EXPECT_EQ(texels[3 * 512], NumberedTexel(0, 2));  // int(200 / 256 x 3) = 2
  // Every source pixel appears, each once or twice along a row, in order, bytes unchanged.
  std::vector<int> seen(300, 0);
  int previous = 0;
  for (uint32_t j = 0; j < 512; ++j) {
    uint32_t t = texels[100 * 512 + j];
    int x = static_cast<int>((t & 0xFF) | ((t >> 16 & 0xFF) << 8));
    ASSERT_GE(x, previous);
    previous = x;
    ++seen[x];
    EXPECT_EQ(t >> 24, 0x80u);
  }
  for (int x = 0; x < 300; ++x) EXPECT_TRUE(seen[x] == 1 || seen[x] == 2) << x;

  // 3 x 5 into 4 x 8: columns 0, 0, 1, 2 and rows 0, 0, 1, 1, 2, 3, 3, 4.
  Write("small.qzi", Qzi(3, 5, Numbered(3, 5)));
  ASSERT_TRUE(LoadTexture(&slot, "small.qzi", &info));
  texels = Texels();
  const int columns[] = {0, 0, 1, 2}, rows[] = {0, 0, 1, 1, 2, 3, 3, 4};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(texels[i * 4 + j], NumberedTexel(columns[j], rows[i])) << j << "," << i;
}

TEST_F(TextureLoaderTest, ShortQziFilesLeaveTheRestTransparentBlack) {
  std::vector<uint8_t> six = Numbered(4, 4);
  six.resize(6 * 4);
  Write("short.qzi", Qzi(4, 4, six));
  ASSERT_TRUE(LoadTexture(&slot, "short.qzi", &info));
  ExpectOnlySize(info, 4, 4);
  std::vector<uint32_t> texels = Texels();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[i], i < 6 ? NumberedTexel(i % 4, i / 4) : 0u) << i;
  EXPECT_TRUE(TakeLog().empty());
}

// A side beyond the device's largest texture is cut to it: the stretch then takes every second row,
// reading only those; a file that ends early leaves the rows after its end transparent black, and a
// file that declares far more than it holds costs only its texture.
TEST_F(TextureLoaderTest, QziRowsBeyondTheLargestTextureAreSkippedAndAShortFileEndsThem) {
  std::vector<uint8_t> tall = Numbered(2, 16384);
  struct Case {
    const char* name;
    size_t pixelBytes;  // of the file after its header
    int32_t dataRows;   // whole rows in the file (the next one partly when pixelBytes says so)
  } cases[] = {{"whole", tall.size(), 16384}, {"ends in row 5000", 5000 * 8 + 4, 5000}, {"header only", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("tall.qzi", Qzi(2, 16384, std::vector<uint8_t>(tall.begin(), tall.begin() + static_cast<long>(c.pixelBytes))));
    ASSERT_TRUE(LoadTexture(&slot, "tall.qzi", &info));
    ExpectOnlySize(info, 2, 16384);
    D3DSURFACE_DESC desc = Desc();
    ASSERT_EQ(desc.Width, 2u);
    ASSERT_EQ(desc.Height, 8192u);
    std::vector<uint32_t> texels = Texels();
    for (int32_t i = 0; i < 8192; ++i) {
      int32_t row = 2 * i;  // int(16384 / 8192 x i)
      for (int32_t x = 0; x < 2; ++x) {
        bool present = row < c.dataRows || (row == c.dataRows && x == 0 && c.pixelBytes % 8 == 4);
        ASSERT_EQ(texels[static_cast<size_t>(i) * 2 + x], present ? NumberedTexel(x, row) : 0u) << x << "," << i;
      }
    }
  }
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TextureLoaderTest, QziHeadersThatCannotBeHeldAreRefusedQuietly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"negative width", Qzi(-4, 4, {})},
      {"zero height", Qzi(4, 0, {})},
      {"w x h x 4 overflows 32 bits", Qzi(0x10000, 0x10000, {})},
      {"w x h x 4 overflows 64-bit products of int32", Qzi(0x7FFFFFFF, 0x7FFFFFFF, {})},
      {"one side beyond any texture", Qzi(1 << 20, 1, {})},
      {"shorter than the header", {1, 2, 3, 4, 5, 6, 7, 8, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.qzi", c.file);
    EXPECT_FALSE(LoadTexture(&slot, "bad.qzi", &info));
    EXPECT_EQ(slot, nullptr);
    ExpectOnlySize(info, 0, 0);
  }
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TextureLoaderTest, MissingQziIsSilentWhileAMissingPngIsLogged) {
  info.Width = 99;
  EXPECT_FALSE(LoadTexture(&slot, "missing.qzi", &info));
  ExpectOnlySize(info, 0, 0);  // zeroed at the start of every load
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(LoadTexture(&slot, "missing.png", &info));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"*** ERROR *** missing.png Loadできませんでした。"});
  // Paths too long for the loader's buffer fail like missing files (the extension is taken from
  // their first 255 characters, so any of them may be logged), and never crash.
  std::string longName(300, 'a');
  Write("pic.qzi", Qzi(1, 1, {1, 2, 3, 4}));
  for (std::string path : {longName + ".qzi", longName + ".png", longName + "\\..\\pic.qzi"}) {
    EXPECT_FALSE(LoadTexture(&slot, path.c_str(), &info));
    EXPECT_LE(TakeLog().size(), 1u);
  }
}

TEST_F(TextureLoaderTest, TheColourKeyMakesPureBlackTransparent) {
  BmpSpec s;
  s.width = 3;
  s.pixels = {0, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0, 0};  // B, G, R: (0, 0, 0), (1, 0, 0), (0, 0, 255)
  Write("Back.bmp", MakeBmp(s));
  ASSERT_TRUE(LoadTexture(&slot, "back.BMP", &info));
  EXPECT_EQ(info.Width, 3u);
  EXPECT_EQ(info.Height, 1u);
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  EXPECT_EQ(info.MipLevels, 1u);
  D3DSURFACE_DESC desc = Desc();
  EXPECT_EQ(desc.Width, 4u);  // D3DX rounds to a power of two and stretches with the point filter
  EXPECT_EQ(slot->GetLevelCount(), 3u);  // the whole chain
  std::vector<uint32_t> texels = Texels();
  EXPECT_EQ(texels[0], 0x00000000u);  // black background: transparent black
  EXPECT_EQ(texels[1], 0xFF010000u);  // (1, 0, 0) stays opaque
  EXPECT_EQ(texels[3], 0xFF0000FFu);

  SetColourKey(0, 0, 255, 255);  // packed ((A x 256 + R) x 256 + G) x 256 + B = 0xFF0000FF
  ASSERT_TRUE(LoadTexture(&slot, "back.bmp", &info));
  texels = Texels();
  EXPECT_EQ(texels[0], 0xFF000000u);
  EXPECT_EQ(texels[3], 0x00000000u);
}

TEST_F(TextureLoaderTest, SlotsAreReleasedBeforeLoadingAndKeptForANullPath) {
  Write("a.qzi", Qzi(1, 1, {1, 2, 3, 4}));
  ASSERT_TRUE(LoadTexture(&slot, "a.qzi", &info));
  IDirect3DTexture9* first = slot;
  EXPECT_FALSE(LoadTexture(&slot, nullptr, &info));
  EXPECT_EQ(slot, first);  // a null path does nothing
  first->AddRef();
  ASSERT_TRUE(LoadTexture(&slot, "a.qzi", &info));
  EXPECT_NE(slot, first);
  EXPECT_EQ(first->Release(), 0u);  // the loader dropped its reference
  EXPECT_FALSE(LoadTexture(&slot, "none.qzi", &info));
  EXPECT_EQ(slot, nullptr);
}

// A drawn qzi texture covers the quad with its pixels.
TEST_F(TextureLoaderTest, QziTexturesDraw) {
  std::vector<uint8_t> green;
  for (int i = 0; i < 3 * 3; ++i) green.insert(green.end(), {0, 200, 0, 255});
  Write("g.qzi", Qzi(3, 3, green));
  ASSERT_TRUE(LoadTexture(&slot, "g.qzi", &info));
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTexture(0, slot);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->BeginScene();
  DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
  device->EndScene();
  device->SetTexture(0, nullptr);
  EXPECT_TRUE(Near(ReadPixel(8, 8), {0, 200, 0, 255}, 1)) << ReadPixel(8, 8);
  EXPECT_TRUE(Near(ReadPixel(30, 30), {0, 0, 0, 255}, 0));
}

// PSD planes: three channels make pure black transparent and the rest opaque; four keep their alpha.
TEST_F(TextureLoaderTest, PsdPlanesBecomeTexels) {
  const int32_t w = 3, h = 1;
  std::vector<int32_t> planes(4 * w * h, 0);
  auto set = [&](int x, int r, int g, int b, int a) {
    planes[0 * w + x] = r | 0x100;  // only the low byte counts
    planes[1 * w + x] = g;
    planes[2 * w + x] = b;
    planes[3 * w + x] = a;
  };
  set(0, 0, 0, 0, 0x40);
  set(1, 1, 0, 0, 0x80);
  set(2, 10, 20, 30, 0xFF);
  PsdImage image;
  image.planes = planes.data();
  image.width = w;
  image.height = h;
  struct Case {
    int32_t channels;
    uint32_t texels[3];
  };
  const Case cases[] = {{3, {0x00000000, 0xFF010000, 0xFF0A141E}}, {4, {0x40000000, 0x80010000, 0xFF0A141E}}};
  for (const Case& c : cases) {
    image.channels = c.channels;
    ASSERT_TRUE(LoadPsdImageTexture(&slot, image, &info));
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(Desc().Width, 4u);
    std::vector<uint32_t> texels = Texels();
    EXPECT_EQ(texels[0], c.texels[0]) << std::hex << texels[0];
    EXPECT_EQ(texels[2], c.texels[1]) << std::hex << texels[2];  // columns 0, 0, 1, 2
    EXPECT_EQ(texels[3], c.texels[2]) << std::hex << texels[3];
    Release(&slot);
  }
  image.width = -1;
  EXPECT_FALSE(LoadPsdImageTexture(&slot, image, &info));
  image.planes = nullptr;  // planes are the test's own
}

// PSD files through LoadTexture: three channels make pure black transparent and the rest opaque,
// four keep their alpha; texels B, G, R, A; the sides rounded as qzi sides are; any letter case.
TEST_F(TextureLoaderTest, PsdFilesLoadAsTextures) {
  // 3 x 2: black, (1, 0, 0), (10, 20, 30) / (255, 255, 255), (0, 0, 1), (200, 100, 50); alpha per pixel.
  const std::vector<std::vector<uint8_t>> channels = {
      {0, 1, 10, 255, 0, 200}, {0, 0, 20, 255, 0, 100}, {0, 0, 30, 255, 1, 50}, {0x40, 0xFF, 0x80, 0, 7, 0xFF}};
  const std::vector<std::vector<uint8_t>> rgb(channels.begin(), channels.begin() + 3);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t texels[6];  // the image's pixels; the texture is 4 x 2 with columns 0, 0, 1, 2
  };
  const Case cases[] = {
      {"rgb.psd", MakePsdImage(3, 2, rgb, true),
       {0x00000000, 0xFF010000, 0xFF0A141E, 0xFFFFFFFF, 0xFF000001, 0xFFC86432}},
      {"raw.PSD", MakePsdImage(3, 2, rgb, false),
       {0x00000000, 0xFF010000, 0xFF0A141E, 0xFFFFFFFF, 0xFF000001, 0xFFC86432}},
      {"rgba.Psd", MakePsdImage(3, 2, channels, true),
       {0x40000000, 0xFF010000, 0x800A141E, 0x00FFFFFF, 0x07000001, 0xFFC86432}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.file);
    ASSERT_TRUE(LoadTexture(&slot, c.name, &info));
    ExpectOnlySize(info, 3, 2);
    D3DSURFACE_DESC desc = Desc();
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    std::vector<uint32_t> texels = Texels();
    const int columns[] = {0, 0, 1, 2};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(texels[y * 4 + x], c.texels[y * 3 + columns[x]]) << std::hex << x << ", " << y << ": " << texels[y * 4 + x];
    Release(&slot);
  }
  // Texel bytes in memory: B, G, R, A.
  Write("one.psd", MakePsdImage(1, 1, {{0x11}, {0x22}, {0x33}, {0x44}}, false));
  ASSERT_TRUE(LoadTexture(&slot, "one.psd", &info));
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(slot->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t* bytes = static_cast<const uint8_t*>(locked.pBits);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
  slot->UnlockRect(0);
  Release(&slot);
  // 300 x 200 gives a 512 x 256 texture with the image size in the info.
  Write("wide.psd", MakePsdImage(300, 200, PsdChannelPatterns(300, 200, 3), true));
  ASSERT_TRUE(LoadTexture(&slot, "wide.psd", &info));
  ExpectOnlySize(info, 300, 200);
  EXPECT_EQ(Desc().Width, 512u);
  EXPECT_EQ(Desc().Height, 256u);
  Release(&slot);
  // A real PSD under the name whose qzi bytes are refused loads without a log line.
  Write("photo.Psd", ReadFileBytes(std::string(QZ_SOURCE_DIR) + "/tests/render_texture/psd/convert-rgba-rle.psd"));
  ASSERT_TRUE(LoadTexture(&slot, "photo.Psd", &info));
  ExpectOnlySize(info, 5, 3);
  EXPECT_EQ(Texels()[2], 0x80FF0000u);  // (255, 0, 0) at alpha 128; columns 0, 0, 1, 1, 2, 3, 3, 4
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TextureLoaderTest, DefaultTextureAndToonRampFromTheDataFolder) {
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.Windows().c_str());
  LoadDefaultTexture();
  EXPECT_EQ(g_engineScene.defaultTexture, nullptr);
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "*** LoadError *** Data/System/tex_null.bmp");
  EXPECT_NE(g_engineScene.indexArray, nullptr);

  BmpSpec white;
  white.pixels = {0xFF, 0xFF, 0xFF, 0};
  Write("system/TEX_NULL.BMP", MakeBmp(white));
  LoadDefaultTexture();
  EXPECT_NE(g_engineScene.defaultTexture, nullptr);
  EXPECT_TRUE(TakeLog().empty());
  Release(&g_engineScene.defaultTexture);

  EXPECT_FALSE(LoadToonRamp());
  EXPECT_EQ(ToonRampInfo().Width, 32u);
  EXPECT_EQ(ToonRampInfo().Height, 32u);
  EXPECT_EQ(GetToonFlag(), 0);
  TakeLog();
  Write("system/Toon.JPG", ReadFileBytes(TestData("jpeg/testorig.jpg")));
  EXPECT_TRUE(LoadToonRamp());
  EXPECT_NE(ToonRampTexture(), nullptr);
  EXPECT_EQ(ToonRampInfo().Width, 227u);
  EXPECT_EQ(ToonRampInfo().Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(GetToonFlag(), 1);

  IDirect3DDevice9* kept = g_framework.device;
  g_framework.device = nullptr;
  EXPECT_FALSE(LoadToonRamp());  // no device: nothing happens
  g_framework.device = kept;
  g_engineMain.dataFolder[0] = '\0';
}

}  // namespace
