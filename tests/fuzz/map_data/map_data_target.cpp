// A map list loaded directly (LoadMapData): the reader, every listed map loaded from its folder and
// shifted by its offset, then the list and its maps freed.
#include <filesystem>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map3.h"
#include "content/map_data.h"
#include "core/engine_records.h"
#include "model/model_store.h"
#include "platform/win/files.h"
#include "render/picture_store.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/map3/map_fuzz.h"
#include "tests/map/map3_builder.h"

// The maps the seeds name: "area\town.map3" with a main model beside it and a placed model in "mdl".
void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzStartModelStore();
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", FuzzWorkFolderWindows().c_str());
  for (const char* folder : {"/area", "/mdl"}) std::filesystem::create_directories(FuzzWorkFolder() + folder);
  const std::vector<uint8_t> model = BuildQzpFixture(2020000);
  for (const char* file : {"area/ground.qzp", "mdl/a.qzp"}) FuzzWriteFile(file, model.data(), model.size());
  Map3Spec town;
  town.modelFiles = {{1, "ground.qzp"}};
  town.placements = {Placed("mdl", "a.qzp")};
  town.objects = {{0, 1, {1, 2, 3}, {}, {1, 1, 1}, {}}};
  const std::vector<uint8_t> map = BuildMap3(2021000, town);
  FuzzWriteFile("area/town.map3", map.data(), map.size());
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("list.mapdata", data, size)) return;
  LoadMapData("list.mapdata");
  SetCurrentDirectoryA(FuzzWorkFolderWindows().c_str());
  FuzzFreeMaps();
}
