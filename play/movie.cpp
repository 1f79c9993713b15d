#include "play/movie.h"

int32_t g_moviePlayState = kMovieNone;
MovieLoopSettings g_movieLoop{};

// The movie reader does not exist yet: every load fails and leaves nothing to play.
bool MovieLoad(const char*) { return false; }
void MovieUnload() {}
void MovieStep() {}
bool MovieIsLoaded() { return false; }
int32_t MovieCurrentFrame() { return 0; }
void MovieOnEffectInstanceDeleted(int32_t) {}
int32_t MovieTrackCount() { return 0; }
bool MovieGetTrack(int32_t, MovieTrackView*) { return false; }
void MovieInterpolateTrack(int32_t, int32_t, float, MovieTrackChannels* out) {
  if (out) *out = MovieTrackChannels{};
}
const char* MovieCaption(int32_t) { return nullptr; }
