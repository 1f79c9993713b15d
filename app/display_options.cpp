/*
 * Applies vertical sync and anti-aliasing changes, and passes the back-buffer size on to the
 * engine, shadow quad and media window. The setters store their values in g_framework before
 * resetting, because the present parameters are built from there.
 */
#include "app/display_options.h"

#include "app/device_framework.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "render/render_canvas.h"
#include "render/stencil_shadow.h"
#include "sound/media.h"

namespace {

constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

// Display option changes rebuild the device with the canvases released around the reset. A reset
// that fails (a multisampled back buffer the device refuses) is retried without multisampling.
void ResetWithCanvases() {
  ReleaseAllCanvases();
  // The device is tested again because a fatal error during the reset can close the window and
  // release it.
  if (FAILED(ResetRenderDevice()) && g_framework.device) {
    g_framework.multiSampleType = 0;
    g_framework.multiSampleQuality = 0;
    g_engineMain.antiAlias = 0;
    ResetRenderDevice();
  }
  RecreateAllCanvases();
  InvalidateCanvas(0);
}

}  // namespace

void QZ::V_SyncSet(uint8_t wait) {
  // Only a windowed display is reset at once; in full screen just the engine's setting is stored.
  if (g_framework.windowed && g_framework.window) {
    g_framework.presentInterval = wait == 1 ? kPresentIntervalOne : kPresentIntervalImmediate;
    ResetWithCanvases();
  }
  g_engineScene.verticalSync = wait;
  if (wait) Log("垂直同期を待つ QZ.V_SyncSet()");
  else Log("垂直同期を待たない QZ.V_SyncSet()");
  TimerResetRequest();
}

void SetAntiAlias(uint8_t on) {
  // The request counts only where four samples are supported: on = 1 with fourSampleSupport = 0
  // gives 0.
  uint8_t effective = (on && g_engineMain.caps.fourSampleSupport == 1) ? 1 : 0;
  if (g_framework.windowed) {
    g_engineMain.antiAlias = effective;
    g_framework.multiSampleType = effective ? 4 : 0;
    g_framework.multiSampleQuality = 0;
    ResetWithCanvases();
  } else {
    g_engineMain.antiAlias = 0;
  }
  if (g_engineMain.antiAlias == 1) Log("アンチエイリアス ON");
  else Log("アンチエイリアス OFF");
}

void SyncWindowSize() {
  if (!g_framework.device) return;
  // Must come first, since the calls below read the size back through GetWindowWidth and
  // GetWindowHeight.
  SetWindowSizeGlobals(g_framework.backBufferWidth, g_framework.backBufferHeight);
  Log("WindowSize %d×%d", GetWindowWidth(), GetWindowHeight());
  FillShadowQuad();
  Media::MoveWindowTo(0, 0, GetWindowWidth(), GetWindowHeight());
}
