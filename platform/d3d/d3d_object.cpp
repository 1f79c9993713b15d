// Direct3DCreate9 and the IDirect3D9 object: one adapter (the SDL display) with a hardware and a
// reference device, the capabilities this layer supports, format checks and device creation.
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_renderer.h"
#include "platform/d3d/d3d_gl_device.h"
#include "platform/d3d/d3d_native.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/window_native.h"

namespace {

// Guards g_caps and g_capsOverridden, which must change together. The injected results further
// down are atomics and are read without it.
std::mutex g_capsLock;
std::atomic<int> g_liveObjects{0};  // Direct3D objects alive
// Slot 0 is the hardware device and slot 1 the reference device, as CapsIndex maps them. A g_caps
// entry means something only while its flag here is true.
bool g_capsOverridden[2] = {false, false};
D3DCAPS9 g_caps[2];

// The struct is zeroed first, so a capability not set below reads as unsupported or zero. A new
// feature therefore has to be declared here before callers can find it.
D3DCAPS9 BuildDefaultCaps(D3DDEVTYPE type) {
  D3DCAPS9 c;
  std::memset(&c, 0, sizeof c);
  c.DeviceType = type;
  c.AdapterOrdinal = 0;
  c.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  // Only the hardware type offers a pure device. CreateDevice tests this bit, so with the default
  // caps a reference device asked for with D3DCREATE_PUREDEVICE fails with D3DERR_INVALIDCALL.
  c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | (type == D3DDEVTYPE_HAL ? D3DDEVCAPS_PUREDEVICE : 0);
  c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                        D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
  c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                 D3DPRASTERCAPS_FOGRANGE;
  c.ZCmpCaps = c.AlphaCmpCaps = D3DPCMPCAPS_ALL;
  c.SrcBlendCaps = c.DestBlendCaps = D3DPBLENDCAPS_ALL;
  c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                D3DPSHADECAPS_FOGGOURAUD;
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                  D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  c.TextureFilterCaps = c.CubeTextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
      D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                         D3DPTADDRESSCAPS_BORDER;
  c.MaxTextureWidth = c.MaxTextureHeight = 8192;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 8192;
  c.MaxAnisotropy = 1;
  c.MaxVertexW = 1e10f;
  c.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                  D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                  D3DSTENCILCAPS_TWOSIDED;
  c.FVFCaps = 8;  // texture coordinate sets
  c.TextureOpCaps = D3DTEXOPCAPS_ALL;
  c.MaxTextureBlendStages = kFfStages;
  c.MaxSimultaneousTextures = kFfStages;
  c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                           D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  c.MaxActiveLights = kFfLights;
  c.MaxVertexBlendMatrices = 4;
  // This is the highest usable index, not a count: kFfPalette matrices are numbered 0 to
  // kFfPalette - 1.
  c.MaxVertexBlendMatrixIndex = kFfPalette - 1;
  c.MaxPointSize = 64.0f;
  c.MaxPrimitiveCount = 0x00FFFFFF;
  c.MaxVertexIndex = 0x00FFFFFF;
  c.MaxStreams = kMaxStreams;
  c.MaxStreamStride = 255;
  c.VertexShaderVersion = D3DVS_VERSION(3, 0);
  c.MaxVertexShaderConst = 256;
  c.PixelShaderVersion = D3DPS_VERSION(3, 0);
  c.PixelShader1xMaxValue = 8.0f;
  c.NumSimultaneousRTs = 1;
  c.MasterAdapterOrdinal = 0;
  c.AdapterOrdinalInGroup = 0;
  c.NumberOfAdaptersInGroup = 1;
  return c;
}

// Every type other than D3DDEVTYPE_REF lands in slot 0, so code that must refuse other types has
// to test them first, as CurrentCaps does.
int CapsIndex(D3DDEVTYPE type) { return type == D3DDEVTYPE_REF ? 1 : 0; }

// D3D_OK means nothing is injected. A failure is not used up by the call that reports it: it stays
// until another value is stored, and D3D9ResetCaps leaves it alone.
std::atomic<HRESULT> g_createFailure[2] = {D3D_OK, D3D_OK};
std::atomic<HRESULT> g_resetFailure{D3D_OK};

// Copies the caps out under the lock, so the caller holds a consistent snapshot even if an
// override arrives meanwhile. On false, caps is left unwritten.
bool CurrentCaps(D3DDEVTYPE type, D3DCAPS9* caps) {
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return false;
  std::lock_guard<std::mutex> guard(g_capsLock);
  int i = CapsIndex(type);
  *caps = g_capsOverridden[i] ? g_caps[i] : BuildDefaultCaps(type);
  return true;
}

bool IsColorTargetFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }

