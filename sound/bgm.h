// Background music: a music file played as a segment (MIDI through the synthesizer, or WAVE) that
// repeats for ever, starting and stopping at the next beat.
#pragma once
#include <cstdint>

#include "platform/win/win_types.h"

class CMusicManager;
class CMusicSegment;

struct BgmState {
  CMusicManager* manager = nullptr;  // created at engine initialisation
  CMusicSegment* segment = nullptr;  // the current segment, none at first
  char fileName[256] = {};           // empty when nothing plays
};
extern BgmState g_bgm;

bool BgmInit();
void BgmShutdown();
bool BgmPlay(const char* path, int32_t repeats);  // repeats 1 or < 0: for ever; false when nothing plays
void BgmStop();
bool BgmLoad(HWND window, const char* file);      // replaces the current segment; true when that failed
