// A movie as the player loads it (MovieLoad from the current folder): the header checks, the
// reader of its version, the binding of what its tracks name (a model, a picture, an effect),
// a few movie steps, the movie written back and read again, then the unload.
#include <filesystem>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map3.h"
#include "content/particles.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "play/movie.h"
#include "render/picture_store.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/model/qzp_builder.h"

namespace {
constexpr int kSteps = 4;
}  // namespace

// What the seeds name under the data folder: a model, a picture.
void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", FuzzWorkFolderWindows().c_str());
  std::filesystem::create_directories(FuzzWorkFolder() + "/Demo");
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  for (const char* file : {"Demo/cube.QZP", "Demo/bar.QZP", "sq.qzp"}) FuzzWriteFile(file, model.data(), model.size());
  const std::vector<uint8_t> red = FuzzSolidBmp(4, 4, 255, 0, 0);
  FuzzWriteFile("Demo/sun.qzi", red.data(), red.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("movie.QZV", data, size)) return;
  MovieLoad("movie.QZV");
  FileHelper::ChangeFolder(FuzzWorkFolderWindows().c_str());
  g_moviePlayState = kMoviePlaying;
  g_movieLoop.loop = 1;
  for (int step = 0; step < kSteps; ++step) MovieStep();
  if (MovieIsLoaded() && WriteQzvFile("saved.QZV")) {
    MovieReset();
    ReadQzvBody(kQzvCurrentVersion, "saved.QZV");
  }
  MovieUnload();
  g_moviePlayState = kMovieNone;
  FreeAllMap3();  // a map that failed to load keeps its slot
  ClearEffectInstances();
  ClearParticles();
  ClearEffectDataStore();
  ReleaseAllPictures();
  DestroyAllModels();
  Chara_DestroyAll();  // the tracks' objects
  FuzzForgetDeviceCalls();
}
