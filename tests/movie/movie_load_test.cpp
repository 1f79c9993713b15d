// Loading a movie: the header checks and their boxes, the binding of every resource a track names,
// the sounds' folders, the frame tables, and one movie after another giving everything back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/bone2d_model.h"
#include "content/map3.h"
#include "core/file_helper.h"
#include "core/engine_records.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "movie_test_env.h"
#include "platform/audio/audio_output.h"
#include "platform/win/dialogs.h"
#include "platform/win/threads.h"
#include "sound/wave_sound.h"
#include "tests/effect/effect_test_env.h"
#include "tests/map/map3_builder.h"

namespace {

class MovieLoadTest : public MovieTest {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&g_engineMain.loaderLock);
    MovieTest::SetUp();
    AudioUsePullBackend(true);
    ASSERT_TRUE(SoundInit());
    // A model with two motions of 40 and 25 frames.
    const int32_t slot = AllocModelSlot();
    Model3* model = GetModel(slot);
    SizeMotions(model, 2);
    model->motions[0].length = 40;
    model->motions[1].length = 25;
    ASSERT_TRUE(WriteQzpModel(model, (folder_.Windows() + "\\box.qzp").c_str()));
    DestroyAllModels();
    // A 90-frame effect in the data folder, a 30-frame one of the same name in fx/, and one in
    // fx/ alone.
    WriteEffect(90, "", "spark.QZE");
    WriteEffect(30, "fx", "spark.QZE");
    WriteEffect(40, "fx", "deep.QZE");
    folder_.Write("hit.wav", SilentWave(100));
    folder_.Write("se/bell.wav", SilentWave(100));
  }
  void WriteEffect(int32_t length, const std::string& folder, const char* file) {
    const int32_t effect = MakeEffect(length, {0}, {KeyAt(0)});
    folder_.MakeFolder(folder);
    const std::string windows = folder.empty() ? folder_.Windows() : folder_.Windows() + "\\" + folder;
    ASSERT_TRUE(WriteQzeFile(GetEffectData(effect), windows.c_str(), file));
    ClearEffectDataStore();
  }
  void TearDown() override {
    MovieTest::TearDown();
    ClearWaveSoundList();
    SoundShutdown();
    DestroyAllModels();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
};

// A 2010000 movie: a model track (motion keys 0 and 1), a world effect and a screen effect in fx/,
// a camera, and two sounds (one in the movie's folder, one in se/ under the data folder).
QzvBytes EveryBoundKind(uint8_t shaderMode = 1) {
  QzvBytes b;
  b.Header(2010000, 120, 4);
  b.Track("model", 2, 4).KeyHead(true, 10, 1, 0).Full17(0).KeyHead(true, 50, 1, 1).Full17(0);
  b.Track("world", 1, 11).KeyHead(true, 0, 1, 0).Full17(0);
  b.Track("screen", 1, 10).KeyHead(true, 30, 1, 0).Full17(0);
  b.Track("camera", 1, 5).KeyHead(true, 0, 1, 0).Floats({0, 0, -10, 0, 0, 0});
  b.Text("").Text("box.qzp").Text("").I32(1);
  b.Text("fx").Text("spark.QZE").Text("").I32(0);
  b.Text("fx").Text("spark.QZE").Text("").I32(0);
  b.I32(0);
  b.I32(3).Text("").Text("hit.wav").Text("se").Text("bell.wav");
  b.I32(0).I32(0).Text("");
  b.U8(shaderMode).U8(0).I32(100).I32(100).I32(100);
  return b;
}

