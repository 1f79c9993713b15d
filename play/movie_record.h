// The one loaded movie: its tracks with their keys, its map, music, sounds and captions, and the
// .QZV reader and writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum MovieTrackKind : int32_t {
  kTrackPicture = 0,
  kTrackObj2 = 1,
  kTrackBone2D = 2,
  kTrackKeysOnly = 3,
  kTrackModel = 4,
  kTrackCamera = 5,
  kTrackColourKeys = 6,
  kTrackNoKeyData = 7,
  kTrackSound = 8,
  kTrackCaption = 9,
  kTrackScreenEffect = 10,
  kTrackWorldEffect = 11,
};

constexpr int32_t kMovieMaxKeys = 16;
constexpr int32_t kMovieMaxSounds = 16;
constexpr int32_t kMovieMaxCaptions = 16;
constexpr int32_t kMovieMaxFrames = 18000;  // the frame table's length
constexpr int32_t kMovieTextSize = 256;
constexpr int32_t kMovieChannels = 20;
constexpr int32_t kQzvCurrentVersion = 2010000;

struct MovieKey {
  int32_t frame;
  uint8_t flag;      // kinds 0, 4: shown; kinds 8, 10: trigger
  int32_t value;     // motion (kinds 2, 4), sound slot (8), caption (9)
  float position[3];
  float rotation[3];  // degrees
  float extra[4];     // stored and written, never interpolated
  float scale[3];
  float colour[4];    // 0..255, R G B A
  float target[3];    // camera target (kind 5)
};
static_assert(sizeof(MovieKey) == 92);

// Interpolated channels: 0-2 position, 3-5 target, 6-8 rotation, 9-12 spare, 13-15 scale, 16-19 colour.
enum MovieChannel : int32_t { kChanPosition = 0, kChanTarget = 3, kChanRotation = 6, kChanScale = 13, kChanColour = 16 };

struct MovieTrack {
  char name[kMovieTextSize];
  int32_t keyCount;
  int32_t kind;
  int32_t reserved[3];
  MovieKey keys[kMovieMaxKeys];
  char folder[kMovieTextSize];
  char file[kMovieTextSize];
  char extra[kMovieTextSize];
  int32_t shadowType;
  int32_t effectInstance;  // -1 none
  int32_t resourceId;      // picture (0), EffectData (10, 11), Obj2 (1); -1 none
  int32_t object;          // the track's own CHARA_OBJECT
  int32_t modelSlot;       // -1 none
  int32_t currentKey, nextKey;
  float factor;
  // The local animation frame per movie frame. Built only for the kinds 2, 4 and 11 with their
  // model, bone model or effect bound; any other track reads 0 (MovieTrackFrame).
  std::vector<int32_t> frameTable;
  float interpolated[kMovieChannels];
};

struct MovieRecord {
  std::vector<MovieTrack*> tracks;
  int32_t version = kQzvCurrentVersion;
  int32_t currentFrame = 0;
  int32_t frameCount = 180;
  uint8_t mapFlag = 0;
  int32_t mapSlot = -1;
  char mapFolder[kMovieTextSize] = {};
  char mapFile[kMovieTextSize] = {};
  int32_t musicFlag = 0;
  char musicFolder[kMovieTextSize] = {};
  char musicFile[kMovieTextSize] = {};
  int32_t musicVolume = 100;
  char soundFolder[kMovieMaxSounds][kMovieTextSize] = {};
  char soundFile[kMovieMaxSounds][kMovieTextSize] = {};
  int32_t soundVolume[kMovieMaxSounds] = {100, 100, 100, 100, 100, 100, 100, 100,
                                          100, 100, 100, 100, 100, 100, 100, 100};
  int32_t soundCount = 0;
  char caption[kMovieMaxCaptions][kMovieTextSize] = {};
  int32_t captionCount = 0;
  int32_t chainFlag = 0;
  char chainFile[kMovieTextSize] = {};
  int32_t loaded = 0;  // the movie-loaded flag
  // The play state is g_moviePlayState (play/movie.h), read by the player and the renderer.
  char movieFolder[kMovieTextSize] = {};
  char movieFile[kMovieTextSize] = {};
  std::vector<int32_t> soundIndex;  // WaveSoundList index of each movie sound slot; entry 0 stays 0
  uint8_t savedShaderMode = 0;
};

extern MovieRecord g_movie;

// Tracks.
int32_t NewMovieTrack();                 // appended with the new-track values; its index
MovieTrack* GetMovieTrack(int32_t i);    // null outside the array
int32_t MovieTrackFrame(const MovieTrack& track, int32_t frame);  // the frame table entry, 0 outside it

// The .QZV file. The readers fill the record MovieLoad has reset; each opens the file itself.
enum class QzvReadResult { kRead, kCutShort, kRefused, kNotOpened };
bool IsQzvVersion(int32_t version);  // one of the four versions with a reader
QzvReadResult ReadQzvBody(int32_t version, const char* path);
// The same over a file image: what the fuzz target and the tests call.
QzvReadResult ReadQzvImage(int32_t version, const uint8_t* bytes, size_t size, const char* name);
bool WriteQzvFile(const char* path);  // version 2010000; false when the file cannot be made
void WriteQzvImage(std::vector<uint8_t>* out);

// Load and lifecycle.
void MovieReset();
void RemoveMovieTrack(int32_t i);
void BuildMovieFrameTables();
void CopyMovieTrack(int32_t source, int32_t target);
void MovieRecordInit();
void MovieRecordTeardown();

// Step.
void MovieKeySearch();
void MovieInterpolateTrack(int32_t i, int32_t key, float factor);

// The movie's map, kept in one place: load the named map from the current folder, free a slot.
int32_t MovieLoadMap(const char* file);
void MovieFreeMap(int32_t slot);
void MovieMarkMapMembers(int32_t slot);
