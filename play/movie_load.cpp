// Loading a movie and binding what its tracks name; the reset, unload, track removal and copy,
// and the per-track frame tables.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "content/bone2d_model.h"
#include "content/effect.h"
#include "content/effect_data.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/win/files.h"
#include "play/movie.h"
#include "render/picture_store.h"
#include "sound/media.h"
#include "sound/wave_sound.h"

MovieRecord g_movie;
int32_t g_moviePlayState = kMovieNone;
MovieLoopSettings g_movieLoop{0, 0, 180};

namespace {

const char kNewMovieFile[] = "新規.QZV";

void CopyText(char (&field)[kMovieTextSize], const char* text) {
  std::snprintf(field, sizeof field, "%s", text ? text : "");
}

// A path joined into a 256-byte buffer; false (with a log line) when it does not fit.
template <typename... Parts>
bool JoinPath(char (&out)[kMovieTextSize], const char* format, Parts... parts) {
  const int n = std::snprintf(out, sizeof out, format, parts...);
  if (n >= 0 && n < static_cast<int>(sizeof out)) return true;
  out[0] = '\0';
  Log("*** ERROR *** パスが長すぎます %s", format);
  return false;
}

// The data folder, then the track's folder below it (an empty or missing one leaves the data
// folder current).
void ChangeToTrackFolder(const MovieTrack& track) {
  FileHelper::ChangeFolder(g_engineMain.dataFolder);
  if (track.folder[0] != '\0') FileHelper::ChangeFolder(track.folder);
}

// The effect file of an effect track: the track's file in the data folder. The file dialogs
// start in the track's folder under the data folder.
int32_t LoadTrackEffect(const MovieTrack& track) {
  char folder[kMovieTextSize];
  if (JoinPath(folder, "%s\\%s", g_engineMain.dataFolder, track.folder)) FileHelper::SetDialogFolder(folder);
  return QZE_Load(g_engineMain.dataFolder, track.file);
}

void BindTrack(int32_t i) {
  MovieTrack& track = *g_movie.tracks[static_cast<size_t>(i)];
  if (CHARA_OBJECT* object = Chara_Get(track.object)) object->movieMember = 1;
  if (track.file[0] == '\0') return;
  ChangeToTrackFolder(track);
  switch (track.kind) {
    case kTrackPicture:
      if (i >= kPictureHandleCount) {
        Log("*** ERROR *** 画像トラック %d は %d 番以降なので読み込みません。", i, kPictureHandleCount);
        return;
      }
      track.resourceId = LoadPicture(&g_pictureHandles[i], track.file);
      return;
    case kTrackBone2D:
      if (i >= kBone2DSlots) {
        Log("*** ERROR *** 2Dボーンモデルトラック %d は %d 番以降なので読み込みません。", i, kBone2DSlots);
        return;
      }
      Bone2D_Load(i, track.file);
      return;
    case kTrackModel: {
      const int32_t slot = LoadModelSync(track.file);
      // The load pumps messages: the track array may not move, but look the track up again.
      MovieTrack& loaded = *g_movie.tracks[static_cast<size_t>(i)];
      loaded.modelSlot = slot;
      if (CHARA_OBJECT* object = Chara_Get(loaded.object)) object->modelSlot = slot;
      if (Model3* model = GetModel(slot)) {
        model->animated = 1;
        model->shadowType = loaded.shadowType;
      }
      return;
    }
    case kTrackScreenEffect:
      track.resourceId = LoadTrackEffect(track);
      return;
    case kTrackWorldEffect: {
      // The instance is made once the effect has loaded, and only then: one of no effect would be
      // skipped by every operation, never end and outlive the movie, one more at every load.
      track.resourceId = LoadTrackEffect(track);
      if (!GetEffectDataInUse(track.resourceId)) return;
      track.effectInstance = CreateEffectInstance(kEffectInstanceWorld);
      EffectInstance* instance = GetEffectInstance(track.effectInstance);
      if (!instance) return;
      instance->position[0] = instance->position[1] = instance->position[2] = 0;
      instance->frame = 0;
      instance->dataIndex = track.resourceId;
      BindEffectInstance(track.effectInstance);
      return;
    }
    default:
      return;  // 1, 3, 5 to 9 load nothing
  }
}

void LoadSounds() {
  MovieRecord& movie = g_movie;
  for (int32_t i = 1; i < movie.soundCount; ++i) {
    if (movie.soundIndex.size() < static_cast<size_t>(i) + 1) movie.soundIndex.resize(static_cast<size_t>(i) + 1, 0);
    char path[kMovieTextSize];
    const bool fits = movie.soundFolder[i][0] != '\0'
                          ? JoinPath(path, "%s\\%s\\%s", g_engineMain.dataFolder, movie.soundFolder[i], movie.soundFile[i])
                          : JoinPath(path, "%s\\%s", movie.movieFolder, movie.soundFile[i]);
    movie.soundIndex[static_cast<size_t>(i)] = fits ? LoadWaveSound(path) : -1;
  }
}

void StartMusic() {
  char path[kMovieTextSize];
  if (!JoinPath(path, "%s\\%s\\%s", g_engineMain.dataFolder, g_movie.musicFolder, g_movie.musicFile)) return;
  SetMediaVolume(g_movie.musicVolume);
  Media::Play(path, 1);
}

void ShowVersionBox(const char* format, const char* name, int32_t version) {
  char text[768];
  std::snprintf(text, sizeof text, format, name, version / 1000.0);
  AlertBox(text);
}

// A limit on a local frame n from the animation of the track's key a, or 0 for none.
bool LimitLocalFrame(const MovieTrack& track, int32_t index, int32_t a, int32_t* n) {
  const int32_t value = track.keys[a].value;
  switch (track.kind) {
    case kTrackBone2D: {
      const Bone2DModel* model = Bone2D_Get(index);
      if (!model || !g_bone2D.enabled[index]) return false;
      // Every entry of the motion table has a length, also past the model's motion count; a
      // number outside the table wraps at motion 0's length.
      const int32_t motion = value >= 0 && value < kBone2DMaxMotions ? value : 0;
      if (*n >= model->motions[motion].length) *n = 0;
      return true;
    }
    case kTrackModel: {
      const Model3* model = GetModel(track.modelSlot);
      if (!model) return false;
      const int32_t count = std::min<int32_t>(model->motionCount, static_cast<int32_t>(model->motions.size()));
      if (count <= 0) return true;
      const int32_t motion = value >= 0 && value < count ? value : 0;
      if (*n >= model->motions[static_cast<size_t>(motion)].length) *n = 0;
      return true;
    }
    case kTrackWorldEffect: {
      const EffectData* data = GetEffectDataInUse(track.resourceId);
      if (!data) return false;
      if (*n >= data->length) *n = data->loop ? 0 : std::max(data->length - 1, 0);
      return true;
    }
    default:
      return false;
  }
}

// The track's key for movie frame f: the first key whose interval holds f; the last key's
// interval (and one whose next key is not later) runs to the end of the frame table.
int32_t TableKeyAt(const MovieTrack& track, int32_t f) {
  const int32_t n = std::clamp(track.keyCount, 0, kMovieMaxKeys);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t start = track.keys[k].frame;
    const int32_t end = k + 1 < n && track.keys[k + 1].frame > start ? track.keys[k + 1].frame : kMovieMaxFrames;
    if (start <= f && f < end) return k;
  }
  return 0;
}

}  // namespace