TEST_F(MovieLoadTest, EveryTrackBindsWhatItNames) {
  ASSERT_TRUE(Load(EveryBoundKind()));
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_TRUE(MovieIsLoaded());
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);
  EXPECT_EQ(g_movieLoop.loopEnd, 120);
  EXPECT_EQ(g_movieLoop.loop, 0);
  EXPECT_STREQ(g_movie.movieFile, "Movie.QZV");
  EXPECT_EQ(std::string(g_movie.movieFolder), folder_.Windows());

  const MovieTrack& model = *GetMovieTrack(0);
  ASSERT_GE(model.modelSlot, 0);
  const Model3* loaded = GetModel(model.modelSlot);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->animated, 1);
  EXPECT_EQ(loaded->shadowType, 1);
  EXPECT_EQ(Chara_Get(model.object)->modelSlot, model.modelSlot);
  EXPECT_EQ(Chara_Get(model.object)->movieMember, 1);
  // The table counts from frame 0 through key 0's motion (40 frames) and on through key 1's
  // (25 frames) without restarting at the key change.
  ASSERT_EQ(model.frameTable.size(), 120u);
  EXPECT_EQ(MovieTrackFrame(model, 0), 0);
  EXPECT_EQ(MovieTrackFrame(model, 39), 39);
  EXPECT_EQ(MovieTrackFrame(model, 40), 0);
  EXPECT_EQ(MovieTrackFrame(model, 49), 9);
  EXPECT_EQ(MovieTrackFrame(model, 50), 10);
  EXPECT_EQ(MovieTrackFrame(model, 64), 24);
  EXPECT_EQ(MovieTrackFrame(model, 65), 0);
  EXPECT_EQ(MovieTrackFrame(model, 119), 4);  // wraps every 25 frames after 65

  const MovieTrack& world = *GetMovieTrack(1);
  ASSERT_GE(world.resourceId, 0);
  EXPECT_EQ(GetEffectData(world.resourceId)->length, 90);  // the data folder's file, not fx's
  const EffectInstance* instance = GetEffectInstance(world.effectInstance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->kind, kEffectInstanceWorld);
  EXPECT_EQ(instance->dataIndex, world.resourceId);
  EXPECT_EQ(instance->partStates.size(), 1u);
  EXPECT_EQ(MovieTrackFrame(world, 89), 89);
  EXPECT_EQ(MovieTrackFrame(world, 90), 89);  // a loaded effect does not loop: it holds its last frame
  EXPECT_EQ(MovieTrackFrame(world, 119), 89);

  const MovieTrack& screen = *GetMovieTrack(2);
  ASSERT_GE(screen.resourceId, 0);
  EXPECT_EQ(GetEffectData(screen.resourceId)->length, 90);
  EXPECT_EQ(screen.effectInstance, -1);  // until its first trigger
  EXPECT_TRUE(screen.frameTable.empty());
  EXPECT_EQ(GetMovieTrack(3)->resourceId, -1);  // a camera loads nothing

  ASSERT_GE(g_movie.soundIndex.size(), 3u);
  EXPECT_EQ(g_movie.soundIndex[0], 0);
  EXPECT_GE(g_movie.soundIndex[1], 0);  // hit.wav from the movie's folder
  EXPECT_GE(g_movie.soundIndex[2], 0);  // se\bell.wav under the data folder
}

TEST_F(MovieLoadTest, OneMovieAfterAnotherGivesEverythingBack) {
  g_capacity.shaderMode = 0;
  ASSERT_TRUE(Load(EveryBoundKind(1)));
  EXPECT_EQ(g_capacity.shaderMode, 1);
  const int32_t modelSlot = GetMovieTrack(0)->modelSlot;
  const std::vector<int32_t> sounds = g_movie.soundIndex;
  EXPECT_EQ(Chara_CountUsed(), 4);
  EXPECT_EQ(GetEffectInstanceCount(), 1);

  g_capacity.shaderMode = 0;  // the menu clears it before a load
  QzvBytes empty;
  empty.Header(2010000, 60, 0).I32(0).I32(0).I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
  ASSERT_TRUE(Load(empty, "Empty.QZV"));
  EXPECT_EQ(MovieTrackCount(), 0);
  EXPECT_EQ(Chara_CountUsed(), 0);
  const Model3* released = GetModel(modelSlot);
  EXPECT_TRUE(!released || released->release.Load());
  // The world track's instance and the effect data stay; the instance plays on undriven.
  ASSERT_EQ(GetEffectInstanceCount(), 1);
  const EffectInstance* left = GetEffectInstance(0);
  ASSERT_NE(GetEffectData(left->dataIndex), nullptr);
  EXPECT_EQ(GetEffectData(left->dataIndex)->inUse, 1);
  const int32_t frame = left->frame;
  AdvanceEffectInstances(1.0f);
  EXPECT_EQ(GetEffectInstance(0)->frame, frame + 1);
  for (size_t i = 1; i < sounds.size(); ++i) EXPECT_EQ(g_waveSoundList[static_cast<size_t>(sounds[i])], nullptr);
  EXPECT_EQ(g_movie.mapSlot, -1);
  EXPECT_EQ(g_movie.frameCount, 60);

  // The shader flag the movie set goes back at the unload.
  ASSERT_TRUE(Load(EveryBoundKind(1)));
  EXPECT_EQ(g_capacity.shaderMode, 1);
  MovieUnload();
  EXPECT_EQ(g_capacity.shaderMode, 0);
}

