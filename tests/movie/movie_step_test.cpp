// The movie step: key pairs and factors at chosen frames, the interpolated channels and what each
// kind drives, the sound and screen-effect triggers, the loop and the end, and the particles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/player.h"
#include "content/bone2d_model.h"
#include "content/particles.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "movie_test_env.h"
#include "platform/audio/audio_output.h"
#include "platform/win/threads.h"
#include "play/animation_step.h"
#include "sound/media.h"
#include "sound/wave_sound.h"
#include "tests/effect/effect_test_env.h"
#include "tests/effect/qze_builder.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

// A 2010000 movie of the given tracks; each track is (kind, keys as (frame, flag, value, base)).
struct TrackSpec {
  int32_t kind;
  std::vector<std::array<int32_t, 4>> keys;
  std::string file = {};
  std::string folder = {};
};

QzvBytes BuildTracks(int32_t frames, const std::vector<TrackSpec>& tracks, int32_t sounds = 0,
                     const std::string& music = "") {
  QzvBytes b;
  b.Header(2010000, frames, static_cast<int32_t>(tracks.size()));
  for (const TrackSpec& t : tracks) {
    b.Track("t", static_cast<int32_t>(t.keys.size()), t.kind);
    for (const auto& k : t.keys) {
      b.KeyHead(true, k[0], static_cast<uint8_t>(k[1]), k[2]);
      if (t.kind == kTrackCamera) {
        for (int i = 0; i < 6; ++i) b.F32(static_cast<float>(k[3] + i));
      } else if (t.kind <= kTrackModel || t.kind >= kTrackScreenEffect) {
        b.Full17(static_cast<float>(k[3]));
      } else if (t.kind == kTrackColourKeys) {
        b.Floats({0, 0, 0, 0});
      }
    }
  }
  for (const TrackSpec& t : tracks)
    if (t.kind <= kTrackModel || t.kind >= kTrackScreenEffect) b.Text(t.folder).Text(t.file).Text("").I32(0);
  if (music.empty()) b.I32(0);
  else b.I32(1).Text("").Text(music);
  b.I32(sounds);
  for (int i = 1; i < sounds; ++i) b.Text("").Text("s" + std::to_string(i) + ".wav");
  b.I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
  for (int i = 1; i < sounds; ++i) b.I32(10 * i);  // slot i plays at volume 10 i
  return b;
}

class MovieStepTest : public MovieTest {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&g_engineMain.loaderLock);
    MovieTest::SetUp();
    g_engineMain.engineMode = kEngineModeMovie;
    
  }
  void TearDown() override {
    Media::Stop();
    MovieTest::TearDown();
    DestroyAllModels();
    g_engineMain.engineMode = kEngineModeNormal;
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
  // Loads as the player does: playing, looping in movie mode.
  void Play(const QzvBytes& b, int32_t loop = 1) {
    ASSERT_TRUE(Load(b));
    g_moviePlayState = kMoviePlaying;
    g_movieLoop.loop = loop;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) MovieStep();
  }
  // models/box.qzp, and m.QZE in the data folder: a 30-frame effect of one model part showing it.
  void WriteModelPartEffect() {
    Model3* model = GetModel(AllocModelSlot());
    SizeMotions(model, 1);
    model->motions[0].length = 10;
    folder_.MakeFolder("models");
    ASSERT_TRUE(WriteQzpModel(model, (folder_.Windows() + "\\models\\box.qzp").c_str()));
    DestroyAllModels();
    EffectKey key = KeyAt(0);
    key.modelIndex = 0;
    const std::vector<uint8_t> effect = BuildModelPartQze(30, "models", "box.qzp", {key});
    folder_.Write("m.QZE", std::string(effect.begin(), effect.end()));
  }
};

