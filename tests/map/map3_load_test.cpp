// Loading and freeing maps: the main model with its object, the second model, placed models and
// the objects that show them, looping effect placements, the slot store, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/map3.h"
#include "map3_builder.h"
#include "map_test_env.h"
#include "model/model_store.h"
#include "tests/effect/qze_builder.h"

namespace {

// An effect of 60 frames with one model part showing "models/ball.qzp".
std::vector<uint8_t> BallEffect() {
  ByteBuilder b = QzeHeader(2009110);
  b.I32(60);
  b.I32(0);
  b.I32(1).Text("models").Text("ball.qzp");
  EffectKey key = KeyAt(0);
  key.modelIndex = 0;
  b.I32(1).Text("ball").I32(kEffectPartModel).Text("").Text("").I32(1);
  PutKey(b, 2009110, key);
  b.F32(0).F32(0).F32(0);
  return b.bytes;
}

class Map3Load : public MapLoadTest {
 protected:
  void SetUp() override {
    MapLoadTest::SetUp();
    const std::vector<uint8_t> model = BuildQzpFixture(2020000);
    for (const char* file : {"ground.qzp", "sky.qzp", "mdl/a.qzp", "mdl/b.qzp", "models/ball.qzp"}) Put(file, model);
    Put("fx/e.qze", BallEffect());
  }
  // A map of every kind of thing, with one failure of each.
  static Map3Spec TownSpec() {
    Map3Spec m;
    m.secondModel = "sky.qzp";
    m.modelFiles = {{1, "ground.qzp"}};
    m.placements = {Placed("mdl", "a.qzp"), Placed("mdl", "b.qzp"), Placed("mdl", "missing.qzp")};
    m.objects = {{0, 1, {1, 2, 3}, {10, 20, 30}, {2, 3, 4}, {}},
                 {1, 0, {-5, 0, 7}, {}, {1, 1, 1}, {}},
                 {2, 1, {}, {}, {1, 1, 1}, {}},   // its model failed
                 {99, 1, {}, {}, {1, 1, 1}, {}},  // past the placements
                 {-1, 1, {}, {}, {1, 1, 1}, {}}};
    // The enabled byte is stored only: the first placement, not enabled, still starts.
    m.effects = {{0, {5, 0, 0}, {0, 45, 0}, {1, 1, 1}, "fx", "e.qze"}, {1, {}, {}, {1, 1, 1}, "fx", "missing.qze"}};
    return m;
  }
  int32_t LoadSpec(const Map3Spec& shape, const char* name = "town.map3", int32_t version = 2021000) {
    Put(name, BuildMap3(version, shape));
    return LoadMap3(name);
  }
};

TEST_F(Map3Load, ModelsObjectsAndEffectsAreBoundAsPlaced) {
  const int32_t slot = LoadSpec(TownSpec());
  ASSERT_EQ(slot, 0);
  const Map3* map = GetMap3(slot);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->inUse, 1);
  EXPECT_EQ(map->loaded, 1);
  EXPECT_STREQ(map->path, "town.map3");
  EXPECT_EQ(map->slotIndex, 0);

  // The main model: render type 3 and an object of its own.
  ASSERT_TRUE(IsModelLoaded(map->mainModelSlot));
  EXPECT_EQ(map->mainModel, GetModel(map->mainModelSlot));
  EXPECT_EQ(map->mainModel->renderType, 3);
  ASSERT_NE(map->mainObject, nullptr);
  EXPECT_EQ(map->mainObject, Chara_Get(map->mainObjectIndex));
  EXPECT_EQ(map->mainObject->modelSlot, map->mainModelSlot);
  // The second model is loaded and kept, and no object shows it.
  ASSERT_TRUE(IsModelLoaded(map->secondModelSlot));
  for (int32_t i = 0; i < Chara_Count(); ++i)
    if (Chara_Get(i)->inUse) {
      EXPECT_NE(Chara_Get(i)->modelSlot, map->secondModelSlot) << i;
    }

  ASSERT_EQ(map->modelPlacements.size(), 3u);
  EXPECT_TRUE(IsModelLoaded(map->modelPlacements[0].modelSlot));
  EXPECT_TRUE(IsModelLoaded(map->modelPlacements[1].modelSlot));
  EXPECT_EQ(map->modelPlacements[2].modelSlot, -1);
  EXPECT_TRUE(Logged(TakeLog(), "*** Load Error *** " + windowsFolder_ + "\\mdl/missing.qzp"));