// Where the file dialogs start after the load: a cancelled dialog reports it.
std::string DialogStart() {
  ScriptedFileDialog dialogs;
  SetFileDialogBackend(&dialogs);
  dialogs.QueueCancel();
  FileHelper::OpenFileDialog(nullptr, "QZE", "", "");
  SetFileDialogBackend(nullptr);
  return dialogs.fileRequests.empty() ? "" : dialogs.fileRequests[0].folder;
}

TEST_F(MovieLoadTest, EffectTracksReadTheirFileFromTheDataFolder) {
  // Effect tracks of both kinds with the folder fx: spark.QZE is in the data folder and in fx/,
  // deep.QZE in fx/ alone. The last track's folder decides where the dialogs start.
  struct Case {
    int32_t kind;
    const char* file;
    const char* folder;
    int32_t length;  // -1: nothing loaded
    std::string dialog;
  } cases[] = {
      {10, "spark.QZE", "fx", 90, folder_.Host("fx")},
      {11, "spark.QZE", "fx", 90, folder_.Host("fx")},
      {10, "deep.QZE", "fx", -1, folder_.Host("fx")},
      {11, "deep.QZE", "fx", -1, folder_.Host("fx")},
      {10, "spark.QZE", "", 90, folder_.Host()},
      {11, "spark.QZE", "", 90, folder_.Host()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.file + " in '" + c.folder + "'");
    FileHelper::SetDialogFolder((folder_.Windows() + "\\se").c_str());  // where a dialog ended before
    QzvBytes b;
    b.Header(2010000, 60, 1);
    b.Track("fx", 1, c.kind).KeyHead(true, 0, 1, 0).Full17(0);
    b.Text(c.folder).Text(c.file).Text("").I32(0);
    b.I32(0).I32(0).I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
    ASSERT_TRUE(Load(b));
    const MovieTrack& track = *GetMovieTrack(0);
    const EffectData* data = GetEffectData(track.resourceId);
    if (c.length < 0) {
      EXPECT_EQ(track.resourceId, -1);
      EXPECT_EQ(track.effectInstance, -1);  // no instance of an effect that did not load
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->length, c.length);
    }
    EXPECT_EQ(DialogStart(), c.dialog);
    MovieUnload();
  }
  FileHelper::SetDialogFolder("");
}

TEST_F(MovieLoadTest, SoundsComeFromTheirFolderUnderTheDataFolderOrFromTheMoviesFolder) {
  // The movie in films/: a sound without a folder is looked for beside it, one with the folder se
  // under the data folder. Each file lies only where it should be found.
  folder_.Write("films/near.wav", SilentWave(100));
  folder_.Write("se/far.wav", SilentWave(100));
  folder_.Write("far.wav", SilentWave(100));  // neither rule looks here
  QzvBytes b;
  b.Header(2010000, 60, 0).I32(0);
  b.I32(5).Text("").Text("near.wav").Text("se").Text("far.wav").Text("").Text("far.wav").Text("se").Text("near.wav");
  b.I32(0).I32(0).Text("").U8(0).U8(0).I32(100).I32(100).I32(100).I32(100).I32(100);
  folder_.Write("films/Movie.QZV", std::string(b.bytes.begin(), b.bytes.end()));
  SetCurrentHostFolder(folder_.Host("films"));
  ASSERT_TRUE(MovieLoad("Movie.QZV"));
  ASSERT_EQ(g_movie.soundIndex.size(), 5u);
  EXPECT_GE(g_movie.soundIndex[1], 0);   // films/near.wav
  EXPECT_GE(g_movie.soundIndex[2], 0);   // se/far.wav
  EXPECT_EQ(g_movie.soundIndex[3], -1);  // not films/far.wav
  EXPECT_EQ(g_movie.soundIndex[4], -1);  // not se/near.wav
}

