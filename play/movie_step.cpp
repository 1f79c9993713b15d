// One movie frame per update step: the sound and screen-effect triggers of the current frame,
// every track's target driven from its interpolated channels, the particles, the frame moved on
// (looping or ending the movie) and the key pairs for the next step.
#include <algorithm>
#include <cstdio>

#include "content/bone2d_model.h"
#include "content/effect.h"
#include "content/effect_data.h"
#include "content/obj2.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/frame_timing.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/motion.h"
#include "play/movie.h"
#include "sound/media.h"
#include "sound/wave_sound.h"

namespace {

int32_t KeyCount(const MovieTrack& track) { return std::clamp(track.keyCount, 0, kMovieMaxKeys); }

// The track's current key, or null for a track without keys.
const MovieKey* CurrentKey(const MovieTrack& track) {
  const int32_t n = KeyCount(track);
  if (n == 0) return nullptr;
  return &track.keys[std::clamp(track.currentKey, 0, n - 1)];
}

void FireTrigger(MovieTrack& track, const MovieKey& key) {
  MovieRecord& movie = g_movie;
  if (track.kind == kTrackSound) {
    // Movie sound slots 0..15; entry 0 of the index table stays 0.
    if (key.value < 0 || key.value >= kMovieMaxSounds) return;
    const auto slot = static_cast<size_t>(key.value);
    const int32_t sound = slot == 0 ? 0 : slot < movie.soundIndex.size() ? movie.soundIndex[slot] : -1;
    if (sound < 0) return;
    SetSoundVolume(movie.soundVolume[slot]);
    PlayWaveSound(sound, false);
  } else if (track.kind == kTrackScreenEffect) {
    // An effect that did not load starts nothing: an instance of no effect would be skipped by
    // every operation and never end, one more at every trigger.
    const EffectData* data = GetEffectDataInUse(track.resourceId);
    if (!data) return;
    const size_t parts = data->parts.size();
    track.effectInstance = CreateEffectInstance(kEffectInstanceScreen);
    EffectInstance* instance = GetEffectInstance(track.effectInstance);
    if (!instance) return;
    instance->position[0] = 640;
    instance->position[1] = 480;
    instance->position[2] = 0;
    // Only the part states, no binding: the scene objects a binding makes for model parts would
    // outlive the instance, and a looping movie would add them at every loop. Without an object
    // of its own a model part draws nothing.
    instance->dataIndex = track.resourceId;
    instance->partStates.resize(parts, EffectPartState{});
  }
}

void DriveTrack(int32_t i, MovieTrack& track, const MovieKey& key, int32_t frame) {
  const float* c = track.interpolated;
  switch (track.kind) {
    case kTrackObj2: {
      // A load binds no 2D object; one bound runs on its own frame counter.
      const Obj2* object = Obj2_Get(track.resourceId);
      if (!object || !object->alive) return;
      MovieInterpolateTrack(i, track.currentKey, track.factor);
      Obj2_SetPos(track.resourceId, c[0], c[1]);
      return;
    }
    case kTrackBone2D: {
      Bone2DModel* model = i < kBone2DSlots && g_bone2D.enabled[i] ? Bone2D_Get(i) : nullptr;
      if (!model) return;
      model->frame = MovieTrackFrame(track, frame);
      MovieInterpolateTrack(i, track.currentKey, track.factor);
      Bone2D_SetPos(model, c[kChanPosition], c[kChanPosition + 1]);
      Bone2D_SetAngle(model, c[kChanRotation + 2]);
      Bone2D_SetScale(model, c[kChanScale], c[kChanScale + 1]);
      return;
    }
    case kTrackModel: {
      Model3* model = GetModel(track.modelSlot);
      if (!model) return;
      model->currentFrame = MovieTrackFrame(track, frame);
      if (model->currentMotion != key.value) SetMotion(model, key.value);  // refuses a motion it lacks
      MovieInterpolateTrack(i, track.currentKey, track.factor);
      model->visible = key.flag;
      CHARA_OBJECT* object = Chara_Get(track.object);
      Chara_SetPos(object, c[kChanPosition], c[kChanPosition + 1], c[kChanPosition + 2]);
      Chara_SetRot(object, c[kChanRotation], c[kChanRotation + 1], c[kChanRotation + 2]);
      Chara_SetScale(object, c[kChanScale], c[kChanScale + 1], c[kChanScale + 2]);
      return;
    }
    case kTrackCamera:
      MovieInterpolateTrack(i, track.currentKey, track.factor);
      SetCameraEye(c[kChanPosition], c[kChanPosition + 1], c[kChanPosition + 2]);
      SetCameraTarget(c[kChanTarget], c[kChanTarget + 1], c[kChanTarget + 2]);
      return;
    case kTrackScreenEffect:
    case kTrackWorldEffect: {
      MovieInterpolateTrack(i, track.currentKey, track.factor);
      EffectInstance* instance = GetEffectInstance(track.effectInstance);
      if (!instance) return;
      instance->position[0] = c[kChanPosition];
      instance->position[1] = c[kChanPosition + 1];
      instance->position[2] = c[kChanPosition + 2];
      // A screen-effect instance runs on its own frame (its track has no table).
      if (track.kind == kTrackWorldEffect && !track.frameTable.empty()) instance->frame = MovieTrackFrame(track, frame);
      return;
    }
    default:
      return;  // pictures and captions are drawn from the key pair; 3, 6, 7, 8 drive nothing
  }
}

void RestartMusic() {
  MovieRecord& movie = g_movie;
  Media::Stop();
  if (movie.musicFlag != 1) return;
  char path[kMovieTextSize];
  const int n = std::snprintf(path, sizeof path, "%s\\%s\\%s", g_engineMain.dataFolder, movie.musicFolder, movie.musicFile);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return;
  SetMediaVolume(movie.musicVolume);
  Media::Play(path, 1);
}

}  // namespace