int32_t NewMovieTrack() {
  auto* track = new MovieTrack{};
  track->keyCount = 5;
  track->effectInstance = -1;
  track->resourceId = -1;
  track->modelSlot = -1;
  track->object = Chara_Create();
  if (CHARA_OBJECT* object = Chara_Get(track->object)) {
    object->modelSlot = -1;
    object->movieMember = 1;
  }
  g_movie.tracks.push_back(track);
  return static_cast<int32_t>(g_movie.tracks.size()) - 1;
}

MovieTrack* GetMovieTrack(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= g_movie.tracks.size()) return nullptr;
  return g_movie.tracks[static_cast<size_t>(i)];
}

int32_t MovieTrackFrame(const MovieTrack& track, int32_t frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= track.frameTable.size()) return 0;
  return track.frameTable[static_cast<size_t>(frame)];
}

void RemoveMovieTrack(int32_t i) {
  MovieTrack* track = GetMovieTrack(i);
  if (!track) return;
  if (CHARA_OBJECT* object = Chara_Get(track->object)) object->inUse = 0;
  if (track->modelSlot >= 0) ReleaseModelSlot(track->modelSlot);
  delete track;
  g_movie.tracks.erase(g_movie.tracks.begin() + i);
}

void MovieUnload() {
  MovieRecord& movie = g_movie;
  // The tracks' effect data and effect instances stay: an instance plays on undriven.
  for (int32_t i = static_cast<int32_t>(movie.tracks.size()) - 1; i >= 0; --i) RemoveMovieTrack(i);
  MovieFreeMap(movie.mapSlot);
  movie.mapSlot = -1;
  for (int32_t i = 1; i < movie.soundCount && static_cast<size_t>(i) < movie.soundIndex.size(); ++i)
    FreeWaveSound(movie.soundIndex[static_cast<size_t>(i)]);
  movie.loaded = 0;
  g_capacity.shaderMode = movie.savedShaderMode;
}