class Direct3D final : public IDirect3D9 {
 public:
  // Needs SDL video running, which is why Direct3DCreate9 calls InitNativeVideo first. If the
  // desktop query fails, desktop_ keeps its 1280x720 at 60 Hz, and the list becomes 640x480,
  // 800x600 and 1280x720; 1024x768 is left out because 768 exceeds 720.
  Direct3D() {
    // The desktop and its modes, from SDL's first display; offscreen drivers report no rate.
    SDL_DisplayMode current;
    if (SDL_GetDesktopDisplayMode(0, &current) == 0) {
      desktop_ = {(UINT)current.w, (UINT)current.h, current.refresh_rate > 0 ? (UINT)current.refresh_rate : 60,
                  D3DFMT_X8R8G8B8};
      int count = SDL_GetNumDisplayModes(0);
      // SDL returns a negative count on error, in which case the loop does not run and the list
      // rests on the common sizes and the desktop mode.
      for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        // The modes kept are all reported as X8R8G8B8, so 16-bit ones are skipped. The limit is 24
        // rather than 32 because SDL counts only the colour bits of an XRGB format with an unused
        // byte.
        if (SDL_GetDisplayMode(0, i, &m) != 0 || SDL_BITSPERPIXEL(m.format) < 24) continue;
        D3DDISPLAYMODE mode = {(UINT)m.w, (UINT)m.h, m.refresh_rate > 0 ? (UINT)m.refresh_rate : 60, D3DFMT_X8R8G8B8};
        AddMode(mode);
      }
    }
    static const UINT kCommon[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (auto& size : kCommon)
      if (size[0] <= desktop_.Width && size[1] <= desktop_.Height)
        AddMode({size[0], size[1], desktop_.RefreshRate, D3DFMT_X8R8G8B8});
    // Guarantees that the list is never empty and contains the mode GetAdapterDisplayMode reports,
    // even when the desktop has an unusual size. AddMode drops it if it is already there.
    AddMode(desktop_);
    ++g_liveObjects;
    // Callers address modes by index, so the order is settled once here and modes_ does not change
    // afterwards. 1280x720 comes before 1280x1024, and equal sizes go from the lowest refresh rate
    // up.
    std::sort(modes_.begin(), modes_.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
      if (a.Width != b.Width) return a.Width < b.Width;
      if (a.Height != b.Height) return a.Height < b.Height;
      return a.RefreshRate < b.RefreshRate;
    });
  }
  ~Direct3D() override {
    // The renderer probe lives as long as the device layer: until the last Direct3D object goes.
    if (--g_liveObjects == 0) ReleaseRendererProbe();
    // SDL counts the starts of a subsystem, so this gives back one reference and video closes only
    // with the last. It comes after the probe's release, so the probe goes before this reference
    // does.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because refs_ is gone once the object has deleted itself.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "opengl");
    std::snprintf(id->Description, sizeof id->Description, "OpenGL 3.3 (%s)", SDL_GetCurrentVideoDriver());
    // The escaped text comes out as \\.\DISPLAY1, the form Windows uses for display device names.
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY1");
    return D3D_OK;
  }

  // Formats other than X8R8G8B8 count zero modes, which matches EnumAdapterModes refusing them at
  // any index.
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    return adapter == 0 && format == D3DFMT_X8R8G8B8 ? (UINT)modes_.size() : 0;
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
    if (adapter != 0 || !out || format != D3DFMT_X8R8G8B8 || mode >= modes_.size()) return D3DERR_INVALIDCALL;
    *out = modes_[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = desktop_;
    return D3D_OK;
  }

  // D3DFMT_UNKNOWN is accepted as a back buffer format, and the windowed flag does not alter the
  // answer.
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    if (backBufferFormat != D3DFMT_UNKNOWN && !IsColorTargetFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
    const FormatInfo* info = FindFormat(checkFormat);
    if (!info) return D3DERR_NOTAVAILABLE;
    // The depth usage is settled here in full: only a depth format on a plain surface passes, so a
    // depth texture is refused. The next test turns away depth formats asked for without this
    // usage.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return info->depth && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (info->depth) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
      if (info->blockBytes) return D3DERR_NOTAVAILABLE;
      if (checkFormat == D3DFMT_A4R4G4B4 || checkFormat == D3DFMT_X4R4G4B4) return D3DERR_NOTAVAILABLE;
    }
    if (usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) {
      // Float targets are not blended by every GL driver; report only the 8-bit ones.
      if (!IsColorTargetFormat(checkFormat) && checkFormat != D3DFMT_R5G6B5 && checkFormat != D3DFMT_A1R5G5B5 &&
          checkFormat != D3DFMT_X1R5G5B5)
        return D3DERR_NOTAVAILABLE;
    }
    if (resourceType == D3DRTYPE_VOLUME || resourceType == D3DRTYPE_VOLUMETEXTURE) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  // qualityLevels is written on refusal too, as 0. When supported it is 1, meaning quality 0 is
  // the only choice. The renderer name is asked for only when a known format is tested with four
  // samples.
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    bool known = IsColorTargetFormat(surfaceFormat) || IsDepthFormat(surfaceFormat);
    // A software rasteriser runs every sample on the CPU: four of them cost most of a frame.
    bool ok = known && (samples == D3DMULTISAMPLE_NONE ||
                        (samples == D3DMULTISAMPLE_4_SAMPLES && !IsSoftwareRenderer(GlRendererName())));
    if (qualityLevels) *qualityLevels = ok ? 1 : 0;
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  // Any known colour format pairs with any depth format; bit depths are not compared.
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTarget,
                                 D3DFORMAT depthStencil) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    return IsDepthFormat(depthStencil) && FindFormat(renderTarget) && !IsDepthFormat(renderTarget)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    return CurrentCaps(type, caps) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  // Once the arguments pass, the output is cleared, so a later refusal here leaves it null. The
  // caps handed to the device include an active override, which also decides whether a pure device
  // is allowed.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
    if (adapter != 0 || !parameters || !device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    D3DCAPS9 caps;
    if (!CurrentCaps(type, &caps)) return D3DERR_NOTAVAILABLE;
    if ((flags & D3DCREATE_PUREDEVICE) && !(caps.DevCaps & D3DDEVCAPS_PUREDEVICE)) return D3DERR_INVALIDCALL;
    // Checked after the validation above, so a bad call still reports its own error rather than
    // the injected one.
    HRESULT injected = g_createFailure[CapsIndex(type)].load();
    if (injected != D3D_OK) return injected;
    return GlDevice::Create(this, adapter, type, focusWindow, flags, parameters, caps, device);
  }

 private:
  // The format is not compared because every mode stored is X8R8G8B8. SDL modes that differ only
  // in pixel format therefore collapse into one entry.
  void AddMode(const D3DDISPLAYMODE& mode) {
    for (const D3DDISPLAYMODE& m : modes_)
      if (m.Width == mode.Width && m.Height == mode.Height && m.RefreshRate == mode.RefreshRate) return;
    modes_.push_back(mode);
  }

  // Starts at one: the pointer returned by Direct3DCreate9 already carries the caller's reference.
  std::atomic<ULONG> refs_{1};
  D3DDISPLAYMODE desktop_ = {1280, 720, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes_;
};

}  // namespace