TEST_F(MovieStepTest, KeyPairsAndFactorsFollowTheFrame) {
  // Keys at 30, 60, 60, 120 (two at one frame) and a one-key track.
  Play(BuildTracks(180, {{kTrackKeysOnly, {{30, 1, 0, 0}, {60, 1, 0, 0}, {60, 1, 0, 0}, {120, 1, 0, 0}}},
                         {kTrackKeysOnly, {{5, 1, 0, 0}}}}));
  const MovieTrack& t = *GetMovieTrack(0);
  EXPECT_EQ(t.currentKey, 0);  // a new track: key 0 until the first search
  struct Expect {
    int32_t frame, current, next;
    float factor;
  } expected[] = {{1, 3, 3, 0}, {29, 3, 3, 0}, {30, 0, 1, 0}, {45, 0, 1, 0.5f}, {59, 0, 1, 29 / 30.0f},
                  {60, 2, 3, 0}, {90, 2, 3, 0.5f}, {120, 3, 3, 0}, {179, 3, 3, 0}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.frame);
    Steps(e.frame - g_movie.currentFrame);
    EXPECT_EQ(g_movie.currentFrame, e.frame);
    EXPECT_EQ(t.currentKey, e.current);
    EXPECT_EQ(t.nextKey, e.next);
    EXPECT_FLOAT_EQ(t.factor, e.factor);
    EXPECT_EQ(GetMovieTrack(1)->currentKey, 0);
    EXPECT_EQ(GetMovieTrack(1)->factor, 0);
  }
}

TEST_F(MovieStepTest, ChannelsAreSplinesOfTheirKeys) {
  // Three keys: the base value of key k's block is 100 k, so channel c of key k is 100 k + c.
  Play(BuildTracks(180, {{kTrackKeysOnly, {{0, 1, 0, 0}, {60, 1, 0, 100}, {90, 1, 0, 200}}}}));
  MovieTrack& t = *GetMovieTrack(0);
  for (float& c : t.interpolated) c = -1;
  // Block order in the key: position 0-2, rotation 3-5, extra 6-9, scale 10-12, colour 13-16.
  const int blockOf[kMovieChannels] = {0, 1, 2, -1, -1, -1, 3, 4, 5, -1, -1, -1, -1, 10, 11, 12, 13, 14, 15, 16};
  for (float factor : {0.0f, 0.25f, 0.5f, 1.0f}) {
    for (int32_t key : {0, 1}) {
      SCOPED_TRACE(testing::Message() << key << " " << factor);
      MovieInterpolateTrack(0, key, factor);
      for (int c = 0; c < kMovieChannels; ++c) {
        if (blockOf[c] < 0) {
          // The target channels come from the keys' targets (0 here); the spare channels stay.
          EXPECT_EQ(t.interpolated[c], c < 6 ? 0.0f : -1.0f) << c;
          continue;
        }
        auto v = [&](int k) { return 100.0f * std::clamp(k, 0, 2) + static_cast<float>(blockOf[c]); };
        const float want = SplineInterpolate(v(key == 0 ? 0 : key - 1), v(key), v(key + 1), v(key + 2), factor);
        EXPECT_FLOAT_EQ(t.interpolated[c], want) << c;
      }
    }
  }
}

TEST_F(MovieStepTest, CameraAndModelTracksDriveTheirTargets) {
  const int32_t slot = AllocModelSlot();
  Model3* model = GetModel(slot);
  SizeMotions(model, 2);
  model->motions[0].length = 1000;
  model->motions[1].length = 1000;
  ASSERT_TRUE(WriteQzpModel(model, (folder_.Windows() + "\\box.qzp").c_str()));
  DestroyAllModels();
  // Model keys at 0 (shown, motion 0) and 60 (hidden, motion 1); camera keys at 0 and 60.
  Play(BuildTracks(180, {{kTrackModel, {{0, 1, 0, 0}, {60, 0, 1, 100}}, "box.qzp"},
                         {kTrackCamera, {{0, 1, 0, 0}, {60, 1, 0, 10}}}}));
  const MovieTrack& track = *GetMovieTrack(0);
  Model3* loaded = GetModel(track.modelSlot);
  ASSERT_NE(loaded, nullptr);
  Steps(31);  // frame 30 driven in the 31st step
  const float half = SplineInterpolate(0, 0, 100, 100, 0.5f);
  EXPECT_FLOAT_EQ(half, 50);
  const CHARA_OBJECT* object = Chara_Get(track.object);
  EXPECT_FLOAT_EQ(object->position.x, 50);
  EXPECT_FLOAT_EQ(object->position.z, 52);
  EXPECT_FLOAT_EQ(object->scale.x, 60);
  EXPECT_EQ(loaded->visible, 1);
  EXPECT_EQ(loaded->currentFrame, 30);
  EXPECT_EQ(loaded->currentMotion, 0);
  EXPECT_FLOAT_EQ(g_engineScene.cameraEye.x, 5);
  EXPECT_FLOAT_EQ(g_engineScene.cameraTarget.z, 10);
  Steps(30);  // frame 60: key 1, hidden, motion 1
  EXPECT_EQ(loaded->visible, 0);
  EXPECT_EQ(loaded->currentMotion, 1);
  EXPECT_FLOAT_EQ(object->position.x, 100);
  EXPECT_FLOAT_EQ(g_engineScene.cameraTarget.x, 13);
}

