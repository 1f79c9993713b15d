// The one loaded movie and its play state.
#pragma once
#include <cstdint>

enum MoviePlayState : int32_t { kMovieNone = 0, kMoviePlaying = 1, kMovieEnded = 2 };

struct MovieLoopSettings {
  int32_t loop;        // 1: the movie loops
  int32_t loopStart;
  int32_t loopEnd;
};

extern int32_t g_moviePlayState;
extern MovieLoopSettings g_movieLoop;

bool MovieLoad(const char* path);  // false when the movie cannot be loaded
void MovieUnload();
void MovieStep();