// Null means either a mismatched SDK version or that video could not start. The version is tested
// first, so a mismatch starts nothing.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (!InitNativeVideo()) return nullptr;
  return new Direct3D();
}

// Ignores any override in force; GetDeviceCaps is the call that reflects one.
D3DCAPS9 D3D9DefaultCaps(D3DDEVTYPE type) { return BuildDefaultCaps(type); }

// Replaces the whole struct for one device type, so fields the caller leaves at zero are reported
// as zero rather than filled from the defaults.
void D3D9OverrideCaps(D3DDEVTYPE type, const D3DCAPS9& caps) {
  std::lock_guard<std::mutex> guard(g_capsLock);
  int i = CapsIndex(type);
  g_caps[i] = caps;
  g_capsOverridden[i] = true;
}

void D3D9ResetCaps() {
  {
    std::lock_guard<std::mutex> guard(g_capsLock);
    g_capsOverridden[0] = g_capsOverridden[1] = false;
  }
  // Called once g_capsLock has been released, so the lock is not held across the call.
  D3D9OverrideRendererName(nullptr);
}

// Passing D3D_OK lifts the failure again. The two device types are set separately, so hardware
// creation can fail while the reference device still succeeds.
void D3D9InjectCreateDeviceFailure(D3DDEVTYPE type, HRESULT result) { g_createFailure[CapsIndex(type)] = result; }
void D3D9InjectResetFailure(HRESULT result) { g_resetFailure = result; }
HRESULT InjectedResetFailure() { return g_resetFailure.load(); }

// The state belongs to this one device, unlike the create and reset failures, which are global. A
// device that AsGlDevice does not recognise is left as it is.
void D3D9InjectDeviceState(IDirect3DDevice9* device, HRESULT result) {
  if (GlDevice* d = AsGlDevice(device)) d->injectedState = result;
}

bool D3D9BackBufferInWindow(IDirect3DDevice9* device) {
  GlDevice* d = AsGlDevice(device);
  return d && d->BackBufferInWindow();
}

// Tries the GL device first, then the recording kind. The result may be null, so callers have to
// check it.
DeviceShared* SharedOfDevice(IDirect3DDevice9* device) {
  if (GlDevice* d = AsGlDevice(device)) return d->Shared();
  return RecordingDeviceShared(device);
}

// Returns -1 when the device has no shared state, to keep that apart from a device with no live
// resources.
int D3D9LiveResourceCount(IDirect3DDevice9* device) {
  DeviceShared* shared = SharedOfDevice(device);
  return shared ? shared->liveResources.load() : -1;
}

size_t D3D9ProgramCount(IDirect3DDevice9* device) {
  GlDevice* d = AsGlDevice(device);
  return d ? d->ProgramCount() : 0;
}

void D3D9SetPresentOverlay(IDirect3DDevice9* device, void (*overlay)(void*, int, int), void* user) {
  if (GlDevice* d = AsGlDevice(device)) d->SetPresentOverlay(overlay, user);
}
