/*
 * Brings up Direct3D 9, the main window and the render device, and later resets, rebuilds or
 * switches them between window and full screen. OpenDeviceWindow enumerates the adapters and picks
 * a choice for each screen mode into g_deviceSettings; CreateRenderDevice turns the current choice
 * into present parameters and a device. Later changes either keep the device and go through
 * ResetRenderDevice, or release it and create another. The windowed flag exists in both
 * g_framework and g_deviceSettings, and the two must agree before present parameters are built.
 * Mode switches and size changes hold the main loop with paired SuspendLoop calls.
 */
#include "app/device_framework.h"
#include "app/framework_timer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/display_options.h"
#include "app/window_proc.h"
#include "core/alert_box.h"
#include "core/avi_recording.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_enumeration.h"
#include "platform/d3d/d3dx_math.h"
#include "platform/win/device_dialog.h"
#include "platform/win/menu.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "render/shader_path.h"
#include "render/text_font.h"

// Both choices are kept side by side, so SwitchScreenMode can return to a mode picked earlier
// without searching the enumeration again.
DeviceSettings g_deviceSettings;

namespace {

// FindDevice and the mode pickers point into these lists, so they must not be rebuilt while such a
// pointer is in use.
D3DEnumeration g_enumeration;
// CreateDevice and Reset take this by writable pointer and may fill in fields, so
// BuildPresentParameters rebuilds it from zero each time.
D3DPRESENT_PARAMETERS g_presentParameters{};
D3DCAPS9 g_deviceCaps{};
DWORD g_behaviorFlags = 0;
RECT g_fullScreenSavedBounds{};

constexpr DWORD kNullReferenceCaps = 0x00001000;  // D3DPMISCCAPS_NULLREFERENCE

// Gives a pointer into g_enumeration, or null when no adapter has a device of that type;
// CreateRenderDevice then just skips its capability warning.
const D3DEnumDeviceInfo* FindDevice(UINT adapter, int type) {
  for (const D3DEnumAdapterInfo& a : g_enumeration.adapters)
    if (a.adapterOrdinal == adapter)
      for (const D3DEnumDeviceInfo& d : a.devices)
        if (d.deviceType == static_cast<D3DDEVTYPE>(type)) return &d;
  return nullptr;
}

DWORD BehaviorFlagsFor(int vertexProcessingType) {
  switch (vertexProcessingType) {
    case kMixedVertexProcessing: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case kHardwareVertexProcessing: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Direct3D accepts the pure-device flag only together with hardware vertex processing, so both
    // bits are set.
    case kPureHardwareVertexProcessing: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    // Covers software processing and also any value outside the known ones.
    default: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  }
}

// Translates the current choice into g_presentParameters. In a window the size comes from
// g_framework.clientRect, which must be up to date by now: a client area from (0,0) to (800,600)
// gives an 800 by 600 back buffer. In full screen the size and refresh rate come from the choice.
void BuildPresentParameters() {
  const DeviceSettings::Choice& c = g_deviceSettings.Current();
  D3DPRESENT_PARAMETERS& pp = g_presentParameters;
  pp = D3DPRESENT_PARAMETERS{};
  pp.Windowed = g_deviceSettings.windowed;
  if (g_deviceSettings.windowed) {
    pp.BackBufferWidth = static_cast<UINT>(g_framework.clientRect.right - g_framework.clientRect.left);
    pp.BackBufferHeight = static_cast<UINT>(g_framework.clientRect.bottom - g_framework.clientRect.top);
    // Direct3D 9 requires a zero refresh rate for a windowed device.
    pp.FullScreen_RefreshRateInHz = 0;
  } else {
    pp.BackBufferWidth = c.displayWidth;
    pp.BackBufferHeight = c.displayHeight;
    pp.FullScreen_RefreshRateInHz = c.refreshRate;
  }
  pp.BackBufferFormat = static_cast<D3DFORMAT>(c.backBufferFormat);
  pp.BackBufferCount = 1;
  // Multisampling is read from g_framework, where SetAntiAlias puts it, and not from the
  // multisample fields that TakeCombo fills in the choice.
  pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(g_framework.multiSampleType);
  pp.MultiSampleQuality = g_framework.multiSampleQuality;
  // Direct3D 9 allows a multisampled back buffer only with the discard swap effect. The back
  // buffer's contents are undefined after each Present.
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = g_framework.window;
  pp.EnableAutoDepthStencil = g_enumeration.usesDepthBuffer;
  pp.AutoDepthStencilFormat = static_cast<D3DFORMAT>(c.depthStencilFormat);
  // With this flag the depth contents do not survive a Present, so no frame may rely on depth left
  // by the previous one.
  pp.Flags = g_enumeration.usesDepthBuffer ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
  pp.PresentationInterval = g_framework.presentInterval;
}

// Switches the window between its own style with menu and a bare popup. Only the style and menu
// change here; size and position are left to the callers. A non-null savedMenu means that the menu
// is currently detached.
void ApplyWindowStyle() {
  HWND window = g_framework.window;
  if (!window) return;
  if (g_framework.windowed) {
    SetWindowLongA(window, GWL_STYLE, g_framework.windowedStyle);
    if (g_framework.savedMenu) {
      SetMenu(window, g_framework.savedMenu);
      // Clearing the handle lets the next change to full screen save the menu afresh.
      g_framework.savedMenu = nullptr;
    }
  } else {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    // A second call in full screen would read a null menu from the window and lose the saved
    // handle, so the menu is taken only once.
    if (!g_framework.savedMenu) {
      g_framework.savedMenu = GetMenu(window);
      SetMenu(window, nullptr);
    }
  }
}

// Puts the window back at the last recorded outer rectangle. HWND_NOTOPMOST also takes it out of
// the topmost layer, where a full-screen device may have left it.
void RestoreWindowBounds() {
  const RECT& r = g_framework.boundsRect;
  SetWindowPos(g_framework.window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
}

// Records the size the device really created, which the projection and SyncWindowSize use. If the
// buffer can't be fetched, the previous size stays.
void ReadBackBufferDescription() {
  IDirect3DSurface9* backBuffer = nullptr;
  if (SUCCEEDED(g_framework.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
    D3DSURFACE_DESC desc;
    backBuffer->GetDesc(&desc);
    g_framework.backBufferWidth = static_cast<int32_t>(desc.Width);
    g_framework.backBufferHeight = static_cast<int32_t>(desc.Height);
    // GetBackBuffer added a reference; holding on to it would make the next Reset fail.
    backBuffer->Release();
  }
}

void ApplyCursorRules() {
  HWND window = g_framework.window;
  if (!g_framework.windowed && g_framework.showCursorInFullScreen) g_framework.device->ShowCursor(TRUE);
  if (g_framework.clipCursorInFullScreen) {
    if (!g_framework.windowed) {
      RECT r;
      GetWindowRect(window, &r);
      ClipCursor(&r);
    } else {
      // The clip rectangle belongs to the whole desktop, so it has to be lifted explicitly once
      // the display is windowed.
      ClipCursor(nullptr);
    }
  }
}

// After a rebuild with frame moving off, one frame is drawn at the stopped time.
void StepOnceWhilePaused() {
  if (g_framework.frameMoving) return;
  g_framework.singleStep = 1;
  FrameworkTimerStart();
  FrameworkTimerStop();
}

// A display change that failed goes back to the window and reports the failure as fatal.
HRESULT FailBackToWindowed(HRESULT result) {
  if (!g_framework.windowed) {
    // Both flags change before the style is applied, because ApplyWindowStyle reads the one and
    // Current() the other.
    g_framework.windowed = 1;
    g_deviceSettings.windowed = true;
    ApplyWindowStyle();
    RestoreWindowBounds();
  }
  // Only the video memory error keeps its own text; E_FAIL, for example, is reported as
  // kErrorResetFailed. ShowDeviceError hands the code back, so callers get a failure even though
  // the window was restored.
  return ShowDeviceError(result == kErrorOutOfVideoMemory ? kErrorOutOfVideoMemory : kErrorResetFailed,
                         kDeviceErrorFatal);
}

// Starts with two line breaks because ShowDeviceError appends it straight to the error text.
const char kReferenceParagraph[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature set, "
    "but runs very slowly.";

}  // namespace

// Maps a code to a static string that the caller must not free. The result is never null: a code
// without a case, such as kErrorFileNotFound, gets the generic text.
const char* DeviceErrorText(HRESULT code) {
  // HRESULT is signed and these codes have the top bit set, so the comparison is made on the
  // unsigned value.
  switch (static_cast<uint32_t>(code)) {
    case 0x8007000Eu: return "Not enough memory.";
    case 0x82000001u:
      return "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
             "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that "
             "match\nthe installed DirectX DLLs.";
    case 0x82000003u:
      return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n使用できる Direct3D デバイスが、見つかりませんでした。";
    case 0x82000004u:
      return "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
             "desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
    case 0x82000005u: return "No hardware-accelerated Direct3D devices\nwere found.";
    case 0x82000006u:
      return "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
    case 0x82000007u:
      return "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is running to "
             "see a\nlist of available devices and modes.";
    case 0x82000008u:
      return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
             "settings.\nPress F2 while the app is running to see a\nlist of available devices and modes.";
    case 0x82000009u:
      return "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with "
             "the current desktop display\nsettings.\nPress F2 while the app is running to see a\nlist of available "
             "devices and modes.";
    case 0x8200000Au:
      return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case 0x8200000Bu: return "Could not load required media.";
    case 0x8200000Cu: return "Could not reset the Direct3D device.";
    case 0x8200000Du: return "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE";
    case 0x8876017Cu: return "Not enough video memory.";
    case 0x88760827u: return "A serious problem occured inside the display driver.";
    default: return "Generic application error. Enable\ndebug output for detailed information.";
  }
}

// Shows the error box and returns the code unchanged, so callers can report and return in one
// statement. A fatal error also closes the main window.
HRESULT ShowDeviceError(HRESULT code, int32_t kind) {
  // After one fatal box all later errors pass silently, so the nested failures of a single reset
  // do not stack up boxes.
  if (g_framework.fatalErrorShown) return code;
  std::string text = DeviceErrorText(code);
  // An internal driver error counts as fatal whatever kind the caller gave.
  if (kind == kDeviceErrorFatal || code == kErrorDriverInternal) {
    // Set before the box opens, because MessageBoxA dispatches messages while it waits and a
    // handler could report another error.
    g_framework.fatalErrorShown = 1;
    MessageBoxA(nullptr, text.c_str(), kPlayerTitle, MB_OK | MB_ICONERROR);
    // SendMessageA returns only after WM_CLOSE has been handled, so the device may be gone when
    // this function returns; ResetRenderDevice checks for that. During start-up there may be no
    // window yet.
    if (g_framework.window) SendMessageA(g_framework.window, WM_CLOSE, 0, 0);
  } else {
    if (kind == kDeviceErrorSwitchToReference) text += kReferenceParagraph;
    MessageBoxA(nullptr, text.c_str(), kPlayerTitle, MB_OK | MB_ICONWARNING);
  }
  return code;
}

// Pauses nest, and each true needs a matching false. Counting 0, 1, 2, 1, 0, the timer stops at
// the first step to 1 and starts again only on reaching 0; the inner pair leaves it alone.
void SuspendLoop(bool pause) {
  g_framework.pauseCount += pause ? 1 : -1;
  g_framework.active = g_framework.pauseCount == 0;
  // With frame motion off the timer is already stopped, so it is neither stopped here nor started
  // below.
  if (pause && g_framework.pauseCount == 1 && g_framework.frameMoving) FrameworkTimerStop();
  if (!pause && g_framework.pauseCount == 0 && g_framework.frameMoving) FrameworkTimerStart();
}

bool IsWindowedDisplay() { return g_framework.windowed != 0; }

// Also sets the flag that TakeCombo and BuildPresentParameters test before they use a depth
// format.
void SetDepthBufferWishes(UINT minDepthBits, UINT minStencilBits) {
  g_enumeration.usesDepthBuffer = true;
  g_enumeration.minDepthBits = minDepthBits;
  g_enumeration.minStencilBits = minStencilBits;
}

// Decides whether an enumerated combination is usable. It must not be the pure hardware kind, must
// support blending after the pixel shader on the back-buffer format, and must offer alpha in
// textures. Without a Direct3D object the answer is false.
bool AcceptDevice(const D3DCAPS9* caps, int vertexProcessingType, uint32_t adapterFormat, uint32_t backBufferFormat) {
  if (vertexProcessingType == kPureHardwareVertexProcessing) return false;
  IDirect3D9* d3d = g_framework.d3d;
  if (!d3d) return false;
  if (FAILED(d3d->CheckDeviceFormat(caps->AdapterOrdinal, caps->DeviceType, static_cast<D3DFORMAT>(adapterFormat),
                                    D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE,
                                    static_cast<D3DFORMAT>(backBufferFormat))))
    return false;
  // Either capability bit is enough.
  return (caps->TextureCaps & (D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE)) != 0;
}

namespace {
// Gives AcceptDevice the signature that the enumeration's callback expects, with D3DFORMAT in
// place of plain integers.
bool ConfirmDevice(const D3DCAPS9* caps, int type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  return AcceptDevice(caps, type, adapterFormat, backBufferFormat);
}

// Copies a combination and takes the first entry of each of its lists. Display size, refresh rate
// and present interval are not touched; the pickers fill them in afterwards.
void TakeCombo(DeviceSettings::Choice& c, const D3DEnumDeviceCombo& combo) {
  c.adapterOrdinal = combo.adapterOrdinal;
  c.deviceType = combo.deviceType;
  c.adapterFormat = combo.adapterFormat;
  c.backBufferFormat = combo.backBufferFormat;
  // Zero stands for no depth format, either because none is wanted or because the combination
  // lists none.
  c.depthStencilFormat =
      g_enumeration.usesDepthBuffer && !combo.depthStencilFormats.empty() ? static_cast<uint32_t>(combo.depthStencilFormats[0]) : 0u;
  c.multiSampleType = combo.multiSampleTypes.empty() ? 0u : static_cast<uint32_t>(combo.multiSampleTypes[0]);
  c.multiSampleQuality = 0;
  c.vertexProcessingType = combo.vertexProcessingTypes.empty() ? kSoftwareVertexProcessing : combo.vertexProcessingTypes[0];
  c.valid = true;
}
}  // namespace

// Searches for a combination that matches the desktop format, preferring a hardware device and
// then equal back-buffer and adapter formats. On success it fills windowedChoice and also sets
// g_deviceSettings.windowed, so a caller that wants another mode must set the flag afterwards. On
// failure the settings stay as they were. Requiring both hardware and reference matches nothing.
bool PickWindowedMode(bool requireHardware, bool requireReference) {
  IDirect3D9* d3d = g_framework.d3d;
  if (!d3d) return false;
  D3DDISPLAYMODE desktop;
  // The desktop mode is that of adapter 0, and combinations of every adapter are compared with it.
  if (FAILED(d3d->GetAdapterDisplayMode(0, &desktop))) return false;
  const D3DEnumDeviceCombo* best = nullptr;
  for (const D3DEnumAdapterInfo& adapter : g_enumeration.adapters) {
    for (const D3DEnumDeviceInfo& device : adapter.devices) {
      if (requireHardware && device.deviceType != D3DDEVTYPE_HAL) continue;
      if (requireReference && device.deviceType != D3DDEVTYPE_REF) continue;
      for (const D3DEnumDeviceCombo& combo : device.combos) {
        // A windowed device shares the desktop's display mode, so combinations for other adapter
        // formats are passed over.
        if (!combo.windowed || combo.adapterFormat != desktop.Format) continue;
        bool hardware = combo.deviceType == D3DDEVTYPE_HAL;
        bool sameFormats = combo.backBufferFormat == combo.adapterFormat;
        // The first match is kept as a fallback. If a reference combination comes first, a
        // hardware one replaces it, and a hardware one with equal formats replaces that and ends
        // the search.
        if (!best || (best->deviceType != D3DDEVTYPE_HAL && hardware) || (hardware && sameFormats)) best = &combo;
        if (hardware && sameFormats) goto found;
      }
    }
  }
found:
  if (!best) return false;
  DeviceSettings::Choice& c = g_deviceSettings.windowedChoice;
  TakeCombo(c, *best);
  c.displayWidth = desktop.Width;
  c.displayHeight = desktop.Height;
  c.refreshRate = desktop.RefreshRate;
  c.displayFormat = desktop.Format;
  // These sizes come from clientRect, so OpenDeviceWindow has to measure the window before it
  // picks.
  c.width = g_framework.clientRect.right - g_framework.clientRect.left;
  c.height = g_framework.clientRect.bottom - g_framework.clientRect.top;
  c.presentInterval = D3DPRESENT_INTERVAL_ONE;
  // BuildPresentParameters reads the interval from g_framework, so the copy in the choice would
  // not reach the device by itself.
  g_framework.presentInterval = D3DPRESENT_INTERVAL_ONE;
  g_deviceSettings.windowed = true;
  return true;
}

// Works in two stages: first the best combination over all adapters, then a display mode of that
// adapter in the combination's format. Success sets g_deviceSettings.windowed to false; failure
// changes nothing.
bool PickFullScreenMode(bool requireHardware, bool requireReference) {
  IDirect3D9* d3d = g_framework.d3d;
  if (!d3d) return false;
  const D3DEnumDeviceCombo* best = nullptr;
  const D3DEnumAdapterInfo* bestAdapter = nullptr;
  D3DDISPLAYMODE bestDesktop{};
  for (const D3DEnumAdapterInfo& adapter : g_enumeration.adapters) {
    D3DDISPLAYMODE desktop;
    // An adapter whose desktop mode can't be read is skipped, since there would be nothing to
    // compare its formats with.
    if (FAILED(d3d->GetAdapterDisplayMode(adapter.adapterOrdinal, &desktop))) continue;
    for (const D3DEnumDeviceInfo& device : adapter.devices) {
      if (requireHardware && device.deviceType != D3DDEVTYPE_HAL) continue;
      if (requireReference && device.deviceType != D3DDEVTYPE_REF) continue;
      for (const D3DEnumDeviceCombo& combo : device.combos) {
        if (combo.windowed) continue;
        bool hardware = combo.deviceType == D3DDEVTYPE_HAL;
        bool adapterMatches = combo.adapterFormat == desktop.Format;
        // A combination wins if it is the first, if it brings hardware where the best has none, if
        // it matches its desktop format where the best does not, or if it is hardware and all
        // formats match.
        bool take = !best || (best->deviceType != D3DDEVTYPE_HAL && hardware) ||
                    (hardware && best->adapterFormat != bestDesktop.Format && adapterMatches) ||
                    (hardware && adapterMatches && combo.backBufferFormat == combo.adapterFormat);
        if (take) {
          best = &combo;
          bestAdapter = &adapter;
          // The desktop mode is stored with its combination, because each adapter has its own and
          // the best one may come from an earlier adapter.
          bestDesktop = desktop;
        }
        // Nothing can rank higher than hardware with both formats equal to the desktop's, so the
        // search stops.
        if (best && best->deviceType == D3DDEVTYPE_HAL && best->adapterFormat == bestDesktop.Format &&
            best->backBufferFormat == bestDesktop.Format)
          goto found;
      }
    }
  }
found:
  if (!best) return false;
  const D3DDISPLAYMODE* chosen = nullptr;
  const D3DDISPLAYMODE* lastSameWidth = nullptr;
  const D3DDISPLAYMODE* firstOfFormat = nullptr;
  for (const D3DDISPLAYMODE& mode : bestAdapter->displayModes) {
    if (mode.Format != best->adapterFormat) continue;
    if (!firstOfFormat) firstOfFormat = &mode;
    // An exact desktop match wins at once. Otherwise the last mode of the same width is used, and
    // failing that the first of the format. For a 1920x1080 60 Hz desktop and a list of 1280x720,
    // 1920x1080 at 59 Hz and 1920x1200 at 60 Hz, the result is 1920x1200.
    if (mode.Width == bestDesktop.Width && mode.Height == bestDesktop.Height && mode.RefreshRate == bestDesktop.RefreshRate) {
      chosen = &mode;
      break;
    }
    if (mode.Width == bestDesktop.Width) lastSameWidth = &mode;
  }
  if (!chosen) chosen = lastSameWidth ? lastSameWidth : firstOfFormat;
  if (!chosen) return false;
  DeviceSettings::Choice& c = g_deviceSettings.fullScreenChoice;
  TakeCombo(c, *best);
  c.displayWidth = chosen->Width;
  c.displayHeight = chosen->Height;
  c.refreshRate = chosen->RefreshRate;
  c.displayFormat = chosen->Format;
  c.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
  g_deviceSettings.windowed = false;
  return true;
}

// Runs both pickers so that both choices are filled for later switches. Each picker changes the
// windowed flag, so the flag is decided again below: full screen if requested and possible,
// otherwise windowed, and full screen unasked only when no windowed choice exists.
HRESULT PickInitialSettings() {
  bool fullScreen = PickFullScreenMode(false, false);
  bool windowed = PickWindowedMode(false, false);
  if (g_framework.startInFullScreen && fullScreen) g_deviceSettings.windowed = false;
  else if (!windowed && fullScreen) g_deviceSettings.windowed = false;
  else if (windowed) g_deviceSettings.windowed = true;
  else return kErrorNoCompatibleDevices;
  return 0;
}

// Sets the default projection, a 45 degree vertical field of view with the back buffer's aspect,
// so ReadBackBufferDescription must run first. An 800 by 600 buffer gives about 1.33; a height of
// zero falls back to 1 to avoid the division.
HRESULT SetupDeviceState() {
  D3DXMATRIX projection;
  float aspect = g_framework.backBufferHeight > 0
                     ? static_cast<float>(g_framework.backBufferWidth) / static_cast<float>(g_framework.backBufferHeight)
                     : 1.0f;
  D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, aspect, 0.1f, 65000.0f);
  g_framework.device->SetTransform(D3DTS_PROJECTION, &projection);
  return 0;
}

// Creates the device for the current choice and applies the state that depends on it. When a
// hardware device fails, it picks a windowed reference device and calls itself once more. Any
// earlier device must be released first, because the pointer in g_framework is overwritten.
HRESULT CreateRenderDevice() {
  g_framework.windowed = g_deviceSettings.windowed;
  // The style goes on before creation, so a full-screen device starts on a window that has no
  // frame or menu.
  ApplyWindowStyle();
  BuildPresentParameters();
  const DeviceSettings::Choice& c = g_deviceSettings.Current();
  const D3DEnumDeviceInfo* info = FindDevice(c.adapterOrdinal, c.deviceType);
  // This capability marks a device that renders nothing. The user is warned, but creation goes on.
  if (info && (info->caps.PrimitiveMiscCaps & kNullReferenceCaps))
    ShowDeviceError(kErrorNullReferenceDevice, kDeviceErrorWarning);
  g_behaviorFlags = BehaviorFlagsFor(c.vertexProcessingType) | D3DCREATE_MULTITHREADED;
  if (!g_framework.d3d) return -1;

  IDirect3DDevice9* device = nullptr;
  HRESULT result = g_framework.d3d->CreateDevice(c.adapterOrdinal, static_cast<D3DDEVTYPE>(c.deviceType),
                                                 g_framework.focusWindow, g_behaviorFlags, &g_presentParameters,
                                                 &device);
  if (SUCCEEDED(result) && device) {
    g_framework.device = device;
    if (g_framework.windowed) RestoreWindowBounds();
    device->GetDeviceCaps(&g_deviceCaps);
    if (c.deviceType == D3DDEVTYPE_REF) {
      // The reference rasterizer runs in software, so skinning level and anti-aliasing are set to
      // zero for it.
      g_engineMain.caps.skinningLevel = 0;
      g_engineMain.antiAlias = 0;
    }
    ReadBackBufferDescription();
    ApplyCursorRules();
    g_framework.deviceObjectsCreated = 1;
    SetupDeviceState();
    g_framework.deviceObjectsRestored = 1;
    return 0;
  }
  // A success code without a device becomes a failure, so callers can rely on FAILED alone.
  if (SUCCEEDED(result)) result = E_FAIL;
  // Missing files are excluded, since another device would not supply them. The recursion ends
  // after one step: the new choice is a reference device and no longer passes the hardware test.
  if (result != kErrorMediaNotFound && result != kErrorFileNotFound && c.deviceType == D3DDEVTYPE_HAL &&
      PickWindowedMode(false, true)) {
    g_framework.windowed = 1;
    ApplyWindowStyle();
    RestoreWindowBounds();
    ShowDeviceError(result, kDeviceErrorSwitchToReference);
    return CreateRenderDevice();
  }
  return result;
}

// Does nothing without a device, so repeated calls do no harm. The Direct3D object stays alive for
// a following CreateRenderDevice.
void ReleaseRenderDevice() {
  if (!g_framework.device) return;
  FinishAviFrames();  // a recording's frames still on the device go to its file first
  ReleaseTextFont();
  ReleaseShaderResources();  // the effects hold the device; the targets belong to it
  g_framework.deviceObjectsRestored = 0;
  g_framework.deviceObjectsCreated = 0;
  IDirect3DDevice9* device = g_framework.device;
  g_framework.device = nullptr;  // before Release, so nothing re-enters a released device
  device->Release();
}

// Measures the window again and resets the device if the client size changed. A plain move only
// updates the stored rectangles.
HRESULT CheckClientSizeChange() {
  // SwitchScreenMode sets the ignore flag while it alters the window itself, which keeps those
  // size changes from starting a nested reset.
  if (g_framework.ignoreSizeChange || !g_framework.window) return 0;
  RECT oldClient = g_framework.clientRect;
  GetWindowRect(g_framework.window, &g_framework.boundsRect);
  GetClientRect(g_framework.window, &g_framework.clientRect);
  if (oldClient.right - oldClient.left == g_framework.clientRect.right - g_framework.clientRect.left &&
      oldClient.bottom - oldClient.top == g_framework.clientRect.bottom - g_framework.clientRect.top)
    return 0;
  SuspendLoop(true);
  g_deviceSettings.windowedChoice.width = g_framework.clientRect.right - g_framework.clientRect.left;
  g_deviceSettings.windowedChoice.height = g_framework.clientRect.bottom - g_framework.clientRect.top;
  HRESULT result = 0;
  if (g_framework.device) {
    // ResetRenderDevice calls back into this function, but clientRect already holds the new size,
    // so the inner call sees no change and returns.
    result = ResetRenderDevice();
    if (FAILED(result)) {
      if (result != kErrorOutOfVideoMemory) result = kErrorResetFailed;
      ShowDeviceError(result, kDeviceErrorFatal);
    }
  }
  SuspendLoop(false);
  return result;
}

// Resets the existing device with fresh present parameters and reapplies what a reset loses. On
// failure deviceObjectsRestored stays 0.
HRESULT ResetRenderDevice() {
  if (!g_framework.device) return 0;
  // The size is checked first because BuildPresentParameters takes the windowed back buffer's size
  // from clientRect.
  HRESULT sizeResult = CheckClientSizeChange();
  if (!g_framework.device) return sizeResult;  // a fatal reset failure closed the window
  g_framework.deviceObjectsRestored = 0;
  // Reset fails while resources in the device's default pool are still held, so font and shader
  // resources go before it.
  ReleaseTextFont();
  ReleaseShaderResources();
  BuildPresentParameters();
  HRESULT result = g_framework.device->Reset(&g_presentParameters);
  if (FAILED(result)) return result;
  ReadBackBufferDescription();
  ApplyCursorRules();
  // A successful Reset puts render states and transforms back to their defaults, so the projection
  // has to be set again.
  SetupDeviceState();
  g_framework.deviceObjectsRestored = 1;
  StepOnceWhilePaused();
  return 0;
}

// Refreshes the windowed choice from the current desktop, whose format may have changed while the
// device was lost. It performs no reset itself; the values take effect when BuildPresentParameters
// next runs. If the mode can't be read, the old choice stays.
void PrepareResetAfterLoss() {
  if (!g_framework.windowed || !g_framework.d3d) return;
  D3DDISPLAYMODE mode;
  DeviceSettings::Choice& c = g_deviceSettings.windowedChoice;
  if (FAILED(g_framework.d3d->GetAdapterDisplayMode(c.adapterOrdinal, &mode))) return;
  c.displayWidth = mode.Width;
  c.displayHeight = mode.Height;
  c.refreshRate = mode.RefreshRate;
  c.displayFormat = mode.Format;
  c.adapterFormat = mode.Format;
  c.backBufferFormat = mode.Format;
}

// Toggles between window and full screen. The device is reset when both choices name the same
// adapter and device type, and rebuilt otherwise.
HRESULT SwitchScreenMode() {
  // Taken as a copy, because Current() refers to the other choice once the flag flips and the
  // pickers may overwrite either.
  const DeviceSettings::Choice before = g_deviceSettings.Current();
  SuspendLoop(true);
  g_framework.ignoreSizeChange = 1;
  bool toWindowed = !g_framework.windowed;
  if (!toWindowed) g_fullScreenSavedBounds = g_framework.boundsRect;
  g_framework.windowed = toWindowed;
  g_deviceSettings.windowed = toWindowed;
  // The target choice is picked only if it was never filled. If that fails, both flags, the ignore
  // flag and the pause are undone and the device stays untouched.
  if ((toWindowed && !g_deviceSettings.windowedChoice.valid && !PickWindowedMode(false, false)) ||
      (!toWindowed && !g_deviceSettings.fullScreenChoice.valid && !PickFullScreenMode(false, false))) {
    g_framework.windowed = !toWindowed;
    g_deviceSettings.windowed = !toWindowed;
    g_framework.ignoreSizeChange = 0;
    SuspendLoop(false);
    return kErrorResetFailed;
  }
  ApplyWindowStyle();
  const DeviceSettings::Choice& after = g_deviceSettings.Current();
  HRESULT result;
  // Reset can't move a device to another adapter or type, so a difference in either needs a new
  // one.
  if (after.adapterOrdinal == before.adapterOrdinal && after.deviceType == before.deviceType) {
    BuildPresentParameters();
    result = ResetRenderDevice();
  } else {
    ReleaseRenderDevice();
    result = CreateRenderDevice();
  }
  g_framework.ignoreSizeChange = 0;
  if (FAILED(result)) {
    SuspendLoop(false);
    return FailBackToWindowed(result);
  }
  if (g_framework.windowed) {
    const RECT& r = g_fullScreenSavedBounds;
    if (r.right > r.left) SetWindowPos(g_framework.window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  } else {
    GetWindowRect(g_framework.window, &g_fullScreenSavedBounds);
  }
  // Passes the new back-buffer size on to the engine before the loop may run again.
  SyncWindowSize();
  SuspendLoop(false);
  return 0;
}

// Picks a windowed mode afresh against the present desktop and rebuilds the device, as the pick
// may name a different adapter or type. It returns 0 at once when already windowed.
HRESULT SwitchToWindowed() {
  if (g_framework.windowed) return 0;
  if (!PickWindowedMode(false, false)) return kErrorNoCompatibleDevices;
  g_framework.windowed = 1;
  g_deviceSettings.windowed = true;
  SuspendLoop(true);
  ReleaseRenderDevice();
  HRESULT result = CreateRenderDevice();
  if (FAILED(result)) ShowDeviceError(result, kDeviceErrorFatal);
  SuspendLoop(false);
  return result;
}

namespace {
// One entry per line of the dialog's device list, in the same order, so the selected index finds
// its adapter and type.
struct DeviceEntry {
  UINT adapter;
  int type;
};

// The dialog's lists from the enumeration, with the current settings selected.
void FillDeviceChooser(DeviceChooserDialog* dialog, std::vector<DeviceEntry>* devices, std::vector<D3DDISPLAYMODE>* modes) {
  dialog->caption = "解像度変更";
  dialog->deviceGroup = "デバイス選択";
  dialog->windowedLabel = "Windowモード";
  dialog->fullScreenGroup = "フルスクリーンモード";
  dialog->stereoLabel = "ステレオ描画";
  dialog->okLabel = "決定";
  dialog->cancelLabel = "中止";
  const DeviceSettings::Choice& current = g_deviceSettings.Current();
  for (const D3DEnumAdapterInfo& adapter : g_enumeration.adapters) {
    for (const D3DEnumDeviceInfo& device : adapter.devices) {
      char text[600];
      // The description is cut at 511 characters; with the six of " (REF)" and the terminator that
      // makes 518, which fits the buffer.
      std::snprintf(text, sizeof text, "%.511s (%s)", adapter.identifier.Description,
                    device.deviceType == D3DDEVTYPE_REF ? "REF" : "HAL");
      if (adapter.adapterOrdinal == current.adapterOrdinal && device.deviceType == current.deviceType)
        dialog->device = static_cast<int>(devices->size());
      devices->push_back({adapter.adapterOrdinal, device.deviceType});
      dialog->devices.push_back(text);
    }
    // Only the current adapter's modes are listed, in step with the modes vector.
    if (adapter.adapterOrdinal == current.adapterOrdinal) {
      for (const D3DDISPLAYMODE& mode : adapter.displayModes) {
        char text[64];
        std::snprintf(text, sizeof text, "%u x %u %uHz", mode.Width, mode.Height, mode.RefreshRate);
        const DeviceSettings::Choice& full = g_deviceSettings.fullScreenChoice;
        // Format is not compared, so if several formats share this size and rate, the last one
        // listed is selected.
        if (mode.Width == full.displayWidth && mode.Height == full.displayHeight && mode.RefreshRate == full.refreshRate)
          dialog->fullScreenMode = static_cast<int>(modes->size());
        modes->push_back(mode);
        dialog->fullScreenModes.push_back(text);
      }
    }
  }
  dialog->windowed = g_deviceSettings.windowed;
}
}  // namespace

// Lets the user choose a device and mode, then rebuilds the device. Full screen is left first, so
// the dialog opens over a window; cancelling returns 0 and the display stays windowed.
HRESULT ChooseDeviceDialog() {
  if (!g_framework.windowed) {
    HRESULT result = SwitchToWindowed();
    if (FAILED(result)) return ShowDeviceError(kErrorResetFailed, kDeviceErrorFatal);
  }
  DeviceChooserDialog dialog;
  std::vector<DeviceEntry> devices;
  std::vector<D3DDISPLAYMODE> modes;
  FillDeviceChooser(&dialog, &devices, &modes);
  if (!RunDeviceChooserDialog(g_framework.window, &dialog)) return 0;

  // The chosen device and mode become the settings; the rest of the choice comes from the
  // enumeration as the initial pick makes it.
  DeviceSettings previous = g_deviceSettings;
  // The range check also covers a dialog that returns no selection.
  if (dialog.device >= 0 && dialog.device < static_cast<int>(devices.size())) {
    const DeviceEntry& entry = devices[static_cast<size_t>(dialog.device)];
    // Exactly one requirement is passed on: hardware for a HAL entry, reference for the other
    // kind.
    bool hardware = entry.type == D3DDEVTYPE_HAL;
    if (dialog.windowed) PickWindowedMode(hardware, !hardware);
    else PickFullScreenMode(hardware, !hardware);
  }
  // Set again because a failed pick leaves the flag at its earlier value.
  g_deviceSettings.windowed = dialog.windowed;
  // The picker has chosen a mode close to the desktop's; the user's selection replaces it.
  if (!dialog.windowed && dialog.fullScreenMode >= 0 && dialog.fullScreenMode < static_cast<int>(modes.size())) {
    const D3DDISPLAYMODE& mode = modes[static_cast<size_t>(dialog.fullScreenMode)];
    DeviceSettings::Choice& full = g_deviceSettings.fullScreenChoice;
    full.displayWidth = mode.Width;
    full.displayHeight = mode.Height;
    full.refreshRate = mode.RefreshRate;
    full.displayFormat = mode.Format;
  }
  // Without a valid choice for the wanted mode, all settings are put back and the running device
  // is kept.
  if (!g_deviceSettings.Current().valid) {
    g_deviceSettings = previous;
    return 0;
  }
  ReleaseRenderDevice();
  HRESULT result = CreateRenderDevice();
  if (FAILED(result)) return FailBackToWindowed(result);
  StepOnceWhilePaused();
  return 0;
}

void DestroyDebugFont() {}

// Start-up order matters here: Direct3D object, enumeration, window, window measurements, initial
// choice, device. Failures are shown as fatal and release the Direct3D object where one was made;
// 0 means success.
int32_t OpenDeviceWindow(HINSTANCE instance) {
  g_framework.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!g_framework.d3d) return ShowDeviceError(kErrorNoDirect3D, kDeviceErrorFatal);

  // Both fields must be set before Enumerate, which needs the Direct3D object and the callback to
  // filter combinations.
  g_enumeration.d3d = g_framework.d3d;
  g_enumeration.confirmDevice = ConfirmDevice;
  HRESULT result = g_enumeration.Enumerate();
  if (FAILED(result)) {
    g_framework.d3d->Release();
    g_framework.d3d = nullptr;
    return ShowDeviceError(result, kDeviceErrorFatal);
  }

  // A window that already exists is kept and only measured below.
  if (!g_framework.window) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowClassProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "D3D Window";
    RegisterClassExA(&windowClass);

    RECT rect{0, 0, g_framework.createWidth, g_framework.createHeight};
    DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // Grows the wanted client size to the outer size including frame and one menu row, so the
    // client area comes out as requested.
    AdjustWindowRect(&rect, style, TRUE);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // Centres the window on the primary screen: a width of 816 on a 1920 screen gives x = 552.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    g_framework.window = CreateWindowExA(0, "D3D Window", kPlayerTitle, style, x, y, width, height, nullptr, nullptr,
                                         instance, nullptr);
    if (!g_framework.window) {
      g_framework.d3d->Release();
      g_framework.d3d = nullptr;
      return ShowDeviceError(E_FAIL, kDeviceErrorFatal);
    }
  }
  if (!g_framework.focusWindow) g_framework.focusWindow = g_framework.window;
  // Must be read before CreateRenderDevice, which may put the popup style on the window;
  // ApplyWindowStyle restores this value later.
  g_framework.windowedStyle = GetWindowLongA(g_framework.window, GWL_STYLE);
  GetWindowRect(g_framework.window, &g_framework.boundsRect);
  GetClientRect(g_framework.window, &g_framework.clientRect);

  result = PickInitialSettings();
  if (SUCCEEDED(result)) {
    FrameworkTimerStart();
    result = CreateRenderDevice();
  }
  if (FAILED(result)) {
    if (g_framework.d3d) {
      g_framework.d3d->Release();
      g_framework.d3d = nullptr;
    }
    return ShowDeviceError(result, kDeviceErrorFatal);
  }
  // There is no matching true in this function: the loop becomes active here only if the pause
  // count stood at 1 on entry.
  SuspendLoop(false);
  return 0;
}
