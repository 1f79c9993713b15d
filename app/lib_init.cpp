/*
 * Brings the engine from its constructed globals to a window, a Direct3D device and a running
 * timer. LibInit runs the whole start in one fixed order, and its helpers leave their results in
 * g_framework and g_engineMain for later steps to pick up. Defaults and sizes are written before
 * OpenDeviceWindow, while the capability and antialiasing queries follow it because they go
 * through g_framework.d3d. A failed window or folder step ends the start at that point with false.
 */
#include "app/lib_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/device_framework.h"
#include "app/framework_timer.h"
#include "app/display_options.h"
#include "core/cpu_detect.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/scratch_arrays.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/clock.h"
#include "platform/win/crt_random.h"
#include "platform/win/files.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "play/movie.h"
#include "render/pn_triangles.h"
#include "render/text_font.h"
#include "render/texture_loader.h"
#include "sound/bgm.h"
#include "sound/wave_sound.h"

namespace {

// Has to run before OpenDeviceWindow: it nulls the interface, device and window pointers without
// releasing them, so a later call would lose live objects.
void SetFrameworkDefaults() {
  FrameworkState& f = g_framework;
  f.d3d = nullptr;
  f.device = nullptr;
  f.window = nullptr;
  f.focusWindow = nullptr;
  f.savedMenu = nullptr;
  f.windowed = 1;
  f.active = 0;
  f.deviceLost = 0;
  f.minimised = f.maximised = f.ignoreSizeChange = 0;
  f.deviceObjectsCreated = f.deviceObjectsRestored = 0;
  f.frameMoving = 1;
  f.singleStep = 0;
  f.time = f.elapsedTime = 0;
  f.showCursorInFullScreen = 0;
  f.startInFullScreen = 0;
  f.fatalErrorShown = 0;
  f.pauseCount = 0;
  SuspendLoop(true);  // the loop stays inactive while the window is built
  f.clipCursorInFullScreen = 1;
}

// The module path cut at its last '\' (a path without one stays whole), then "%s\Data".
bool SetFolders() {
  char module[256] = "";
  DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
  // GetModuleFileNameA returns the buffer size when it had to cut the path, so a length of 256 is
  // a failure just as 0 is.
  if (length == 0 || length >= sizeof module) return false;
  char* cut = std::strrchr(module, '\\');
  if (cut) *cut = '\0';
  std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", module);
  int written = std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s\\Data",
                              g_engineMain.executableFolder);
  // snprintf returns the length it wanted to write, so a value at or above the buffer size means a
  // cut path. The folder is emptied rather than left naming the wrong place.
  if (written < 0 || written >= static_cast<int>(sizeof g_engineMain.dataFolder)) {
    g_engineMain.dataFolder[0] = '\0';
    return false;
  }
  FileHelper::ChangeFolder(g_engineMain.dataFolder);
  // Without a work the window stays empty: say where the work was looked for.
  DWORD attributes = GetFileAttributesA(g_engineMain.dataFolder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    std::fprintf(stderr, "player: no Data folder beside the player (looked for %s): there is no work to play\n",
                 HostPathForMessage(g_engineMain.dataFolder).c_str());
  // A missing Data folder was only reported; start-up goes on without a work.
  return true;
}

void ReadCapabilitySummary() {
  // Zeroed first, so a field that is not filled in reads as no support.
  D3DCAPS9 caps{};
  g_framework.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
  DeviceCapsSummary& s = g_engineMain.caps;
  s.maxVertexBlendMatrices = static_cast<int32_t>(caps.MaxVertexBlendMatrices);
  s.maxVertexBlendMatrixIndex = static_cast<int32_t>(caps.MaxVertexBlendMatrixIndex);
  s.maxPrimitiveCount = static_cast<int32_t>(caps.MaxPrimitiveCount);
  s.maxVertexIndex = static_cast<int32_t>(caps.MaxVertexIndex);
  g_engineMain.antiAlias = 0;
  s.skinningLevel = 0;
  // Later tests overwrite earlier ones, so the highest shader version reached decides. Blend
  // matrices with vertex shader 2.0 give 1, then 3, then 5. Without blend matrices the level and
  // antiAlias stay 0 whatever the shader version.
  if (caps.MaxVertexBlendMatrices != 0) {
    s.skinningLevel = 1;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 0)) {
      s.skinningLevel = 3;
      g_engineMain.antiAlias = 1;
    }
    if (caps.VertexShaderVersion >= D3DVS_VERSION(2, 0)) s.skinningLevel = 5;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(3, 0)) s.skinningLevel = 6;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(4, 0)) s.skinningLevel = 8;
  }
  // Finds the highest whole version from 1 to 4 that is reached, or 0 for none: 2.1 passes 1 and 2
  // but fails 3, giving 2. The encoder is a parameter because vertex and pixel shader versions
  // carry different high words.
  auto major = [](DWORD version, DWORD (*make)(DWORD)) -> int16_t {
    int16_t m = 0;
    for (DWORD v = 1; v <= 4; ++v)
      if (version >= make(v)) m = static_cast<int16_t>(v);
    return m;
  };
  s.vertexShaderMajor = major(caps.VertexShaderVersion, [](DWORD v) -> DWORD { return D3DVS_VERSION(v, 0); });
  s.pixelShaderMajor = major(caps.PixelShaderVersion, [](DWORD v) -> DWORD { return D3DPS_VERSION(v, 0); });
}

