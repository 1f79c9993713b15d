/*
 * Plays one piece of background music at a time through a manager that BgmInit creates and
 * BgmShutdown deletes. BgmPlay resolves the name, compares it with the one kept in g_bgm, then
 * loads and starts the segment. BgmStop forgets the name but keeps the segment, so the next
 * BgmPlay of that file loads and starts it afresh.
 */
#include "sound/bgm.h"

#include <cstdio>
#include <cstring>

#include "core/engine_records.h"
#include "platform/audio/music.h"
#include "platform/win/files.h"

BgmState g_bgm;

namespace {

// The same-file check compares where the names lead, so "a.mid" and ".\\A.MID" are one file.
void ResolvedName(const char* file, char (&out)[256]) {
  std::string host;
  if (ResolveHostPath(file, host)) std::snprintf(out, sizeof out, "%s", host.c_str());
  else std::snprintf(out, sizeof out, "%s", file);
}

}  // namespace

bool BgmInit() {
  if (g_bgm.manager) return true;
  g_bgm.manager = new CMusicManager;
  if (FAILED(g_bgm.manager->Initialize(g_engineMain.mainWindow, 128, DMUS_APATH_DYNAMIC_STEREO))) return false;
  IDirectMusicPerformance8* performance = g_bgm.manager->GetPerformance();
  // Segment notifications are asked for as the music classes expect; nothing waits on them.
  performance->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
  performance->SetNotificationHandle(nullptr, 0);
  return true;
}

void BgmShutdown() {
  delete g_bgm.segment;
  g_bgm.segment = nullptr;
  delete g_bgm.manager;
  g_bgm.manager = nullptr;
  g_bgm.fileName[0] = '\0';
}

// True means failure here, including a missing manager; BgmPlay ignores the result and tests
// g_bgm.segment.
bool BgmLoad(HWND, const char* file) {
  delete g_bgm.segment;
  g_bgm.segment = nullptr;
  if (!g_bgm.manager || !g_bgm.manager->GetPerformance()) return true;
  g_bgm.manager->CollectGarbage();
  bool midi = std::strstr(file, ".mid") || std::strstr(file, ".rmi");
  return FAILED(g_bgm.manager->CreateSegmentFromFile(&g_bgm.segment, file, TRUE, midi ? TRUE : FALSE));
}

bool BgmPlay(const char* file, int32_t repeats) {
  if (!file) return false;
  char resolved[256];
  ResolvedName(file, resolved);
  // Asking again for the current file does not restart it, and one that failed to load is not
  // retried until BgmStop or another name intervenes.
  if (std::strcmp(resolved, g_bgm.fileName) == 0) return g_bgm.segment != nullptr;
  std::snprintf(g_bgm.fileName, sizeof g_bgm.fileName, "%s", resolved);
  char name[256];
  std::snprintf(name, sizeof name, "%s", file);
  BgmLoad(g_engineMain.mainWindow, name);
  if (!g_bgm.segment) return false;
  // 1 or any negative number loops forever; others, 0 and 2 included, play once.
  bool forever = repeats == 1 || repeats < 0;
  if (FAILED(g_bgm.segment->SetRepeats(forever ? DMUS_SEG_REPEAT_INFINITE : 0))) return false;
  return SUCCEEDED(g_bgm.segment->Play(DMUS_SEGF_BEAT, nullptr));
}

void BgmStop() {
  if (g_bgm.fileName[0] == '\0') return;
  g_bgm.fileName[0] = '\0';
  if (g_bgm.segment) g_bgm.segment->Stop(DMUS_SEGF_BEAT);
}