TEST_F(MovieLoadTest, TheMapLoadsBesideTheMovieAndItsObjectsBelongToTheMovie) {
  // The movie in films/ names the map town.Map3 (its map folder, maps, is not used): the one
  // beside the movie has a main model and two objects, the decoys elsewhere have none.
  Map3Spec town;
  town.modelFiles = {{1, "box.qzp"}};
  town.placements = {Placed("", "box.qzp")};
  town.objects = {ObjectSpec{}, ObjectSpec{}};
  const std::vector<uint8_t> map = BuildMap3(2021000, town);
  folder_.Write("films/town.Map3", std::string(map.begin(), map.end()));
  std::filesystem::copy_file(folder_.Host("box.qzp"), folder_.Host("films/box.qzp"));
  const std::vector<uint8_t> empty = BuildMap3(2021000, Map3Spec{});
  for (const char* decoy : {"town.Map3", "maps/town.Map3", "films/maps/town.Map3"})
    folder_.Write(decoy, std::string(empty.begin(), empty.end()));
  const int32_t bystander = Chara_Create();  // an object of no movie
  QzvBytes b;
  b.Header(2010000, 60, 0).I32(0).I32(0).I32(0).I32(0).Text("");
  b.U8(0).U8(1).Text("maps").Text("town.Map3").I32(100);
  folder_.Write("films/Movie.QZV", std::string(b.bytes.begin(), b.bytes.end()));
  SetCurrentHostFolder(folder_.Host("films"));
  // The map's model loads, on the loader thread, move the working folder elsewhere; the movie
  // goes back to its own.
  static std::atomic<int> moves{0};
  moves = 0;
  struct LoaderThread {
    LoaderThread() { StartLoader(); }
    ~LoaderThread() {
      SetLoaderRequestHook(nullptr);
      ShutdownLoader();
    }
  } loader;
  SetLoaderRequestHook([] {
    SetCurrentHostFolder("/");
    ++moves;
  });
  ASSERT_TRUE(MovieLoad("Movie.QZV"));
  EXPECT_GT(moves.load(), 0);
  const Map3* loadedMap = GetMap3(g_movie.mapSlot);
  ASSERT_NE(loadedMap, nullptr);
  ASSERT_GE(loadedMap->mainObjectIndex, 0);
  ASSERT_EQ(loadedMap->objectPlacements.size(), 2u);
  EXPECT_EQ(Chara_Get(loadedMap->mainObjectIndex)->movieMember, 1);
  for (const Map3ObjectPlacement& placement : loadedMap->objectPlacements)
    EXPECT_EQ(Chara_Get(placement.charaIndex)->movieMember, 1);
  EXPECT_EQ(Chara_Get(bystander)->movieMember, 0);
  EXPECT_EQ(CurrentHostFolder(), folder_.Host("films"));  // no track changed it afterwards
}

TEST_F(MovieLoadTest, HeaderChecksAndTheirBoxes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loaded;
    const char* box;  // null: none
  } cases[] = {
      {"2005000 plays empty", "QZV" + std::string("\x08\x98\x1e\x00", 4), true, nullptr},
      {"too old", "QZV" + std::string("\x38\x90\x1e\x00", 4), true, "古いので"},     // 2003000
      {"too new", "QZV" + std::string("\xd1\xab\x1e\x00", 4), true, "新しいので"},  // 2010065
      {"wrong magic", "QZA" + std::string("\x90\xab\x1e\x00", 4), false, "QZV形式ではありません"},
      {"shorter than the header", "QZ", false, "QZV形式ではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageBoxes boxes;
    folder_.Write("m.QZV", c.bytes);
    SetCurrentHostFolder(folder_.Host());
    EXPECT_EQ(MovieLoad("m.QZV"), c.loaded);
    EXPECT_EQ(MovieIsLoaded(), c.loaded);
    EXPECT_EQ(MovieTrackCount(), 0);
    EXPECT_EQ(g_movie.frameCount, 180);
    const auto shown = boxes.Shown();
    if (c.box) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].text.find(c.box), std::string::npos) << shown[0].text;
      EXPECT_NE(shown[0].text.find("m.QZV"), std::string::npos);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
  {
    ScriptedMessageBoxes boxes;
    folder_.Write("m.QZV", "QZV" + std::string("\x38\x90\x1e\x00", 4));
    MovieLoad("m.QZV");
    EXPECT_NE(boxes.Shown()[0].text.find("Ver 2003.000"), std::string::npos);
  }
  // A missing file is only logged, and the state becomes "ended".
  ScriptedMessageBoxes boxes;
  g_moviePlayState = kMovieNone;
  EXPECT_FALSE(MovieLoad("none.QZV"));
  EXPECT_EQ(g_moviePlayState, kMovieEnded);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_TRUE(Logged(LogLines(), "none.QZV を開くことができませんでした。"));
  // An empty name: a box, nothing else.
  EXPECT_FALSE(MovieLoad(""));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "ファイル名が指定されていません。");
}