  struct Want {
    int32_t modelSlot;
    uint8_t visible;
    D3DVECTOR position, rotation, scale;
  } want[] = {
      {map->modelPlacements[0].modelSlot, 1, {1, 2, 3}, {10, 20, 30}, {2, 3, 4}},
      {map->modelPlacements[1].modelSlot, 0, {-5, 0, 7}, {0, 0, 0}, {1, 1, 1}},
      {-1, 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {-1, 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {-1, 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
  };
  ASSERT_EQ(map->objectPlacements.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const CHARA_OBJECT* object = Chara_Get(map->objectPlacements[i].charaIndex);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->inUse, 1);
    EXPECT_EQ(object->modelSlot, want[i].modelSlot);
    EXPECT_EQ(object->visible, want[i].visible);
    EXPECT_EQ(object->position.x, want[i].position.x);
    EXPECT_EQ(object->position.y, want[i].position.y);
    EXPECT_EQ(object->position.z, want[i].position.z);
    EXPECT_EQ(object->rotation.x, want[i].rotation.x);
    EXPECT_EQ(object->rotation.y, want[i].rotation.y);
    EXPECT_EQ(object->rotation.z, want[i].rotation.z);
    EXPECT_EQ(object->scale.x, want[i].scale.x);
    EXPECT_EQ(object->scale.y, want[i].scale.y);
    EXPECT_EQ(object->scale.z, want[i].scale.z);
    EXPECT_EQ(Chara_GetTransform(map->objectPlacements[i].charaIndex)->rotationMode, 0);
  }

  // The effect placements: world instances, the found one bound to its looping effect, the
  // missing one unbound.
  ASSERT_EQ(map->effectPlacements.size(), 2u);
  const Map3EffectPlacement& fx = map->effectPlacements[0];
  const EffectData* data = GetEffectData(fx.effectDataIndex);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->loop, 1);
  const EffectInstance* instance = GetEffectInstance(fx.effectInstanceIndex);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->kind, kEffectInstanceWorld);
  EXPECT_EQ(instance->dataIndex, fx.effectDataIndex);
  EXPECT_EQ(instance->position[0], 5.0f);
  EXPECT_EQ(instance->rotation[1], 45.0f);
  ASSERT_EQ(instance->partStates.size(), 1u);
  const int32_t partObject = instance->partStates[0].resourceId;
  ASSERT_NE(Chara_Get(partObject), nullptr);
  EXPECT_TRUE(IsModelLoaded(Chara_Get(partObject)->modelSlot));
  const Map3EffectPlacement& lost = map->effectPlacements[1];
  EXPECT_EQ(lost.effectDataIndex, -1);
  ASSERT_NE(GetEffectInstance(lost.effectInstanceIndex), nullptr);
  EXPECT_EQ(GetEffectInstance(lost.effectInstanceIndex)->dataIndex, -1);
  EXPECT_TRUE(GetEffectInstance(lost.effectInstanceIndex)->partStates.empty());

  // Looping: far past its 60 frames the instance still plays.
  for (int step = 0; step < 150; ++step) AdvanceEffectInstances(1);
  EXPECT_EQ(GetEffectInstanceCount(), 2);
  EXPECT_EQ(GetEffectInstance(fx.effectInstanceIndex)->dataIndex, fx.effectDataIndex);

  // Freeing: the objects, the models and the instances go; a deleted instance leaves the
  // objects of its model parts in the store.
  std::vector<int32_t> objects{map->mainObjectIndex};
  for (const Map3ObjectPlacement& p : map->objectPlacements) objects.push_back(p.charaIndex);
  std::vector<int32_t> models{map->mainModelSlot, map->secondModelSlot, map->modelPlacements[0].modelSlot,
                              map->modelPlacements[1].modelSlot};
  FreeMap3(slot);
  EXPECT_EQ(GetMap3(slot), nullptr);
  EXPECT_EQ(Map3Count(), 1);
  EXPECT_EQ(GetEffectInstanceCount(), 0);
  for (int32_t o : objects) EXPECT_EQ(Chara_Get(o)->inUse, 0) << o;
  EXPECT_EQ(Chara_Get(partObject)->inUse, 1);
  for (int32_t m : models) EXPECT_EQ(GetModel(m)->release.Load(), 1) << m;
  FreeMap3(slot);  // a free slot: nothing

