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

// What the renderer reads of the loaded movie: its tracks and captions.
enum MovieTrackKind : int32_t { kTrackPicture = 0, kTrackObj2 = 1, kTrackCaption = 9 };

struct MovieTrackView {
  int32_t kind;
  int32_t resourceId;        // picture tracks: the PictureRecord index
  const char* fileName;      // never null; empty when the track names no file
  int32_t currentKey;
  float blendFactor;
  uint8_t currentKeyOn;      // the on flag of the current key
  int32_t currentKeyValue;   // caption tracks: the caption number of the current key
};

// The interpolated channels of a track between its current and next key.
struct MovieTrackChannels {
  float x, y, z;
  float rotationX, rotationY, rotationZ;
  float scaleX, scaleY, scaleZ;
  float r, g, b, a;
};

int32_t MovieCurrentFrame();                                 // the movie record's frame counter
// The effect instance at index was deleted and later ones moved down: tracks holding an index
// above it lower it by one, a track holding it lets it go (-1).
void MovieOnEffectInstanceDeleted(int32_t index);
bool MovieIsLoaded();                                        // the movie record's loaded flag
int32_t MovieTrackCount();
bool MovieGetTrack(int32_t track, MovieTrackView* out);      // false outside the track list
void MovieInterpolateTrack(int32_t track, int32_t key, float blend, MovieTrackChannels* out);
const char* MovieCaption(int32_t index);                     // the 16 captions; null outside 0..15
