// Effect instances: frame timing, the end of an effect, key pairs and interpolation, binding and
// releasing scene objects, and the renumbering of every holder when an instance is deleted.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_records.h"
#include "core/engine_startup.h"
#include "effect_test_env.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "platform/win/threads.h"

namespace {

// Checks effect instances by running the step, key search, interpolation, binding and deletion on
// small effects built in memory. MakeEffect stores the data and its key tables, StartEffect
// creates an instance and binds it to that data by index, and AdvanceEffectInstances then moves
// the frames on and deletes what has ended. The stores are global and deletion shifts later
// instances down, so an index held across a step may name another instance afterwards. Tests that
// set a frame by hand call FindEffectKeys before they read the part states.
int32_t Frame(int32_t instance) { return GetEffectInstance(instance)->frame; }

TEST_F(EffectTest, EachStepAdvancesOneFrame) {
  const int32_t data = MakeEffect(60, {kEffectPartPicture}, {KeyAt(0)});
  const int32_t a = StartEffect(data);
  for (int i = 0; i < 10; ++i) AdvanceEffectInstances(1.0f);
  EXPECT_EQ(Frame(a), 10);
  EXPECT_EQ(GetEffectInstance(a)->frameFraction, 0.0f);
  // Half a step goes into frameFraction and leaves the frame at 10; the second half completes it,
  // 0.5 + 0.5 = 1, and the frame becomes 11.
  AdvanceEffectInstances(0.5f);
  EXPECT_EQ(Frame(a), 10);
  AdvanceEffectInstances(0.5f);
  EXPECT_EQ(Frame(a), 11);
  EXPECT_LT(GetEffectInstance(a)->frameFraction, 1.0f);
}

TEST_F(EffectTest, AnEndedEffectIsDeletedInTheStepThatReachesItsLengthAndTheNextMovesDown) {
  const int32_t short60 = MakeEffect(60, {kEffectPartPicture}, {KeyAt(0)});
  const int32_t long120 = MakeEffect(120, {kEffectPartPicture}, {KeyAt(0)});
  StartEffect(short60);
  StartEffect(long120);
  // 59 steps leave both instances one frame short of the shorter length, so the single step after
  // the loop is the one that must delete.
  for (int i = 0; i < 59; ++i) AdvanceEffectInstances(1.0f);
  ASSERT_EQ(GetEffectInstanceCount(), 2);
  EXPECT_EQ(Frame(0), 59);
  AdvanceEffectInstances(1.0f);
  ASSERT_EQ(GetEffectInstanceCount(), 1);
  EXPECT_EQ(GetEffectInstance(0)->dataIndex, long120);
  EXPECT_EQ(Frame(0), 60);  // moved down and still advanced in the same pass

  // A looping effect wraps instead.
  GetEffectData(short60)->loop = 1;
  // The 120-frame instance still holds index 0, so this one gets index 1. From frame 59 one step
  // reaches the length of 60 and wraps to 0, and both instances remain.
  const int32_t looping = StartEffect(short60);
  GetEffectInstance(looping)->frame = 59;
  AdvanceEffectInstances(1.0f);
  EXPECT_EQ(Frame(looping), 0);
  EXPECT_EQ(GetEffectInstanceCount(), 2);
}

TEST_F(EffectTest, KeyPairsAndFactorsFollowTheFrame) {
  const int32_t data = MakeEffect(90, {kEffectPartPicture}, {KeyAt(0, 0), KeyAt(30, 2), KeyAt(60, 4)});
  const int32_t a = StartEffect(data);
  // The keys stand at 0, 30 and 60. Frame 45 lies between keys 1 and 2, so the factor is (45 - 30)
  // / (60 - 30) = 0.5. A frame exactly on a key starts the next pair at factor 0, which is why 29
  // still belongs to pair 0-1 and 30 to pair 1-2. From the last key on, and for a negative frame,
  // both indices are the last key.
  struct Case {
    int32_t frame, current, next;
    float factor;
  } cases[] = {{45, 1, 2, 0.5f}, {0, 0, 1, 0.0f}, {29, 0, 1, 29.0f / 30}, {30, 1, 2, 0.0f},
               {60, 2, 2, 0.0f}, {75, 2, 2, 0.0f}, {-1, 2, 2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    GetEffectInstance(a)->frame = c.frame;
    FindEffectKeys(a);
    const EffectPartState& state = GetEffectInstance(a)->partStates[0];
    EXPECT_EQ(state.currentKey, c.current);
    EXPECT_EQ(state.nextKey, c.next);
    EXPECT_FLOAT_EQ(state.blendFactor, c.factor);
  }
}

TEST_F(EffectTest, InterpolationRunsThroughTheKeysWithThePartOffset) {
  const int32_t data = MakeEffect(90, {kEffectPartPicture, kEffectPartPicture}, {KeyAt(0, 100), KeyAt(60, 300)});
  EffectData* d = GetEffectData(data);
  d->parts[0].partOffset[0] = 5;
  d->parts[1].keyCount = 1;  // a single key: its own values at every factor
  // The arguments are data index, part, key and factor. No instance is passed: the result lands in
  // the effect data's own part, so each call overwrites the values the previous one left there.
  InterpolateEffectPart(data, 0, 0, 0.5f);
  EXPECT_FLOAT_EQ(d->parts[0].currentPosition[0], 205);  // the ends repeat: the midpoint of 105..305
  // Key 1 is the last of part 0, so at factor 0 its own position comes out, with the part offset
  // added: 300 + 5 = 305.
  InterpolateEffectPart(data, 0, 1, 0.0f);
  EXPECT_FLOAT_EQ(d->parts[0].currentPosition[0], 305);
  InterpolateEffectPart(data, 1, 0, 0.7f);
  EXPECT_FLOAT_EQ(d->parts[1].currentPosition[0], 100);
  EXPECT_FLOAT_EQ(d->parts[1].currentColour[3], 255);
  // A part without keys is never interpolated: nothing reads a key below 0.
  d->parts[1].keyCount = 0;
  // No key holds -7, so finding it again after the call shows that nothing was written.
  d->parts[1].currentPosition[0] = -7;
  InterpolateEffectPart(data, 1, -1, 0.0f);
  EXPECT_EQ(d->parts[1].currentPosition[0], -7);
}

TEST_F(EffectTest, PartsShowOnlyWithAnOnKeyInsideTheirTableAndAtFramesFromZero) {
  EffectKey off = KeyAt(40);
  off.on = 0;
  const int32_t data = MakeEffect(60, {kEffectPartPicture, kEffectPartPicture, kEffectPartPicture},
                                  {KeyAt(10), KeyAt(20), off});
  EffectData* d = GetEffectData(data);
  d->parts[1].keyCount = 0;  // no keys: current key -1
  const int32_t a = StartEffect(data);
  // Frame 15 lies between the two keys that are on. Frame 5 comes before the first key at 10, and
  // frames 45 and 59 come after the key at 40, which is off.
  struct Case {
    int32_t frame;
    bool shown;
  } cases[] = {{5, false}, {15, true}, {45, false}, {59, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    GetEffectInstance(a)->frame = c.frame;
    FindEffectKeys(a);
    const EffectInstance& instance = *GetEffectInstance(a);
    EXPECT_EQ(GetShownEffectKey(instance, *d, 0) != nullptr, c.shown);
    EXPECT_EQ(GetShownEffectKey(instance, *d, 1), nullptr);
    EXPECT_EQ(instance.partStates[1].currentKey, -1);
  }
}

TEST_F(EffectTest, AnInstanceWithoutItsDataOrItsPartStatesIsSkipped) {
  const int32_t data = MakeEffect(60, {kEffectPartPicture, kEffectPartEmitter}, {KeyAt(0)});
  const int32_t unbound = CreateEffectInstance(kEffectInstanceScreen);
  EXPECT_EQ(GetEffectInstance(unbound)->dataIndex, -1);  // not effect 0
  const int32_t stale = StartEffect(data);
  // The data has two parts and one state remains. A state is looked up by its part's index, so the
  // counts have to agree before the instance counts as bound.
  GetEffectInstance(stale)->partStates.pop_back();  // one state short
  const int32_t freed = StartEffect(data);
  GetEffectInstance(freed)->dataIndex = 7;
  for (int32_t i : {unbound, stale, freed}) {
    FindEffectKeys(i);
    // One null result covers all three cases: no data index, a state count that differs from the
    // part count, and an index outside the store.
    EXPECT_EQ(GetBoundEffectData(GetEffectInstance(i)), nullptr);
  }
  AdvanceEffectInstances(1.0f);
  EXPECT_EQ(Frame(unbound), 0);
  EXPECT_EQ(Frame(stale), 0);
  UpdateEffectParticles(1.0f);
  EXPECT_TRUE(GetEffectParticleList().particles.empty());
  // Binding the unbound one to nothing leaves it without states.
  BindEffectInstance(unbound);
  EXPECT_TRUE(GetEffectInstance(unbound)->partStates.empty());
}

class EffectObjects : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // The lock exists before a test touches the model store, and TearDown deletes it last, after
    // the instances, models and objects are gone.
    InitializeCriticalSection(&g_engineMain.loaderLock);
  }
  void TearDown() override {
    EffectTest::TearDown();
    DestroyAllModels();
    Chara_DestroyAll();
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
};

TEST_F(EffectObjects, ModelPartsGetTheirOwnObjectsShowingTheEffectsModelThatOutliveTheInstance) {
  const int32_t bystander = Chara_Create();  // an unrelated object with its own model slot
  const int32_t modelSlot = AllocModelSlot();
  EffectKey key = KeyAt(0);
  key.modelIndex = 0;
  const int32_t data = MakeEffect(60, {kEffectPartModel, kEffectPartPicture, kEffectPartModel}, {key});
  EffectData* d = GetEffectData(data);
  d->models.push_back(EffectResourceEntry{"m", "ball.x", modelSlot});
  d->parts[2].keys[0].modelIndex = 5;  // outside the list: no model, still an object
  const int32_t a = StartEffect(data, kEffectInstanceWorld);
  const EffectInstance& instance = *GetEffectInstance(a);
  ASSERT_EQ(instance.partStates.size(), 3u);
  // Binding turns the key's modelIndex into a model slot through the effect's model list. Index 0
  // gives modelSlot, while 5 lies outside the one-entry list and gives -1.
  EXPECT_EQ(d->parts[0].resourceId, modelSlot);
  EXPECT_EQ(d->parts[2].resourceId, -1);
  EXPECT_FALSE(instance.partStates[1].ownsObject);
  std::vector<int32_t> objects;
  for (int j : {0, 2}) {
    const EffectPartState& state = instance.partStates[static_cast<size_t>(j)];
    ASSERT_TRUE(state.ownsObject);
    const CHARA_OBJECT* object = Chara_Get(state.resourceId);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(state.resourceId, bystander);
    EXPECT_EQ(object->ownFrameFlag, 1);
    EXPECT_EQ(object->movieMember, 0);  // a playing movie culls it
    EXPECT_EQ(object->modelSlot, j == 0 ? modelSlot : -1);  // never its own index
    // The object indices are copied out because the steps below delete the instance, after which
    // the reference to it and its part states must not be used.
    objects.push_back(state.resourceId);
  }
  for (int i = 0; i < 60; ++i) AdvanceEffectInstances(1.0f);
  ASSERT_EQ(GetEffectInstanceCount(), 0);
  // The deleted instance's objects stay in the store as they were.
  EXPECT_EQ(Chara_Get(objects[0])->inUse, 1);
  EXPECT_EQ(Chara_Get(objects[0])->modelSlot, modelSlot);
  EXPECT_EQ(Chara_Get(objects[1])->inUse, 1);
  EXPECT_EQ(GetModel(modelSlot)->release.Load(), 0);  // the effect's model is shared: not released
  EXPECT_EQ(Chara_Get(bystander)->inUse, 1);
}

// A holder of instance indices, as a movie track or a map placement is.
struct FakeHolder {
  std::vector<int32_t> held;
  // Applies the renumbering a holder needs: indices above the deleted one move down by one, the
  // deleted one becomes -1, and lower ones stay. Deleting 2 turns 0, 1, 2, 3, 4 into 0, 1, -1, 2,
  // 3. An entry already at -1 is left alone.
  void OnDeleted(int32_t index) {
    for (int32_t& h : held) {
      if (h > index) h -= 1;
      else if (h == index) h = -1;
    }
  }
};

TEST_F(EffectTest, DeletingAnInstanceRenumbersEveryHolderAndEveryParticle) {
  const int32_t data = MakeEffect(60, {kEffectPartEmitter}, {KeyAt(0)});
  for (int i = 0; i < 5; ++i) StartEffect(data);
  FakeHolder holder{{0, 1, 2, 3, 4}};
  // The callback refers to a local holder. TearDown replaces the trace before it clears the
  // instances, so no deletion calls it once the holder is gone.
  SetEffectInstanceDeletionTrace([&holder](int32_t index) { holder.OnDeleted(index); });
  EffectParticleList& list = GetEffectParticleList();
  for (int i = 0; i < 5; ++i) {
    EffectParticle p;
    p.instance = i;
    p.data = data;
    p.part = 0;
    list.particles.push_back(p);
  }
  list.count = 3;  // the last two were spawned in the last update: renumbered all the same
  DeleteEffectInstance(2);
  EXPECT_EQ(GetEffectInstanceCount(), 4);
  EXPECT_EQ(holder.held, (std::vector<int32_t>{0, 1, -1, 2, 3}));
  std::vector<int32_t> particles;
  for (const EffectParticle& p : list.particles) particles.push_back(p.instance);
  // The particle of the deleted instance stays in the list with instance -1; it is not erased, so
  // the list keeps its length.
  EXPECT_EQ(particles, (std::vector<int32_t>{0, 1, -1, 2, 3}));
  DeleteEffectInstance(4);  // nothing there
  DeleteEffectInstance(-1);
  EXPECT_EQ(GetEffectInstanceCount(), 4);
}

TEST_F(EffectTest, AnEndedEffectWaitsForEveryParticleThatRefersToIt) {
  const int32_t data = MakeEffect(10, {kEffectPartEmitter}, {KeyAt(0)});
  const int32_t a = StartEffect(data);
  EffectParticle p;
  p.instance = a;
  p.data = data;
  p.part = 0;
  GetEffectParticleList().particles.push_back(p);  // beyond the count, as after its spawn
  for (int i = 0; i < 12; ++i) AdvanceEffectInstances(1.0f);
  ASSERT_EQ(GetEffectInstanceCount(), 1);
  EXPECT_EQ(Frame(a), 12);  // counting on past the length
  ClearParticles();
  // With no particle left referring to it, the next step deletes the instance although its frame
  // is already past the length of 10.
  AdvanceEffectInstances(1.0f);
  EXPECT_EQ(GetEffectInstanceCount(), 0);
}

// A plain TEST without the fixture, so no TearDown empties the stores: what the last checks find
// is left by EngineShutdown itself.
TEST(EffectShutdown, FreesEveryEffectRecordAndStore) {
  EngineStartup();
  const int32_t data = MakeEffect(60, {kEffectPartModel, kEffectPartEmitter}, {KeyAt(0)});
  StartEffect(data, kEffectInstanceWorld);
  FindEffectKeys(0);
  GetEffectData(data)->parts[1].keys[0].emitCount = 3;
  UpdateEffectParticles(1.0f);
  // Makes sure there are particles to free; otherwise the check for an empty list after the
  // shutdown would prove nothing.
  ASSERT_EQ(GetEffectParticleList().particles.size(), 3u);
  EngineShutdown();
  EXPECT_EQ(GetEffectDataCount(), 0);
  EXPECT_EQ(GetEffectInstanceCount(), 0);
  EXPECT_TRUE(GetEffectParticleList().particles.empty());
  // Clearing a vector keeps its capacity, so zero here shows that the memory itself was given
  // back.
  EXPECT_EQ(g_engineScene.effectData.capacity(), 0u);
}

}  // namespace