TEST_F(MovieStepTest, AMotionTheModelLacksIsNotSet) {
  const int32_t slot = AllocModelSlot();
  Model3* model = GetModel(slot);
  SizeMotions(model, 1);
  model->motions[0].length = 20;
  ASSERT_TRUE(WriteQzpModel(model, (folder_.Windows() + "\\one.qzp").c_str()));
  DestroyAllModels();
  Play(BuildTracks(100, {{kTrackModel, {{0, 1, 7, 0}}, "one.qzp"}}));
  const MovieTrack& track = *GetMovieTrack(0);
  EXPECT_EQ(MovieTrackFrame(track, 19), 19);
  EXPECT_EQ(MovieTrackFrame(track, 20), 0);  // wraps at motion 0's length
  Steps(25);
  EXPECT_EQ(GetModel(track.modelSlot)->currentMotion, 0);
  EXPECT_EQ(GetModel(track.modelSlot)->currentFrame, 4);
}

TEST_F(MovieStepTest, SoundKeysFireOnceAtTheirFrame) {
  AudioUsePullBackend(true);
  ASSERT_TRUE(SoundInit());
  for (int i = 1; i < 5; ++i) folder_.Write("s" + std::to_string(i) + ".wav", SilentWave(100000));
  // Slot 1 at frame 0; slot 2 (flag 0) at 10; slots 3 then 4 both at 20; slot 1 at 500 (past the end).
  Play(BuildTracks(100, {{kTrackSound, {{0, 1, 1, 0}, {10, 0, 2, 0}, {20, 1, 3, 0}, {20, 1, 4, 0}, {500, 1, 1, 0}}}},
                   5));
  auto playing = [] {
    int n = 0;
    for (IDirectSoundBuffer* buffer : g_soundDevices.slots) {
      DWORD status = 0;
      if (buffer && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) ++n;
    }
    return n;
  };
  Steps(1);
  EXPECT_EQ(playing(), 1);
  EXPECT_EQ(g_soundDevices.volume, (10 - 100) * 40);  // slot 1's volume
  Steps(19);
  EXPECT_EQ(playing(), 1);  // the key with flag 0 played nothing
  Steps(1);
  EXPECT_EQ(playing(), 2);  // only the later of the two keys at frame 20
  EXPECT_EQ(g_soundDevices.volume, (40 - 100) * 40);
  Steps(79);  // frames 21..99, never the key past the end
  EXPECT_EQ(playing(), 2);
  Steps(1);  // the loop: frame 0's key fires again
  EXPECT_EQ(playing(), 3);
  StopAllSounds();
  MovieUnload();
  ClearWaveSoundList();
  SoundShutdown();
}