void MovieReset() {
  MovieUnload();
  MovieRecord& movie = g_movie;
  movie.version = kQzvCurrentVersion;
  CopyText(movie.movieFolder, g_engineMain.dataFolder);
  CopyText(movie.movieFile, kNewMovieFile);
  movie.currentFrame = 0;
  movie.frameCount = 180;
  g_movieLoop.loopStart = 0;
  g_movieLoop.loopEnd = 180;
  movie.mapFlag = 0;
  movie.mapSlot = -1;
  movie.mapFolder[0] = movie.mapFile[0] = '\0';
  movie.musicFlag = 0;
  movie.musicFolder[0] = movie.musicFile[0] = '\0';
  movie.musicVolume = 100;
  movie.soundCount = 0;
  std::memset(movie.soundFolder, 0, sizeof movie.soundFolder);
  std::memset(movie.soundFile, 0, sizeof movie.soundFile);
  std::fill(std::begin(movie.soundVolume), std::end(movie.soundVolume), 100);
  std::memset(movie.caption, 0, sizeof movie.caption);
  movie.captionCount = 0;
  movie.chainFlag = 0;
  movie.chainFile[0] = '\0';
  BuildMovieFrameTables();
}

bool MovieLoad(const char* path) {
  MovieRecord& movie = g_movie;
  Log("MovieLoad %s", path ? path : "");
  movie.savedShaderMode = g_capacity.shaderMode;
  char name[kMovieTextSize];
  CopyText(name, path);
  if (name[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return false;
  }
  MovieReset();
  FILE* f = FileOpen(name, "rb");
  if (!f) {
    Log("%s を開くことができませんでした。", name);
    g_moviePlayState = kMovieEnded;
    return false;
  }
  char magic[3] = {};
  int32_t version = 0;
  const bool header = std::fread(magic, 1, 3, f) == 3 && std::fread(&version, 4, 1, f) == 1;
  std::fclose(f);
  movie.version = version;
  if (!header || std::memcmp(magic, "QZV", 3) != 0) {
    char text[512];
    std::snprintf(text, sizeof text, "%s\nこのファイルは、QZV形式ではありません。", name);
    AlertBox(text);
    return false;
  }
  if (version < 2004050)
    ShowVersionBox("QZV形式のバージョンが古いので\n読み込むことができません。\n\n%s  Ver %4.3f", name, version);
  if (IsQzvVersion(version) && ReadQzvBody(version, name) == QzvReadResult::kRefused) {
    // A refused file leaves the reset movie, and nothing plays.
    MovieReset();
    return false;
  }
  if (version > kQzvCurrentVersion)
    ShowVersionBox("QZV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s  Ver %4.3f",
                   name, version);

  movie.loaded = 1;
  char folder[kMovieTextSize] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  CopyText(movie.movieFolder, folder);
  CopyText(movie.movieFile, name);

  if (movie.mapFlag == 1) {
    movie.mapSlot = MovieLoadMap(movie.mapFile);
    FileHelper::ChangeFolder(movie.movieFolder);
    MovieMarkMapMembers(movie.mapSlot);
  }
  for (int32_t i = 0; i < static_cast<int32_t>(movie.tracks.size()); ++i) BindTrack(i);
  LoadSounds();

  g_movieLoop.loopStart = 0;
  g_movieLoop.loopEnd = movie.frameCount;
  g_movieLoop.loop = 0;
  movie.currentFrame = 0;
  g_moviePlayState = kMoviePlaying;
  if (movie.musicFlag == 1) StartMusic();
  BuildMovieFrameTables();
  TimerResetRequest();
  return true;
}

void BuildMovieFrameTables() {
  MovieRecord& movie = g_movie;
  const int32_t frames = std::clamp(movie.frameCount, 1, kMovieMaxFrames);
  for (int32_t i = 0; i < static_cast<int32_t>(movie.tracks.size()); ++i) {
    MovieTrack& track = *movie.tracks[static_cast<size_t>(i)];
    if (track.kind != kTrackBone2D && track.kind != kTrackModel && track.kind != kTrackWorldEffect) continue;
    int32_t probe = 0;
    // Without its bone model, model or effect the track drives nothing, and needs no table.
    if (!LimitLocalFrame(track, i, TableKeyAt(track, 0), &probe)) {
      std::vector<int32_t>().swap(track.frameTable);
      continue;
    }
    track.frameTable.assign(static_cast<size_t>(frames), 0);
    int32_t n = 0;
    for (int32_t f = 0; f < frames; ++f) {
      const int32_t a = TableKeyAt(track, f);
      track.frameTable[static_cast<size_t>(f)] = n;
      ++n;
      LimitLocalFrame(track, i, a, &n);
    }
  }
}

void CopyMovieTrack(int32_t source, int32_t target) {
  MovieTrack* from = GetMovieTrack(source);
  MovieTrack* to = GetMovieTrack(target);
  if (!from || !to || from == to) return;
  std::memcpy(to->name, from->name, sizeof to->name);
  to->keyCount = from->keyCount;
  to->kind = from->kind;
  std::memcpy(to->reserved, from->reserved, sizeof to->reserved);
  std::memcpy(to->keys, from->keys, sizeof to->keys);
  std::memcpy(to->folder, from->folder, sizeof to->folder);
  std::memcpy(to->file, from->file, sizeof to->file);
  std::memcpy(to->extra, from->extra, sizeof to->extra);
  to->shadowType = from->shadowType;
  // The target's object and model slot are given back, as a removed track's are: the object
  // would otherwise go on drawing the old model (or whatever model takes its slot later) where
  // nothing drives it, and neither would ever be freed. Its effect instance, like a removed
  // track's, plays on undriven and ends by itself.
  if (CHARA_OBJECT* object = Chara_Get(to->object)) object->inUse = 0;
  if (to->modelSlot >= 0) ReleaseModelSlot(to->modelSlot);
  to->currentKey = from->currentKey;
  to->nextKey = from->nextKey;
  to->factor = from->factor;
  to->effectInstance = -1;
  to->resourceId = -1;
  to->object = Chara_Create();
  to->modelSlot = -1;
  // Like every track's object the new one belongs to the movie, which culls any other while it
  // plays, and shows no model but the track's own (Chara_Create gives it its own index as slot).
  if (CHARA_OBJECT* object = Chara_Get(to->object)) {
    object->modelSlot = -1;
    object->movieMember = 1;
  }
  // A picture or model is looked for in the track's folder, as the load looks for it.
  const bool picture = to->kind == kTrackPicture && target < kPictureHandleCount;
  if ((picture || to->kind == kTrackModel) && to->file[0] != '\0') ChangeToTrackFolder(*to);
  if (picture) {
    to->resourceId = LoadPicture(&g_pictureHandles[target], to->file);
  } else if (to->kind == kTrackModel) {
    const int32_t slot = LoadModelSync(to->file);
    MovieTrack* loaded = GetMovieTrack(target);
    if (!loaded) return;
    loaded->modelSlot = slot;
    if (CHARA_OBJECT* object = Chara_Get(loaded->object)) object->modelSlot = slot;
    if (Model3* model = GetModel(slot)) {
      model->animated = 1;
      model->shadowType = loaded->shadowType;
    }
  }
  BuildMovieFrameTables();
}

void MovieRecordInit() {
  g_movie.tracks.clear();
  g_movie.soundIndex.clear();
  g_movie.mapSlot = -1;
}

void MovieRecordTeardown() {
  MovieUnload();
  std::vector<MovieTrack*>().swap(g_movie.tracks);
  std::vector<int32_t>().swap(g_movie.soundIndex);
}

bool MovieIsLoaded() { return g_movie.loaded != 0; }
int32_t MovieCurrentFrame() { return g_movie.currentFrame; }
int32_t MovieTrackCount() { return static_cast<int32_t>(g_movie.tracks.size()); }

void MovieOnEffectInstanceDeleted(int32_t index) {
  for (MovieTrack* track : g_movie.tracks) {
    if (track->effectInstance == index) track->effectInstance = -1;
    else if (track->effectInstance > index) --track->effectInstance;
  }
}

void MovieOnAllMap3Freed() { g_movie.mapSlot = -1; }
