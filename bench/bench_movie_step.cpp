// The movie step for a movie of 200 tracks of 16 keys each (50 models with their objects, 50
// pictures, 50 world effects with their instances, 49 keys-only tracks and a camera), against 200
// MovieInterpolateTrack calls alone. The goal (the step at most 2 times the interpolation) is
// checked at the end of the run on the best CPU time of the repetitions (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include "bench/bench_goals.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "content/effect.h"
#include "content/effect_data.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/win/threads.h"
#include "play/movie.h"

namespace {

constexpr int32_t kTracks = 200;

// Both benchmarks call this, so either can run alone under a filter; the static flag keeps the
// second call from adding another 200 tracks to the global movie.
void BuildMovie() {
  static bool built = false;
  if (built) return;
  built = true;
  InitializeCriticalSection(&g_engineMain.loaderLock);
  const int32_t effect = Effect::DataCreate();
  GetEffectData(effect)->inUse = 1;
  GetEffectData(effect)->length = 300;
  for (int32_t i = 0; i < kTracks; ++i) {
    MovieTrack* track = GetMovieTrack(NewMovieTrack());
    // Track 0 would also fall to the keys-only case, so the camera test comes first. Tracks 1, 2
    // and 3 become model, picture and world effect, track 4 keys-only, and so on up to 199; the
    // multiples of 4 from 4 to 196 give the 49 keys-only tracks.
    track->kind = i == 0 ? kTrackCamera : i % 4 == 1 ? kTrackModel : i % 4 == 2 ? kTrackPicture : i % 4 == 3 ? kTrackWorldEffect : kTrackKeysOnly;
    track->keyCount = kMovieMaxKeys;
    for (int32_t k = 0; k < kMovieMaxKeys; ++k) {
      MovieKey& key = track->keys[k];
      key = MovieKey{};
      // Keys stand 60 frames apart in ascending order: key 0 at frame 0, key 1 at 60, key 15 at
      // 900.
      key.frame = k * 60;
      key.flag = 1;
      for (int c = 0; c < 3; ++c) {
        key.position[c] = static_cast<float>(k * 3 + c);
        key.rotation[c] = static_cast<float>(k * 10);
        key.scale[c] = 1;
        key.target[c] = static_cast<float>(c);
      }
      for (float& c : key.colour) c = 255;
    }
    if (track->kind == kTrackModel) {
      track->modelSlot = AllocModelSlot();
      Model3* model = GetModel(track->modelSlot);
      model->motions[0].length = 120;
      // No object is made here, so track->object must already name one.
      Chara_Get(track->object)->modelSlot = track->modelSlot;
    } else if (track->kind == kTrackWorldEffect) {
      track->resourceId = effect;
      track->effectInstance = CreateEffectInstance(kEffectInstanceWorld);
      // All world-effect tracks share the one effect record but own their instances; the index is
      // stored before the bind.
      GetEffectInstance(track->effectInstance)->dataIndex = effect;
      BindEffectInstance(track->effectInstance);
    }
  }
  g_movie.frameCount = kMovieMaxFrames;
  g_movie.loaded = 1;
  g_moviePlayState = kMoviePlaying;
  g_movieLoop = {1, 0, kMovieMaxFrames};
  g_engineMain.engineMode = kEngineModeMovie;
  // Built last, once every track has its kind and keys.
  BuildMovieFrameTables();
}

// Nothing rewinds the movie between iterations, so each step carries on from the state the last
// one left.
void BM_MovieStep(benchmark::State& state) {
  BuildMovie();
  for (auto _ : state) {
    MovieStep();
    benchmark::DoNotOptimize(g_movie.currentFrame);
  }
}
BENCHMARK(BM_MovieStep);

void BM_InterpolateTracks(benchmark::State& state) {
  BuildMovie();
  for (auto _ : state) {
    for (int32_t i = 0; i < kTracks; ++i) {
      // The key and factor are taken as they stand in the track, so no key search is timed here.
      const MovieTrack& track = *g_movie.tracks[static_cast<size_t>(i)];
      MovieInterpolateTrack(i, track.currentKey, track.factor);
    }
    benchmark::DoNotOptimize(g_movie.tracks[0]->interpolated[0]);
  }
}
BENCHMARK(BM_InterpolateTracks);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool met = reporter.Check("BM_MovieStep", nullptr, "BM_InterpolateTracks", 2.0);
  benchmark::Shutdown();
  // A missed goal gives exit code 1, so a calling script can detect it.
  return met ? 0 : 1;
}