  // The freed slot number is reused by the next map.
  Map3Spec small;
  small.modelFiles = {{1, "ground.qzp"}};
  EXPECT_EQ(LoadSpec(small, "small.map3", 2002000), slot);
  EXPECT_STREQ(GetMap3(slot)->path, "small.map3");
  EXPECT_EQ(LoadSpec(small, "other.map3", 2002010), 1);
}

// The map's objects take the lowest free scene objects, as one Chara_Create after another would:
// the holes first, then new ones at the end.
TEST_F(Map3Load, ObjectsTakeTheLowestFreeSceneObjects) {
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(Chara_Create(), i);
    Chara_Get(i)->modelSlot = -1;  // showing nothing, so that no model of the map is theirs
  }
  Chara_Release(1);
  Chara_Release(3);
  Map3Spec shape;
  shape.modelFiles = {{1, "ground.qzp"}};
  shape.placements = {Placed("mdl", "a.qzp")};
  shape.objects = {{0, 1, {1, 0, 0}, {}, {1, 1, 1}, {}}, {0, 1, {2, 0, 0}, {}, {1, 1, 1}, {}},
                   {0, 1, {3, 0, 0}, {}, {1, 1, 1}, {}}};
  const int32_t slot = LoadSpec(shape);
  ASSERT_GE(slot, 0);
  const Map3* map = GetMap3(slot);
  EXPECT_EQ(map->mainObjectIndex, 1);
  const int32_t want[] = {3, 5, 6};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(map->objectPlacements[i].charaIndex, want[i]) << i;
    EXPECT_EQ(Chara_Get(want[i])->position.x, float(i + 1)) << i;
  }
  FreeMap3(slot);
  EXPECT_EQ(Chara_CountUsed(), 3);
}

// Instances before, between and after maps: every deletion renumbers the placements, and freeing a
// map deletes only its own instances.
TEST_F(Map3Load, PlacementsFollowTheInstanceStoreAndFreeOnlyTheirOwn) {
  Map3Spec shape;
  shape.effects = {{1, {1, 0, 0}, {}, {1, 1, 1}, "fx", "e.qze"}, {1, {2, 0, 0}, {}, {1, 1, 1}, "fx", "e.qze"}};
  const int32_t before = CreateEffectInstance(kEffectInstanceScreen);
  const int32_t first = LoadSpec(shape, "one.map3");
  const int32_t second = LoadSpec(shape, "two.map3");
  const int32_t after = CreateEffectInstance(kEffectInstanceScreen);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 5);
  EXPECT_EQ(GetMap3(first)->effectPlacements[1].effectInstanceIndex, 2);
  DeleteEffectInstance(before);
  EXPECT_EQ(GetMap3(first)->effectPlacements[0].effectInstanceIndex, 0);
  EXPECT_EQ(GetMap3(first)->effectPlacements[1].effectInstanceIndex, 1);
  EXPECT_EQ(GetMap3(second)->effectPlacements[0].effectInstanceIndex, 2);
  // A placement whose instance is deleted by someone else lets it go.
  DeleteEffectInstance(2);
  EXPECT_EQ(GetMap3(second)->effectPlacements[0].effectInstanceIndex, -1);
  EXPECT_EQ(GetMap3(second)->effectPlacements[1].effectInstanceIndex, 2);
  FreeMap3(first);
  ASSERT_EQ(GetEffectInstanceCount(), 2);  // the second map's one left and the one after
  EXPECT_EQ(GetMap3(second)->effectPlacements[1].effectInstanceIndex, 0);
  EXPECT_EQ(GetEffectInstance(0)->position[0], 2.0f);
  EXPECT_EQ(GetEffectInstance(1)->kind, kEffectInstanceScreen);
  FreeMap3(second);
  EXPECT_EQ(GetEffectInstanceCount(), 1);
}

