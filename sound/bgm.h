// Background music: MIDI segments that repeat for ever.
#pragma once
#include <cstdint>

bool BgmInit();
void BgmShutdown();
bool BgmPlay(const char* path, int32_t repeats);  // repeats < 0: for ever
void BgmStop();