TEST_F(MovieStepTest, ScreenEffectsStartAtTheirKeysAndOnlyTheNewestIsDriven) {
  const int32_t effect = MakeEffect(500, {0}, {KeyAt(0)});
  ASSERT_TRUE(WriteQzeFile(GetEffectData(effect), folder_.Windows().c_str(), "s.QZE"));
  ClearEffectDataStore();
  Play(BuildTracks(100, {{kTrackScreenEffect, {{5, 1, 0, 0}, {10, 1, 0, 100}, {10, 1, 0, 200}, {20, 0, 0, 300}}, "s.QZE", "fx"}}));
  MovieTrack& track = *GetMovieTrack(0);
  Steps(5);
  EXPECT_EQ(GetEffectInstanceCount(), 0);
  Steps(1);  // frame 5
  ASSERT_EQ(GetEffectInstanceCount(), 1);
  EXPECT_EQ(track.effectInstance, 0);
  const EffectInstance* first = GetEffectInstance(0);
  EXPECT_EQ(first->dataIndex, track.resourceId);
  EXPECT_EQ(first->partStates.size(), 1u);
  EXPECT_FLOAT_EQ(first->position[0], 0);  // channel 0 in the step that made it, not 640
  Steps(4);
  const float older = GetEffectInstance(0)->position[0];  // driven up to frame 9
  EXPECT_GT(older, 0);
  Steps(1);  // frame 10: two keys, only the later fires
  ASSERT_EQ(GetEffectInstanceCount(), 2);
  EXPECT_EQ(track.effectInstance, 1);
  EXPECT_FLOAT_EQ(GetEffectInstance(1)->position[0], 200);
  Steps(10);  // frame 20: flag 0 starts nothing; the newest follows the keys
  EXPECT_EQ(GetEffectInstanceCount(), 2);
  EXPECT_FLOAT_EQ(GetEffectInstance(1)->position[0], 300);
  EXPECT_FLOAT_EQ(GetEffectInstance(0)->position[0], older);  // the older plays on undriven
  MovieUnload();
  EXPECT_EQ(GetEffectInstanceCount(), 2);  // both play out after the unload
}

TEST_F(MovieStepTest, ALoopingMovieAddsNoObjectsOrInstancesAtItsLoops) {
  WriteModelPartEffect();
  // 60 frames: a model track, then two screen effects keyed at frame 0 (the model-part effect and
  // a file that is missing) and a world effect whose file is missing.
  Play(BuildTracks(60, {{kTrackModel, {{0, 1, 0, 0}}, "box.qzp", "models"},
                        {kTrackScreenEffect, {{0, 1, 0, 0}}, "m.QZE"},
                        {kTrackScreenEffect, {{0, 1, 0, 0}}, "none.QZE"},
                        {kTrackWorldEffect, {{0, 1, 0, 0}}, "gone.QZE"}}));
  const MovieTrack& model = *GetMovieTrack(0);
  const MovieTrack& shown = *GetMovieTrack(1);
  const MovieTrack& missing = *GetMovieTrack(2);
  const MovieTrack& world = *GetMovieTrack(3);
  ASSERT_GE(model.modelSlot, 0);
  ASSERT_GE(shown.resourceId, 0);
  ASSERT_EQ(GetEffectData(shown.resourceId)->models.size(), 1u);
  EXPECT_GE(GetEffectData(shown.resourceId)->models[0].resourceId, 0);
  EXPECT_EQ(missing.resourceId, -1);
  EXPECT_EQ(world.resourceId, -1);
  EXPECT_EQ(world.effectInstance, -1);  // an effect that did not load gets no instance
  const int32_t used = Chara_CountUsed();

  AdvanceAnimations();  // frame 0: both screen keys fire; only the loaded effect starts
  EXPECT_EQ(GetEffectInstanceCount(), 1);
  EXPECT_EQ(missing.effectInstance, -1);
  const EffectInstance* started = GetEffectInstance(shown.effectInstance);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->kind, kEffectInstanceScreen);
  EXPECT_EQ(started->dataIndex, shown.resourceId);
  ASSERT_EQ(started->partStates.size(), 1u);  // sized to the effect's parts
  EXPECT_EQ(started->partStates[0].ownsObject, 0);
  EXPECT_EQ(started->partStates[0].resourceId, 0);
  EXPECT_EQ(started->frame, 1);  // created at frame 0, then advanced once
  EXPECT_EQ(Chara_CountUsed(), used);  // the trigger made no scene object

  for (int i = 1; i < 60; ++i) AdvanceAnimations();
  ASSERT_EQ(g_movie.currentFrame, 0);
  const int32_t objects = Chara_Count(), usedAfterLoop = Chara_CountUsed(), instances = GetEffectInstanceCount();
  EXPECT_EQ(instances, 0);  // the 30-frame effect has ended
  for (int loop = 1; loop < 50; ++loop)
    for (int i = 0; i < 60; ++i) AdvanceAnimations();
  EXPECT_EQ(g_movie.currentFrame, 0);
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);
  EXPECT_EQ(Chara_Count(), objects);
  EXPECT_EQ(Chara_CountUsed(), usedAfterLoop);
  EXPECT_EQ(GetEffectInstanceCount(), instances);
}

