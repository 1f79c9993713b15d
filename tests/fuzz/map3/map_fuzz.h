// What the map targets undo after each input: every map list and map, with the effects, pictures
// and models they loaded, the scene objects, and the device calls they made.
#pragma once
#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map3.h"
#include "content/map_data.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "render/picture_store.h"
#include "tests/fuzz/fuzz_engine.h"

inline void FuzzFreeMaps() {
  FreeAllMapData();
  FreeAllMap3();
  ClearEffectInstances();
  ClearEffectDataStore();
  ReleaseAllPictures();
  DestroyAllModels();
  Chara_DestroyAll();  // the scene objects too, so that the process ends holding none
  FuzzForgetDeviceCalls();
}
