// A 3D map as a movie loads it (LoadMap3 from the current folder): the reader, its models through
// the model loader, the scene objects that show them and the effects it starts, a few update steps
// of those effects with their objects placed, then the map freed with everything it made.
#include <filesystem>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map3.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "tests/effect/qze_builder.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/map3/map_fuzz.h"
#include "tests/model/qzp_builder.h"

namespace {
constexpr int kSteps = 3;
}  // namespace

// What the seeds name under the data folder: models in the folder itself and in "mdl", an effect
// with a model part in "fx".
void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", FuzzWorkFolderWindows().c_str());
  for (const char* folder : {"/mdl", "/fx", "/models"}) std::filesystem::create_directories(FuzzWorkFolder() + folder);
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  for (const char* file : {"ground.qzp", "sky.qzp", "mdl/a.qzp", "models/ball.qzp"})
    FuzzWriteFile(file, model.data(), model.size());
  ByteBuilder effect = QzeHeader(2009110);
  effect.I32(30).I32(0).I32(1).Text("models").Text("ball.qzp");
  EffectKey key{};
  key.on = 1;
  effect.I32(1).Text("ball").I32(kEffectPartModel).Text("").Text("").I32(1);
  PutKey(effect, 2009110, key);
  effect.F32(0).F32(0).F32(0);
  FuzzWriteFile("fx/e.qze", effect.bytes.data(), effect.bytes.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("map.map3", data, size)) return;
  const int32_t slot = LoadMap3("map.map3");
  if (slot >= 0) {
    for (int step = 0; step < kSteps; ++step) {
      AdvanceEffectInstances(1.0f);
      MoveEffectBoundObjects();
      FuzzForgetDeviceCalls();
    }
  }
  FuzzFreeMaps();
}
