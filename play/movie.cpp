// What the renderer reads of the loaded movie, over the movie record.
#include "play/movie.h"

bool MovieGetTrack(int32_t i, MovieTrackView* out) {
  const MovieTrack* track = GetMovieTrack(i);
  if (!track || !out) return false;
  const bool keys = track->keyCount > 0;
  const int32_t current = keys && track->currentKey >= 0 && track->currentKey < kMovieMaxKeys ? track->currentKey : 0;
  out->kind = track->kind;
  out->resourceId = track->resourceId;
  out->fileName = track->file;
  out->currentKey = current;
  out->blendFactor = track->factor;
  out->currentKeyOn = keys ? track->keys[current].flag : 0;
  out->currentKeyValue = keys ? track->keys[current].value : 0;
  return true;
}

void MovieInterpolateTrack(int32_t i, int32_t key, float blend, MovieTrackChannels* out) {
  if (!out) return;
  *out = MovieTrackChannels{};
  MovieInterpolateTrack(i, key, blend);
  const MovieTrack* track = GetMovieTrack(i);
  if (!track) return;
  const float* c = track->interpolated;
  *out = {c[kChanPosition], c[kChanPosition + 1], c[kChanPosition + 2],
          c[kChanRotation], c[kChanRotation + 1], c[kChanRotation + 2],
          c[kChanScale], c[kChanScale + 1], c[kChanScale + 2],
          c[kChanColour], c[kChanColour + 1], c[kChanColour + 2], c[kChanColour + 3]};
}

const char* MovieCaption(int32_t index) {
  if (index < 0 || index >= kMovieMaxCaptions) return nullptr;
  return g_movie.caption[index];
}
