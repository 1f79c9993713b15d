// The Direct3D object: one adapter, hardware and reference devices, format checks and capabilities.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_enumeration.h"
#include "platform/d3d/d3d_renderer.h"
#include "platform/d3d/d3d_test_hooks.h"

namespace {

// Gives each test its own Direct3D object and undoes the test hooks afterwards.
class Direct3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  void TearDown() override {
    // Overrides of the capabilities or the renderer name live outside the Direct3D object, so
    // releasing it would not clear them; without this they would reach the next test.
    D3D9ResetCaps();
    // A count other than 0 means that the test kept a reference, for example a device it did not
    // release or an owner obtained through GetDirect3D.
    EXPECT_EQ(d3d->Release(), 0u);
  }
  IDirect3D9* d3d = nullptr;
};

// The fixture needs an object for D3D_SDK_VERSION, so this check holds as long as that constant in
// the platform header is not 32.
TEST(Direct3DCreate, RefusesOtherSdkVersions) { EXPECT_EQ(Direct3DCreate9(32), nullptr); }

TEST_F(Direct3DTest, OneAdapterWithItsDesktopModeAmongItsModes) {
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_GT(std::strlen(id.Description), 0u);
  // With one adapter the only valid index is 0, so 1 is the first that must be refused.
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  EXPECT_GT(desktop.RefreshRate, 0u);
  UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GT(count, 0u);
  // Modes are counted for each format, and a format without modes gives a count of 0 rather than
  // an error code.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
  bool found = false;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
    // Size and refresh rate must agree within a single mode; a width from one entry and a rate
    // from another do not count as a match.
    found |= mode.Width == desktop.Width && mode.Height == desktop.Height && mode.RefreshRate == desktop.RefreshRate;
  }
  EXPECT_TRUE(found);
  D3DDISPLAYMODE mode;
  // Valid indexes run from 0 to count - 1, so count itself is the first one past the end.
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
}

TEST_F(Direct3DTest, HardwareAndReferenceDevicesOnly) {
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
  // The last argument says whether the device is windowed: the back buffer with alpha is asked for
  // in a window, the one without in full screen.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_NULLREF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
}

TEST_F(Direct3DTest, FormatChecksTheEngineAsks) {
  struct FormatCase { DWORD usage; D3DRESOURCETYPE type; D3DFORMAT format; HRESULT expected; };
  // The answer depends on the use as well as the format: A8R8G8B8 passes as a render target and
  // fails as a depth surface, and compressed DXT5 can be sampled while DXT1 cannot be rendered to.
  // A usage of 0 asks for a plain texture.
  const FormatCase cases[] = {
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R16F, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << "format " << c.format << " usage " << c.usage;
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
}

// 4x multisampling is offered where it is cheap: on a hardware renderer, never on Mesa's software ones.
TEST_F(Direct3DTest, FourSamplesOnlyOnAHardwareRenderer) {
  // A renderer name as OpenGL would report it, and whether 4 samples must be offered for it.
  struct Case { const char* renderer; bool four; };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false}, {"softpipe", false}, {"Mesa DRI swrast", false},
      {"Software Rasterizer", false}, {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
  };
  for (const Case& c : cases) {
    // Replaces the name that the multisample check looks at, so both kinds of renderer can be
    // tested on one machine. It stays in force until the next override or D3D9ResetCaps.
    D3D9OverrideRendererName(c.renderer);
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_D24S8}) {
      // Neither expected result is 7, so the check below proves that the call wrote the count,
      // also when it answers D3DERR_NOTAVAILABLE.
      DWORD quality = 7;
      EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE, D3DMULTISAMPLE_4_SAMPLES, &quality),
                c.four ? D3D_OK : D3DERR_NOTAVAILABLE)
          << c.renderer;
      EXPECT_EQ(quality, c.four ? 1u : 0u);
      // No multisampling must be available on each renderer in the table and 8 samples on none of
      // them. The 8-sample call also passes a null quality pointer, which must be accepted.
      EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, FALSE, D3DMULTISAMPLE_NONE, &quality),
                D3D_OK);
      EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE, D3DMULTISAMPLE_8_SAMPLES, nullptr),
                D3DERR_NOTAVAILABLE);
    }
  }
  // Without a name set, the machine's own renderer decides: here the headless runs use llvmpipe.
  D3D9ResetCaps();
  // The expected answer is worked out from the real name, so the test suits a machine with a GPU
  // as well as one without.
  bool software = IsSoftwareRenderer(GlRendererName());
  EXPECT_FALSE(GlRendererName().empty());
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
            software ? D3DERR_NOTAVAILABLE : D3D_OK);
}

