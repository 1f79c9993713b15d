// An effect file as a movie's effect track or a map's placement loads it (QZE_Load: the reader, its
// pictures and models from the data folder, the key tables), then a screen and a world instance of
// it played for a few update steps (frames, emission, particle motion and removal) with each
// frame's scene-object placement, 2D parts and particles drawn, on the recording device.
#include <filesystem>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/particles.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "render/overlay_2d.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/model/qzp_builder.h"

namespace {
constexpr int kSteps = 4;
// The recording device keeps every draw: a frame of the 100,000 particles an input may spawn takes
// seconds to record, and drawing 2,000 covers the same code.
constexpr int32_t kDrawnParticles = 2000;

int32_t Start(int32_t data, int32_t kind) {
  const int32_t index = CreateEffectInstance(kind);
  EffectInstance* instance = GetEffectInstance(index);
  instance->dataIndex = data;
  instance->position[0] = 320;
  instance->position[1] = 240;
  BindEffectInstance(index);
  return index;
}
}  // namespace

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", FuzzWorkFolderWindows().c_str());
  // What the seeds name under the data folder: two pictures and a model with its texture.
  std::filesystem::create_directories(FuzzWorkFolder() + "/pics/sub");
  std::filesystem::create_directories(FuzzWorkFolder() + "/models");
  const std::vector<uint8_t> picture = FuzzSolidBmp(8, 8, 255, 128, 0);
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  FuzzWriteFile("pics/spark.bmp", picture.data(), picture.size());
  FuzzWriteFile("pics/sub/ring.bmp", picture.data(), picture.size());
  FuzzWriteFile("models/ball.qzp", model.data(), model.size());
  FuzzWriteFile("models/skin.png", picture.data(), picture.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("effect.qze", data, size)) return;
  const int32_t effect = QZE_Load(FuzzWorkFolderWindows().c_str(), "effect.qze");
  if (effect >= 0) {
    Start(effect, kEffectInstanceScreen);
    Start(effect, kEffectInstanceWorld);
    for (int step = 0; step < kSteps; ++step) {
      AdvanceEffectInstances(1.0f);
      UpdateEffectParticles(1.0f);
      MoveEffectBoundObjects();
      DrawEffectParts2D();
      if (GetEffectParticleList().count <= kDrawnParticles) DrawEffectParticles();
      FuzzForgetDeviceCalls();
    }
  }
  ClearEffectInstances();
  ClearEffectParticles();
  ClearEffectDataStore();
  ReleaseAllPictures();
  DestroyAllModels();
  FuzzForgetDeviceCalls();
}
