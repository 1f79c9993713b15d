/*
 * Plays one media file at a time in an MCIWnd child of the main window, with g_media as the record
 * of what is open. Play closes an earlier window, then creates, opens and tests the new one before
 * it starts it; Stop clears the record and also cleans up after a Play that failed. Volume is read
 * when a file starts, so a change made during playback waits for the next Play.
 */
#include "sound/media.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/audio/mciwnd.h"
#include "platform/win/files.h"
#include "platform/win/module.h"
#include "platform/win/window.h"

MediaState g_media;

namespace {

constexpr DWORD kMediaWindowStyle = 0x4000410Au;  // child, no play bar, no menu, no error box, notifies its mode

// Reads the device at each call, so the registered function also finds a device that was replaced
// later.
IDirect3DDevice9* CurrentDevice() { return g_framework.device; }

// The same-file check compares where the names lead.
void ResolvedName(const char* file, char (&out)[256]) {
  std::string host;
  if (ResolveHostPath(file, host)) std::snprintf(out, sizeof out, "%s", host.c_str());
  else std::snprintf(out, sizeof out, "%s", file);
}

bool IsVideoKind(const char* file) {
  const char* extension = FileHelper::GetExtension(file);
  for (const char* kind : {"ASX", "AVI", "MPG", "WMV"})
    if (std::strcmp(extension, kind) == 0) return true;
  return false;
}

}  // namespace

namespace Media {

bool Play(const char* file, uint8_t loop) {
  if (!file) return false;
  char resolved[256];
  ResolvedName(file, resolved);
  // A file that is already open plays on without a restart, and the loop byte of this call is not
  // stored.
  if (g_media.fileName[0] != '\0' && std::strcmp(resolved, g_media.fileName) == 0) return true;
  Log("Media.Play() %s", file);
  if (g_media.window) Stop();
  MCIWndSetVideoDeviceSource(CurrentDevice);
  g_media.window = MCIWndCreateA(g_engineMain.mainWindow, GetModuleHandleA(nullptr), kMediaWindowStyle, nullptr);
  if (!g_media.window) {
    Log("Media.Play() *** Error ***");
    Stop();
    return false;
  }
  MCIWndStop(g_media.window);
  // The resolved name is kept because the check above compares resolved names; Stop empties it if
  // the file cannot play.
  std::snprintf(g_media.fileName, sizeof g_media.fileName, "%s", resolved);
  MCIWndOpen(g_media.window, file, 0);
  if (!MCIWndCanPlay(g_media.window)) {
    Log("Media.Play() *** Error ***");
    Stop();
    return false;
  }
  MCIWndPlay(g_media.window);
  g_media.video = 0;
  if (IsVideoKind(file)) g_media.video = 1;
  if (g_media.video) MoveWindow(g_media.window, 0, 0, GetWindowWidth(), GetWindowHeight(), TRUE);
  // MCIWnd counts volume in thousandths: 100 becomes 1000, its normal level, and 50 becomes 500.
  MCIWndSetVolume(g_media.window, g_media.volume * 10);
  g_media.playing = 1;
  g_media.loop = loop;
  TimerResetRequest();
  return true;
}

void Stop() {
  Log("Media.Stop()");
  if (g_media.window) {
    HWND window = g_media.window;
    g_media.window = nullptr;  // forgotten first: a notification sent while it closes finds none
    MCIWndStop(window);
    MCIWndDestroy(window);
  }
  g_media.playing = 0;
  g_media.video = 0;
  g_media.fileName[0] = '\0';
  TimerResetRequest();
}

void MoveWindowTo(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g_media.window) MoveWindow(g_media.window, x, y, width, height, TRUE);
}

bool IsVideoPlaying() { return g_media.video != 0; }

bool IsLooping() { return g_media.window && g_media.loop == 1; }

void Replay() {
  if (g_media.window) MCIWndPlay(g_media.window);
}

}  // namespace Media

void SetMediaVolume(int32_t volume) { g_media.volume = volume; }

bool IsMediaPlaying() { return g_media.playing != 0; }