TEST_F(MovieStepTest, TheWorldEffectsFrameIsTheTablesAtEveryStep) {
  // A 25-frame effect that does not loop: the table counts 0..24 and holds at 24.
  const int32_t effect = MakeEffect(25, {0}, {KeyAt(0)});
  ASSERT_TRUE(WriteQzeFile(GetEffectData(effect), folder_.Windows().c_str(), "w.QZE"));
  ClearEffectDataStore();
  Play(BuildTracks(100, {{kTrackWorldEffect, {{10, 1, 0, 0}}, "w.QZE"}}));
  const MovieTrack& track = *GetMovieTrack(0);
  ASSERT_EQ(MovieTrackFrame(track, 30), 24);
  for (int frame : {0, 11, 24, 30, 60}) {
    SCOPED_TRACE(frame);
    g_movie.currentFrame = frame;
    GetEffectInstance(track.effectInstance)->frame = 99;  // whatever ran before
    MovieKeySearch();
    MovieStep();
    EXPECT_EQ(GetEffectInstance(track.effectInstance)->frame, MovieTrackFrame(track, frame));
  }
}

TEST_F(MovieStepTest, TwoDBoneModelTracksSetPositionAngleScaleAndTheTablesFrame) {
  // A model of two motions of 30 and 20 frames; the other entries of its table keep 60.
  Bone2DModel* made = Bone2D_NewInSlot(kBone2DSlots - 1);
  ASSERT_NE(made, nullptr);
  made->motionCount = 2;
  made->motions[0].length = 30;
  made->motions[1].used = 1;
  made->motions[1].length = 20;
  ASSERT_EQ(Bone2D_Save(kBone2DSlots - 1, (folder_.Windows() + "\\b.QZB").c_str()), 1);
  Bone2D_Free(kBone2DSlots - 1);
  // Keys: motion 1 from frame 0, motion 5 (past the model's count) from 40, 200 (past the
  // table) from 200; their values from 100 up: position, rotation, extra, scale, colour.
  Play(BuildTracks(300, {{kTrackBone2D, {{0, 1, 1, 100}, {40, 1, 5, 100}, {200, 1, 200, 100}}, "b.QZB"}}));
  const MovieTrack& track = *GetMovieTrack(0);
  EXPECT_EQ(MovieTrackFrame(track, 19), 19);
  EXPECT_EQ(MovieTrackFrame(track, 20), 0);   // motion 1 wraps at 20
  EXPECT_EQ(MovieTrackFrame(track, 40), 0);   // motion 5 from here, counting on
  EXPECT_EQ(MovieTrackFrame(track, 59), 19);
  EXPECT_EQ(MovieTrackFrame(track, 60), 20);  // not wrapped at motion 0's 30
  EXPECT_EQ(MovieTrackFrame(track, 99), 59);
  EXPECT_EQ(MovieTrackFrame(track, 100), 0);  // its own 60
  EXPECT_EQ(MovieTrackFrame(track, 200), 40);
  EXPECT_EQ(MovieTrackFrame(track, 201), 0);  // past the table: motion 0's 30
  Steps(46);  // frame 45 driven
  const Bone2DModel* model = Bone2D_Get(0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->frame, MovieTrackFrame(track, 45));
  EXPECT_FLOAT_EQ(model->x, 100);
  EXPECT_FLOAT_EQ(model->y, 101);
  EXPECT_FLOAT_EQ(model->rootAngle, 105);  // rotation z
  EXPECT_FLOAT_EQ(model->scaleX, 110);
  EXPECT_FLOAT_EQ(model->scaleY, 111);
  Bone2D_FreeAll();
}

