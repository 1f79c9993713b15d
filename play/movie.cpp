#include "play/movie.h"

int32_t g_moviePlayState = kMovieNone;
MovieLoopSettings g_movieLoop{};

// The movie reader does not exist yet: every load fails and leaves nothing to play.
bool MovieLoad(const char*) { return false; }
void MovieUnload() {}
void MovieStep() {}