void DetectFourSampleSupport() {
  D3DDISPLAYMODE mode{};
  g_framework.d3d->GetAdapterDisplayMode(0, &mode);
  // A zero format means that none was chosen for the window, so the desktop's current format is
  // tested instead.
  D3DFORMAT format = g_deviceSettings.windowedChoice.backBufferFormat
                         ? static_cast<D3DFORMAT>(g_deviceSettings.windowedChoice.backBufferFormat)
                         : mode.Format;
  DWORD quality = 0;
  bool supported = SUCCEEDED(g_framework.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE,
                                                                         D3DMULTISAMPLE_4_SAMPLES, &quality));
  g_engineMain.caps.fourSampleSupport = supported ? 1 : 0;
  if (supported) Log("アンチエイリアス 対応( 4 Sample )");
  else Log("アンチエイリアス 未対応( 4 Sample )");
}

}  // namespace

bool QZ::LibInit(HINSTANCE instance) {
  char* version = GetEngineVersionText();
  Log("QZライブラリ %s", version);
  // The version text is a new[] array that the caller has to free.
  delete[] version;
  g_engineMain.osVersionCode = GetOsVersionCode();
  g_engineMain.contentSuspend = 0;
  SetFrameworkDefaults();
  DetectCpu(&g_engineMain.cpuInfo);

  g_engineMain.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  g_engineMain.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  Log("モニター %d×%d", g_engineMain.screenWidth, g_engineMain.screenHeight);
  // Each axis is capped by itself: a 1366×768 monitor gives 1280×720, a 1024×768 one gives
  // 1024×720.
  int32_t width = g_engineMain.screenWidth < 1280 ? g_engineMain.screenWidth : 1280;
  int32_t height = g_engineMain.screenHeight < 720 ? g_engineMain.screenHeight : 720;
  SetWindowSizeGlobals(width, height);
  g_framework.createWidth = width;
  g_framework.createHeight = height;

  InitCommonControls();
  crt::srand(static_cast<unsigned>(std::time(nullptr)));

  g_vertexCapacity = g_capacity.vertexCapacity;
  // Four indices go with each vertex. A capacity of 1000 takes 12,000 bytes for vertices and
  // 16,000 for indices (4000 of 4 bytes). The old arrays are freed first, which does nothing when
  // they are still null.
  g_indexCapacity = 4 * g_vertexCapacity;
  std::free(g_vertexScratch);
  std::free(g_indexScratch);
  g_vertexScratch = std::calloc(static_cast<size_t>(g_vertexCapacity), 12);
  g_indexScratch = std::calloc(static_cast<size_t>(g_indexCapacity), 4);

  if (g_capacity.stencilWish) SetDepthBufferWishes(16, 4);
  else SetDepthBufferWishes(15, 0);

  // The steps below use g_framework.d3d without testing it, so a failed open has to leave here.
  if (OpenDeviceWindow(instance) < 0) return false;
  if (!SetFolders()) return false;
  LoadDefaultTexture();

  D3DADAPTER_IDENTIFIER9 identifier{};
  g_framework.d3d->GetAdapterIdentifier(g_deviceSettings.windowedChoice.adapterOrdinal, 0, &identifier);
  // The driver's description may be longer than the field; the precision keeps its first 255
  // characters.
  std::snprintf(g_engineMain.adapterDescription, sizeof g_engineMain.adapterDescription, "%.255s", identifier.Description);
  Log("%s", g_engineMain.adapterDescription);

  ReadCapabilitySummary();
  g_engineMain.mainWindow = g_framework.window;
  g_engineMain.instance = instance;

  g_engineMain.engineMode = kEngineModeNormal;
  std::snprintf(g_engineMain.screenshotName, sizeof g_engineMain.screenshotName, "%s", "レンダリング");
  g_moviePlayState = kMovieNone;
  g_engineMain.ambientColor[0] = g_engineMain.ambientColor[1] = g_engineMain.ambientColor[2] = 0.125f;
  g_engineMain.backgroundColor[0] = g_engineMain.backgroundColor[1] = g_engineMain.backgroundColor[2] = 0;
  g_engineMain.lightingEnable = 1;
  g_engineMain.aviFrameStep = 1;

  BuildPnTables();
  // Asks for one-millisecond timer resolution; RenderStep measures the frame rate with
  // timeGetTime, which can otherwise move in coarser steps.
  timeBeginPeriod(1);
  // An existing block is kept here, unlike the two arrays above. The size is 240 bytes per vertex.
  if (!g_meshScratch) g_meshScratch = std::calloc(static_cast<size_t>(g_vertexCapacity), 40 * 6);
  BgmInit();
  SoundInit();
  SyncWindowSize();
  // SetAntiAlias depends on the four-sample answer found here and on the wish set by
  // ReadCapabilitySummary, so both come before it.
  DetectFourSampleSupport();
  SetAntiAlias(g_engineMain.antiAlias);
  CreateTextFont(1.0f);
  if (g_capacity.toonWish) LoadToonRamp();

  // Shows one black frame, so the window has defined contents until the loop draws its first.
  if (g_framework.device) {
    g_framework.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    g_framework.device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  StartFadeIn(0.03f);
  // Started last, so the time spent on set-up does not count as running time.
  FrameworkTimerStart();
  TimerResetRequest();
  Log("QZ.LibInit() 初期化 終了");
  Log("-----------------------------------------------------------------------");
  return true;
}