TEST_F(MovieStepTest, TheLoopRestartsFrameZeroAndTheMusic) {
  Play(BuildTracks(180, {{kTrackKeysOnly, {{0, 1, 0, 0}}}}, 0, "song.mid"));
  Steps(179);
  EXPECT_EQ(g_movie.currentFrame, 179);
  ClearLogLines();
  g_engineScene.timing.resetRequest = 0;
  Steps(1);
  EXPECT_EQ(g_movie.currentFrame, 0);
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);
  EXPECT_EQ(g_engineScene.timing.resetRequest, 1);
  const auto lines = LogLines();
  EXPECT_TRUE(Logged(lines, "Media.Stop()"));
  EXPECT_TRUE(Logged(lines, ("Media.Play() " + folder_.Windows() + "\\\\song.mid").c_str()));
  // Recording: the AVI frame step moves the movie on, and at the end it does not loop.
  g_engineMain.engineMode = kEngineModeAviRecording;
  g_engineMain.aviFrameStep = 2;
  Steps(89);
  EXPECT_EQ(g_movie.currentFrame, 178);
  Steps(1);
  EXPECT_EQ(g_moviePlayState, kMovieEnded);
  EXPECT_FALSE(MovieIsLoaded());
  g_engineMain.aviFrameStep = 1;
}

TEST_F(MovieStepTest, EveryLoopStopsTheMediaAlsoWithoutMusic) {
  AudioUsePullBackend(true);
  const std::vector<uint8_t> midi = SmallMidiFile();
  folder_.Write("menu.mid", std::string(midi.begin(), midi.end()));
  const std::string song = folder_.Windows() + "\\menu.mid";
  Play(BuildTracks(60, {{kTrackKeysOnly, {{0, 1, 0, 0}}}}));  // no background music
  for (int loop = 0; loop < 2; ++loop) {
    SCOPED_TRACE(loop);
    ASSERT_TRUE(Media::Play(song.c_str(), 1));  // as the menu starts it
    Steps(59);
    EXPECT_EQ(g_media.playing, 1);
    ClearLogLines();
    Steps(1);
    EXPECT_EQ(g_movie.currentFrame, 0);
    EXPECT_EQ(g_moviePlayState, kMoviePlaying);
    EXPECT_EQ(g_media.playing, 0);
    EXPECT_EQ(g_media.window, nullptr);
    EXPECT_FALSE(Logged(LogLines(), "Media.Play()"));  // no music to start again
  }
  // A movie that ends rather than loops leaves the media playing.
  Play(BuildTracks(60, {{kTrackKeysOnly, {{0, 1, 0, 0}}}}), 0);
  ASSERT_TRUE(Media::Play(song.c_str(), 1));
  Steps(60);
  EXPECT_EQ(g_moviePlayState, kMovieEnded);
  EXPECT_EQ(g_media.playing, 1);
}

TEST_F(MovieStepTest, AMovieThatDoesNotLoopEndsAndTheNextStepUnloadsIt) {
  Play(BuildTracks(30, {{kTrackKeysOnly, {{0, 1, 0, 0}}}}), 0);
  Steps(29);
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);
  Steps(1);
  EXPECT_EQ(g_moviePlayState, kMovieEnded);
  EXPECT_FALSE(MovieIsLoaded());
  EXPECT_EQ(MovieTrackCount(), 0);
  Steps(3);  // nothing left to play
  PlayerStep();
  EXPECT_EQ(g_moviePlayState, kMovieNone);
}

TEST_F(MovieStepTest, ParticlesMoveTwicePerUpdateStepWhileAMovieIsLoaded) {
  const int32_t effect = MakeEffect(60, {0}, {KeyAt(0)});
  const int32_t instance = StartEffect(effect);
  ASSERT_TRUE(SpawnParticle(instance, effect, 0));
  Play(BuildTracks(100, {{kTrackKeysOnly, {{0, 1, 0, 0}}}}));
  const EffectParticleList& list = GetEffectParticleList();
  const int32_t life = list.particles[0].life;
  AdvanceAnimations();
  EXPECT_EQ(list.particles[0].life, life - 2);
  MovieUnload();
  AdvanceAnimations();
  EXPECT_EQ(list.particles[0].life, life - 3);
}

}  // namespace