TEST_F(MovieLoadTest, ResourcesThatCannotBeBoundLeaveTheirTracksEmpty) {
  // A model track with a missing file, one with no file, a world effect with a missing effect.
  QzvBytes b;
  b.Header(2010000, 100, 3);
  b.Track("m", 1, 4).KeyHead(true, 0, 1, 0).Full17(0);
  b.Track("n", 1, 4).KeyHead(true, 0, 1, 0).Full17(0);
  b.Track("w", 1, 11).KeyHead(true, 0, 1, 0).Full17(0);
  b.Text("").Text("missing.qzp").Text("").I32(0);
  b.Text("").Text("").Text("").I32(0);
  b.Text("fx").Text("missing.QZE").Text("").I32(0);
  b.I32(0).I32(2).Text("").Text("missing.wav").I32(0).I32(0).Text("").U8(0).U8(0).I32(100).I32(100);
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(GetMovieTrack(0)->modelSlot, -1);
  EXPECT_EQ(GetMovieTrack(1)->modelSlot, -1);
  EXPECT_EQ(GetMovieTrack(1)->resourceId, -1);
  EXPECT_EQ(GetMovieTrack(1)->effectInstance, -1);
  EXPECT_EQ(GetMovieTrack(2)->resourceId, -1);
  // No instance for the effect that did not load: one would be skipped by every operation, never
  // end and outlive the movie.
  EXPECT_EQ(GetMovieTrack(2)->effectInstance, -1);
  EXPECT_EQ(GetEffectInstanceCount(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(GetMovieTrack(i)->frameTable.empty());
  EXPECT_EQ(g_movie.soundIndex[1], -1);
  // The movie still plays.
  for (int i = 0; i < 5; ++i) MovieStep();
  EXPECT_EQ(g_movie.currentFrame, 5);
  // Loading it again and again leaves nothing behind.
  const int32_t objects = Chara_Count();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Load(b));
  EXPECT_EQ(GetEffectInstanceCount(), 0);
  EXPECT_EQ(Chara_Count(), objects);
  EXPECT_EQ(Chara_CountUsed(), 3);
}

TEST_F(MovieLoadTest, TracksPastTheirTablesBindNothing) {
  // 33 tracks: the last is a 2D bone model track at 32, past the 32 slots.
  QzvBytes b;
  b.Header(2010000, 100, 33);
  for (int t = 0; t < 33; ++t) b.Track("t", 1, t == 32 ? 2 : 3).KeyHead(true, 0, 1, 0).Full17(0);
  for (int t = 0; t < 33; ++t) b.Text("").Text(t == 32 ? "bone.QZB" : "").Text("").I32(0);
  b.I32(0).I32(0).I32(0).I32(0).Text("").U8(0).U8(0).I32(100);
  folder_.Write("bone.QZB", "QZB");
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(MovieTrackCount(), 33);
  EXPECT_TRUE(Logged(LogLines(), "2Dボーンモデルトラック 32"));
  EXPECT_TRUE(boxes_.Shown().empty());
  MovieStep();
  EXPECT_EQ(g_movie.currentFrame, 1);
}

TEST_F(MovieLoadTest, DeletedInstancesAreFollowedByTheirTracks) {
  ASSERT_TRUE(Load(EveryBoundKind()));
  const int32_t before = StartEffect(-1);  // an instance of someone else, after the movie's
  EXPECT_EQ(before, 1);
  const int32_t other = CreateEffectInstance(kEffectInstanceScreen);
  GetMovieTrack(2)->effectInstance = other;  // as a trigger would have left it
  DeleteEffectInstance(0);                   // the world track's instance
  EXPECT_EQ(GetMovieTrack(1)->effectInstance, -1);
  EXPECT_EQ(GetMovieTrack(2)->effectInstance, other - 1);
  MovieUnload();
  EXPECT_EQ(GetEffectInstanceCount(), 2);  // the unload deletes no instance
}

TEST_F(MovieLoadTest, CopyMovieTrackReloadsTheTargetsModel) {
  ASSERT_TRUE(Load(EveryBoundKind()));
  const int32_t objects = Chara_Count();
  SetCurrentHostFolder(folder_.Host("se"));  // box.qzp is not here
  CopyMovieTrack(0, 3);
  const MovieTrack& copy = *GetMovieTrack(3);
  EXPECT_EQ(copy.kind, kTrackModel);
  EXPECT_STREQ(copy.name, "model");
  EXPECT_EQ(copy.keys[1].frame, 50);
  EXPECT_GE(copy.modelSlot, 0);  // looked for in the track's folder
  EXPECT_EQ(CurrentHostFolder(), folder_.Host());
  EXPECT_NE(copy.modelSlot, GetMovieTrack(0)->modelSlot);
  EXPECT_EQ(Chara_Count(), objects);  // the target's old object was given back and taken again
  EXPECT_EQ(Chara_Get(copy.object)->modelSlot, copy.modelSlot);
  EXPECT_EQ(Chara_Get(copy.object)->movieMember, 1);  // a playing movie shows it
  EXPECT_EQ(copy.frameTable.size(), 120u);
  EXPECT_EQ(Chara_CountUsed(), 4);
}

TEST_F(MovieLoadTest, CopyMovieTrackGivesBackTheTargetsObjectAndModelAndLeavesItsEffectPlaying) {
  ASSERT_TRUE(Load(EveryBoundKind()));
  const int32_t objects = Chara_Count();
  const int32_t oldSlot = GetMovieTrack(0)->modelSlot;
  ASSERT_GE(oldSlot, 0);
  // The camera over the model track: its object and model slot are given back.
  CopyMovieTrack(3, 0);
  const MovieTrack& camera = *GetMovieTrack(0);
  EXPECT_EQ(camera.kind, kTrackCamera);
  EXPECT_EQ(camera.modelSlot, -1);
  const Model3* released = GetModel(oldSlot);
  EXPECT_TRUE(!released || released->release.Load());
  EXPECT_EQ(Chara_Count(), objects);
  EXPECT_EQ(Chara_CountUsed(), 4);
  const CHARA_OBJECT* object = Chara_Get(camera.object);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->movieMember, 1);
  EXPECT_EQ(object->modelSlot, -1);  // no model, not the one of its own index

  // The screen track over the world track: the world track's instance plays on undriven, and
  // the copy, which loads no effect, changes no folder and starts nothing at its key.
  const int32_t instance = GetMovieTrack(1)->effectInstance;
  ASSERT_EQ(instance, 0);
  const int32_t data = GetEffectInstance(instance)->dataIndex;
  SetCurrentHostFolder(folder_.Host("se"));
  CopyMovieTrack(2, 1);
  EXPECT_EQ(CurrentHostFolder(), folder_.Host("se"));
  const MovieTrack& screen = *GetMovieTrack(1);
  EXPECT_EQ(screen.kind, kTrackScreenEffect);
  EXPECT_EQ(screen.effectInstance, -1);
  EXPECT_EQ(screen.resourceId, -1);
  ASSERT_EQ(GetEffectInstanceCount(), 1);
  EXPECT_EQ(GetEffectInstance(instance)->dataIndex, data);
  g_movieLoop.loop = 1;
  g_engineMain.engineMode = kEngineModeMovie;
  for (int i = 0; i <= 30; ++i) MovieStep();  // through both screen keys at frame 30
  g_engineMain.engineMode = kEngineModeNormal;
  EXPECT_EQ(GetEffectInstanceCount(), 2);  // the world track's and the untouched screen track's
  EXPECT_EQ(GetMovieTrack(2)->effectInstance, 1);
  EXPECT_EQ(screen.effectInstance, -1);
}

}  // namespace