void MovieKeySearch() {
  const int32_t frame = g_movie.currentFrame;
  for (MovieTrack* track : g_movie.tracks) {
    const int32_t n = KeyCount(*track);
    if (n == 0) continue;  // no key pair
    int32_t current = n - 1, next = n - 1;
    for (int32_t j = 0; j + 1 < n; ++j) {
      if (track->keys[j].frame <= frame && frame < track->keys[j + 1].frame) {
        current = j;
        next = j + 1;
        break;
      }
    }
    track->currentKey = current;
    track->nextKey = next;
    const int64_t span = static_cast<int64_t>(track->keys[next].frame) - track->keys[current].frame;
    track->factor = span == 0 ? 0.0f
                              : static_cast<float>(static_cast<double>(frame - static_cast<int64_t>(track->keys[current].frame)) /
                                                   static_cast<double>(span));
  }
}

void MovieInterpolateTrack(int32_t i, int32_t key, float factor) {
  MovieTrack* track = GetMovieTrack(i);
  if (!track) return;
  const int32_t n = KeyCount(*track);
  if (n == 0) return;
  const int32_t k = std::clamp(key, 0, n - 1);
  const MovieKey& a = track->keys[k == 0 ? 0 : k - 1];
  const MovieKey& b = track->keys[k];
  const MovieKey& c = track->keys[std::min(k + 1, n - 1)];
  const MovieKey& d = track->keys[std::min(k + 2, n - 1)];
  float* out = track->interpolated;
  for (int32_t j = 0; j < 3; ++j) {
    out[kChanPosition + j] = SplineInterpolate(a.position[j], b.position[j], c.position[j], d.position[j], factor);
    out[kChanTarget + j] = SplineInterpolate(a.target[j], b.target[j], c.target[j], d.target[j], factor);
    out[kChanRotation + j] = SplineInterpolate(a.rotation[j], b.rotation[j], c.rotation[j], d.rotation[j], factor);
    out[kChanScale + j] = SplineInterpolate(a.scale[j], b.scale[j], c.scale[j], d.scale[j], factor);
  }
  for (int32_t j = 0; j < 4; ++j)
    out[kChanColour + j] = SplineInterpolate(a.colour[j], b.colour[j], c.colour[j], d.colour[j], factor);
}

void MovieStep() {
  MovieRecord& movie = g_movie;
  if (!movie.loaded || !IsStepAllowed()) return;
  const int32_t frame = movie.currentFrame;
  for (int32_t i = 0; i < static_cast<int32_t>(movie.tracks.size()); ++i) {
    MovieTrack& track = *movie.tracks[static_cast<size_t>(i)];
    const MovieKey* key = CurrentKey(track);
    if (!key) continue;  // a track without keys is not driven
    if (g_moviePlayState == kMoviePlaying && key->frame == frame && key->flag == 1) FireTrigger(track, *key);
    DriveTrack(i, track, *key, frame);
  }
  UpdateEffectParticles(1.0f);
  if (g_moviePlayState == kMoviePlaying) {
    movie.currentFrame += g_engineMain.engineMode == kEngineModeAviRecording ? g_engineMain.aviFrameStep : 1;
    if (movie.currentFrame >= g_movieLoop.loopEnd) {
      if (g_movieLoop.loop == 1 && g_engineMain.engineMode == kEngineModeMovie) {
        movie.currentFrame = g_movieLoop.loopStart;
        RestartMusic();
      } else {
        g_moviePlayState = kMovieEnded;
        MovieUnload();
      }
      TimerResetRequest();
    }
  }
  MovieKeySearch();
}