// Every combination lists only depth formats that meet the wishes; without a stencil wish the
// depth-only formats come first (the framework takes the first), with one a stencil format does.
TEST_F(Direct3DTest, EnumerationPutsDepthWithoutStencilFirstWhenNoStencilIsWished) {
  struct Case { UINT depthBits, stencilBits; D3DFORMAT first; };
  // The bits are minimums. A wish for 15 depth bits and no stencil still puts D24X8 first, so the
  // list does not start with the smallest format that fits; 32 bits leaves D32, and a wish for
  // even 1 stencil bit moves D24S8 to the front.
  const Case cases[] = {{15, 0, D3DFMT_D24X8}, {16, 4, D3DFMT_D24S8}, {32, 0, D3DFMT_D32}, {24, 1, D3DFMT_D24S8}};
  for (const Case& c : cases) {
    D3DEnumeration e;
    e.d3d = d3d;
    e.minDepthBits = c.depthBits;
    e.minStencilBits = c.stencilBits;
    ASSERT_EQ(e.Enumerate(), D3D_OK);
    ASSERT_FALSE(e.adapters.empty());
    // Counts the combinations visited, because the checks inside the loops would pass unnoticed if
    // the enumeration had produced none.
    size_t combos = 0;
    for (const D3DEnumAdapterInfo& a : e.adapters)
      for (const D3DEnumDeviceInfo& d : a.devices)
        for (const D3DEnumDeviceCombo& combo : d.combos) {
          ++combos;
          ASSERT_FALSE(combo.depthStencilFormats.empty());
          EXPECT_EQ(combo.depthStencilFormats[0], c.first) << c.depthBits << "/" << c.stencilBits;
          // Stays true once a stencil format has been met. With no stencil wish, D24X8, D16, D24S8
          // passes, while D24X8, D24S8, D16 fails at D16.
          bool stencilSeen = false;
          for (D3DFORMAT f : combo.depthStencilFormats) {
            bool stencil = f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D15S1;
            EXPECT_TRUE(stencil || c.stencilBits == 0) << f;
            if (c.stencilBits == 0) {
              EXPECT_FALSE(stencilSeen && !stencil) << "a depth-only format after " << f;
            }
            stencilSeen |= stencil;
          }
        }
    EXPECT_GT(combos, 0u);
  }
}

TEST_F(Direct3DTest, CapabilitiesCanBeOverriddenBeforeCreation) {
  D3DCAPS9 defaults = D3D9DefaultCaps(D3DDEVTYPE_HAL);
  EXPECT_EQ(D3DSHADER_VERSION_MAJOR(defaults.VertexShaderVersion), 3u);
  EXPECT_GT(defaults.MaxVertexBlendMatrices, 0u);
  EXPECT_TRUE(defaults.TextureCaps & D3DPTEXTURECAPS_ALPHA);
  EXPECT_TRUE(defaults.PresentationIntervals & D3DPRESENT_INTERVAL_ONE);
  // Starts from the full defaults and changes three fields, so the override is a complete set of
  // capabilities. The vertex shader version and the blend matrix count are known from the checks
  // above to differ from the new values.
  D3DCAPS9 custom = defaults;
  custom.VertexShaderVersion = D3DVS_VERSION(2, 0);
  custom.PixelShaderVersion = D3DPS_VERSION(1, 4);
  custom.MaxVertexBlendMatrices = 0;
  D3D9OverrideCaps(D3DDEVTYPE_HAL, custom);
  D3DCAPS9 got;
  d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &got);
  EXPECT_EQ(got.VertexShaderVersion, D3DVS_VERSION(2, 0));
  EXPECT_EQ(got.PixelShaderVersion, D3DPS_VERSION(1, 4));
  EXPECT_EQ(got.MaxVertexBlendMatrices, 0u);
  d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &got);
  EXPECT_EQ(got.VertexShaderVersion, D3DVS_VERSION(3, 0));  // only the named device type changed
  D3D9ResetCaps();
  d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &got);
  EXPECT_EQ(got.VertexShaderVersion, D3DVS_VERSION(3, 0));
}