// Failed loads take their slot and leave it empty; versions between the read ones load an empty map.
TEST_F(Map3Load, FailedLoadsKeepTheirSlotEmpty) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
    const char* box;             // the message box's words, or null
    const char* log;             // a log line's words, or null
  } cases[] = {
      {"absent.map3", {}, nullptr, "absent.map3 を開くことができませんでした。"},
      {"old.map3", BuildMap3(2001999, TownSpec()), "Map3形式のバージョンが古いので", nullptr},
      {"new.map3", BuildMap3(2021001, TownSpec()), "Map3形式のバージョンが新しいので", nullptr},
      {"short.map3", {'M', 'A', 'P', 0x48, 0xD6}, "Map3形式のバージョンが古いので", nullptr},
  };
  int32_t slots = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) Put(c.name, c.bytes);
    const size_t boxes = this->boxes.Shown().size();
    EXPECT_EQ(LoadMap3(c.name), -1);
    ++slots;
    EXPECT_EQ(Map3Count(), slots);
    const Map3* map = GetMap3(slots - 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->inUse, 0);
    EXPECT_EQ(map->mainObjectIndex, -1);
    const std::vector<MessageBoxRecord> shown = this->boxes.Shown();
    if (c.box) {
      ASSERT_EQ(shown.size(), boxes + 1);
      EXPECT_NE(shown.back().text.find(c.box), std::string::npos);
      EXPECT_NE(shown.back().text.find(c.name), std::string::npos);
    } else {
      EXPECT_EQ(shown.size(), boxes);
    }
    if (c.log) {
      EXPECT_TRUE(Logged(TakeLog(), c.log));
    }
  }
  EXPECT_EQ(Chara_CountUsed(), 0);
  EXPECT_EQ(GetEffectInstanceCount(), 0);

  // A negative count refuses the file before anything is loaded.
  Map3Spec shape = TownSpec();
  Map3Offsets at;
  std::vector<uint8_t> bytes = BuildMap3(2021000, shape, &at);
  const int32_t negative = -2;
  std::memcpy(bytes.data() + at.objectCount, &negative, 4);
  Put("refused.map3", bytes);
  const int32_t refused = Map3Count();
  EXPECT_EQ(LoadMap3("refused.map3"), -1);
  EXPECT_TRUE(Logged(TakeLog(), "オブジェクトの数が負の値です"));
  EXPECT_TRUE(GetMap3(refused)->modelPlacements.empty());
  EXPECT_EQ(GetMap3(refused)->modelFlags[0], 0);
  EXPECT_EQ(Chara_CountUsed(), 0);
  EXPECT_EQ(GetModelCount(), 0);

  // Inside the range but no reader: an empty map, in use.
  const int32_t empty = LoadSpec(TownSpec(), "between.map3", 2020050);
  ASSERT_GE(empty, 0);
  EXPECT_EQ(GetMap3(empty)->inUse, 1);
  EXPECT_EQ(GetMap3(empty)->mainObjectIndex, -1);
  EXPECT_TRUE(GetMap3(empty)->objectPlacements.empty());
  // FreeAllMap3 empties the store, failed slots included.
  FreeAllMap3();
  EXPECT_EQ(Map3Count(), 0);
}

// A joined path that does not fit the loader's 256 bytes is a failed placement, logged.
TEST_F(Map3Load, AJoinedFolderThatDoesNotFitFailsItsPlacement) {
  Map3Spec shape;
  const std::string longFolder(250, 'f');
  shape.placements = {Placed(longFolder, "a.qzp"), Placed("mdl", "a.qzp")};
  shape.effects = {{1, {}, {}, {1, 1, 1}, longFolder, "e.qze"}};
  const int32_t slot = LoadSpec(shape);
  ASSERT_GE(slot, 0);
  const Map3* map = GetMap3(slot);
  EXPECT_EQ(map->modelPlacements[0].modelSlot, -1);
  EXPECT_TRUE(IsModelLoaded(map->modelPlacements[1].modelSlot));
  EXPECT_EQ(map->effectPlacements[0].effectDataIndex, -1);
  EXPECT_EQ(GetEffectInstance(map->effectPlacements[0].effectInstanceIndex)->dataIndex, -1);
  EXPECT_TRUE(Logged(TakeLog(), "フォルダ名が長すぎます"));
}

// At shutdown the maps are freed after the effects were released and the models and objects
// destroyed: that free finds nothing and touches nothing.
TEST_F(Map3Load, FreeingAllMapsAfterTheirStoresWereDestroyedDoesNothing) {
  ASSERT_GE(LoadSpec(TownSpec()), 0);
  ReleaseEffectRecords();
  DestroyAllModels();
  Chara_DestroyAll();
  const int32_t instances = GetEffectInstanceCount();
  FreeAllMap3();
  EXPECT_EQ(Map3Count(), 0);
  EXPECT_EQ(GetEffectInstanceCount(), instances);
  EXPECT_EQ(Chara_Count(), 0);
  EXPECT_EQ(GetModelCount(), 0);
}

}  // namespace