TEST_F(Direct3DTest, CreatesAHeadlessDeviceWithTheWindowClientSizeWhenAskedForZero) {
  D3D9SetPresentPacing(false);
  // The zeroed width and height ask for the size of the window's client area. CreateDevice writes
  // the size and format it chose back into this structure, which is what the checks after it read.
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
  EXPECT_GT(pp.BackBufferWidth, 0u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  D3DDEVICE_CREATION_PARAMETERS creation;
  device->GetCreationParameters(&creation);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  // GetDirect3D adds a reference to the object it returns; without the Release below, the count
  // checked in TearDown would not reach 0.
  IDirect3D9* owner = nullptr;
  ASSERT_EQ(device->GetDirect3D(&owner), D3D_OK);
  EXPECT_EQ(owner, d3d);
  owner->Release();
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device->Release(), 0u);
  pp.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;  // not a depth format
  EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device), D3D_OK);
}

}  // namespace

namespace {

// The names of the loaded OpenGL driver modules (Mesa's "*_dri.so"), from the process's own maps.
std::vector<std::string> LoadedGlDrivers() {
  std::vector<std::string> drivers;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return drivers;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    // The fields before the path on a maps line contain no slash, so the first one starts the
    // path. Lines without a slash, such as anonymous memory or the heap, are skipped.
    const char* path = std::strchr(line, '/');
    if (!path || !std::strstr(path, "_dri.so")) continue;
    // fgets keeps the newline, which is trimmed off next so that names from different snapshots
    // compare equal.
    std::string name(path);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // A library is mapped in several segments, each with its own line and the same path, so a name
    // is added once.
    if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) drivers.push_back(name);
  }
  std::fclose(maps);
  return drivers;
}

// The caller owns the device and must release it. The parameters are local, so whatever
// CreateDevice writes back into them is dropped.
HRESULT CreateSmallDevice(IDirect3D9* d3d, IDirect3DDevice9** device) {
  D3DPRESENT_PARAMETERS params = {};
  params.BackBufferWidth = params.BackBufferHeight = 32;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                           &params, device);
}

}  // namespace

// The renderer's name is read before any device exists (the enumeration asks whether 4 samples are
// cheap). Reading it must not unload the GL driver: drivers keep state that is lost or leaked when
// they are unloaded in the middle of the process and loaded again. This test is the process's first
// use of GL, as the player's start-up is.
TEST(GlDriverLifetime, StaysLoadedThroughEnumerationsAndDevices) {
  D3D9SetPresentPacing(false);
  // What was loaded after each step; the driver itself is known once a device exists.
  std::vector<std::pair<std::string, std::vector<std::string>>> steps;
  std::vector<std::string> drivers;
  // The second round starts with a new Direct3D object, so it also covers use of the driver after
  // everything from the first round was released.
  for (int round = 0; round < 2; ++round) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (int enumeration = 0; enumeration < 2; ++enumeration) {
      D3DEnumeration e;
      e.d3d = d3d;
      ASSERT_EQ(e.Enumerate(), D3D_OK);
      steps.push_back({"after enumeration " + std::to_string(enumeration + 1), LoadedGlDrivers()});
    }
    for (int device = 0; device < 2; ++device) {
      IDirect3DDevice9* dev = nullptr;
      ASSERT_EQ(CreateSmallDevice(d3d, &dev), D3D_OK);
      // The names are taken once, while the first device exists. Snapshots from before that are
      // stored in steps and judged at the end, when it is known what to look for.
      if (drivers.empty()) drivers = LoadedGlDrivers();
      steps.push_back({"while device " + std::to_string(device + 1) + " exists", LoadedGlDrivers()});
      EXPECT_EQ(dev->Release(), 0u);
      steps.push_back({"after device " + std::to_string(device + 1) + " was released", LoadedGlDrivers()});
    }
    EXPECT_EQ(d3d->Release(), 0u);
    steps.push_back({"after the Direct3D object was released", LoadedGlDrivers()});
  }
  if (drivers.empty()) GTEST_SKIP() << "the OpenGL driver here is not a Mesa DRI module";
  // Each round adds 7 snapshots: 2 after enumerations, 2 for each of the 2 devices and 1 after the
  // final release. Each driver must therefore appear in all 14, including those taken before the
  // first device was made.
  for (const auto& [step, loaded] : steps)
    for (const std::string& d : drivers)
      EXPECT_NE(std::find(loaded.begin(), loaded.end(), d), loaded.end()) << d << " is not loaded " << step;
  // The probe's answer is the machine's renderer, and the multisample answer follows from it.
  EXPECT_FALSE(GlRendererName().empty());
}
