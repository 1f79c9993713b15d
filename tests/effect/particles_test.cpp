// Particles: where the first particles start on the Windows rand sequence, how they move without
// spread, how often emitters emit, how long particles live and the bound on their number.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_settings.h"
#include "effect_test_env.h"
#include "platform/win/crt_random.h"

namespace {

const ParticleArray& Particles() { return GetEffectParticleList().particles; }

class ParticleTest : public EffectTest {
 protected:
  // A screen effect with one emitter part whose single key is `key`.
  int32_t Emitter(const EffectKey& key, int32_t kind = kEffectInstanceScreen, float x = 0, float y = 0, float z = 0) {
    const int32_t data = MakeEffect(600, {kEffectPartEmitter}, {key});
    const int32_t instance = StartEffect(data, kind, x, y, z);
    FindEffectKeys(instance);
    return instance;
  }
  static EffectKey Every(int16_t interval, int16_t count) {
    EffectKey key = KeyAt(0);
    key.emitInterval = interval;
    key.emitCount = count;
    return key;
  }
};

TEST_F(ParticleTest, TheFirstParticlesStartWhereTheRandSequenceSends) {
  EffectKey key = Every(1, 2);
  key.position[0] = 10;
  key.position[1] = 20;
  key.rotation[2] = 15;
  EffectParticleChannel& pos = key.particleChannels[kParticlePosition];
  pos.startVelocity[0] = 3;
  pos.startVelocity[1] = -1;
  pos.startVelocity[2] = 0.5f;
  pos.velocitySpread[0] = 0.5f;        // RandomFloat(1): rand % 1000
  pos.secondVelocitySpread[1] = 2;     // RandomFloat(4): rand % 4000
  pos.startOffset[0] = 10;
  pos.startOffset[1] = 20;
  pos.startOffset[2] = 7;              // z has no start offset
  pos.startOffsetSpread[0] = 1;        // RandomFloat(2): rand % 2000
  pos.acceleration[0] = 0.25f;
  EffectParticleChannel& rot = key.particleChannels[kParticleRotation];
  rot.startVelocity[2] = 2;
  rot.velocitySpread[2] = 0.25f;       // RandomFloat(0.5): rand % 500
  EffectParticleChannel& colour = key.particleChannels[kParticleColour];
  colour.velocitySpread[3] = 8;        // RandomFloat(16): rand % 16000
  const int32_t instance = Emitter(key, kEffectInstanceScreen, 100, 200);
  GetEffectInstance(instance)->rotation[2] = 30;

  crt::srand(1);  // 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, ...
  UpdateEffectParticles(1.0f);
  ASSERT_EQ(Particles().size(), 2u);
  EXPECT_EQ(GetEffectParticleList().count, 0);  // spawned beyond the count
  // In each particle: position velocity x, y, position x, rotation velocity z, colour velocity A,
  // each spread by rand() % (2000 s) thousandths.
  auto r = [](int n) { return static_cast<float>(n) * 0.001f; };
  struct Expected {
    float vx, vy, x, vr, va;
  } expected[2] = {
      // 41 % 1000, 18467 % 4000, 6334 % 2000, 26500 % 500, 19169 % 16000
      {3 - 0.5f + r(41), -1 - 2 + r(2467), 100 + 10 + 10 - 1 + r(334), 2 - 0.25f + r(0), -8 + r(3169)},
      // 15724 % 1000, 11478 % 4000, 29358 % 2000, 26962 % 500, 24464 % 16000
      {3 - 0.5f + r(724), -1 - 2 + r(3478), 100 + 10 + 10 - 1 + r(1358), 2 - 0.25f + r(462), -8 + r(8464)},
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const EffectParticle& p = Particles()[static_cast<size_t>(i)];
    EXPECT_EQ(p.life, 90);
    EXPECT_EQ(p.instance, instance);
    EXPECT_EQ(p.part, 0);
    const ParticleQuantity& q = p.quantities[kParticlePosition];
    EXPECT_FLOAT_EQ(q.velocity[0], expected[i].vx);
    EXPECT_FLOAT_EQ(q.velocity[1], expected[i].vy);
    EXPECT_FLOAT_EQ(q.velocity[2], 0.5f);
    EXPECT_FLOAT_EQ(q.value[0], expected[i].x);
    EXPECT_FLOAT_EQ(q.value[1], 20 + 200 + 20);
    EXPECT_FLOAT_EQ(q.value[2], 0);
    EXPECT_FLOAT_EQ(p.quantities[kParticleRotation].value[2], 15 + 30);
    EXPECT_FLOAT_EQ(p.quantities[kParticleRotation].velocity[2], expected[i].vr);
    EXPECT_FLOAT_EQ(p.quantities[kParticleScale].value[0], 1);
    EXPECT_FLOAT_EQ(p.quantities[kParticleScale].value[3], 1);
    EXPECT_FLOAT_EQ(p.quantities[kParticleColour].value[3], 255);
    EXPECT_FLOAT_EQ(p.quantities[kParticleColour].velocity[3], expected[i].va);
  }
  // The next update moves them first (acceleration into velocity, velocity into value).
  UpdateEffectParticles(1.0f);
  EXPECT_FLOAT_EQ(Particles()[0].quantities[kParticlePosition].value[0], expected[0].x + expected[0].vx + 0.25f);
}

// A spread of any size from a file: the thousandths past the int32 range take rand() itself, as
// the conversion to INT32_MIN on x86 makes rand() % m.
TEST(RandomFloatTest, SpreadsPastTheIntegerRangeTakeRandItself) {
  crt::srand(1);
  EXPECT_FLOAT_EQ(RandomFloat(1e30f), 41 * 0.001f);
  EXPECT_FLOAT_EQ(RandomFloat(3e6f), 18467 * 0.001f);
  EXPECT_FLOAT_EQ(RandomFloat(2.0f), (6334 % 2000) * 0.001f);
}

TEST_F(ParticleTest, WithoutSpreadAParticleFollowsConstantAcceleration) {
  EffectKey key = Every(1, 3);
  for (int c = 0; c < 4; ++c) {
    key.particleChannels[c].startVelocity[0] = 2;
    key.particleChannels[c].acceleration[0] = 0.5f;
    key.particleChannels[c].acceleration[1] = -1;
  }
  Emitter(key, kEffectInstanceScreen, 40, 0);
  UpdateEffectParticles(1.0f);
  GetEffectData(0)->parts[0].keys[0].on = 0;  // one emission only; the key still moves them
  ASSERT_EQ(Particles().size(), 3u);
  for (int n = 1; n <= 10; ++n) {
    UpdateEffectParticles(1.0f);
    const float x = 40 + n * 2 + n * (n + 1) / 2.0f * 0.5f;
    const float y = n * (n + 1) / 2.0f * -1;
    for (const EffectParticle& p : Particles()) {
      EXPECT_FLOAT_EQ(p.quantities[kParticlePosition].value[0], x) << n;
      EXPECT_FLOAT_EQ(p.quantities[kParticlePosition].value[1], y) << n;
      EXPECT_FLOAT_EQ(p.quantities[kParticlePosition].velocity[0], 2 + n * 0.5f) << n;
      EXPECT_FLOAT_EQ(p.quantities[kParticleColour].value[0], 255 + n * 2 + n * (n + 1) / 2.0f * 0.5f) << n;
    }
  }
  EXPECT_EQ(GetEffectParticleList().count, 3);
}

TEST_F(ParticleTest, EmittersEmitByTheirIntervalWhileTheirKeyIsOn) {
  struct Case {
    int16_t interval, count;
    int steps;
    size_t particles;
  } cases[] = {{1, 2, 5, 10}, {0, 1, 4, 4}, {-3, 1, 4, 4}, {3, 1, 9, 3}, {3, 4, 8, 8}, {1, -2, 5, 0}, {1, 0, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " x " << c.count);
    EmptyEffectStores();
    Emitter(Every(c.interval, c.count));
    for (int s = 0; s < c.steps; ++s) UpdateEffectParticles(1.0f);
    EXPECT_EQ(Particles().size(), c.particles);
  }
  // Off, without keys, or with the instance frame outside 0..length - 1: nothing.
  for (int variant = 0; variant < 4; ++variant) {
    EmptyEffectStores();
    const int32_t instance = Emitter(Every(1, 1));
    EffectPart& part = GetEffectData(0)->parts[0];
    if (variant == 0) part.keys[0].on = 0;
    if (variant == 1) {
      part.keyCount = 0;
      FindEffectKeys(instance);
    }
    if (variant == 2) GetEffectInstance(instance)->frame = -1;
    if (variant == 3) GetEffectInstance(instance)->frame = 600;
    UpdateEffectParticles(1.0f);
    EXPECT_TRUE(Particles().empty()) << variant;
  }
}

TEST_F(ParticleTest, AParticleLivesNinetySteps) {
  Emitter(Every(1, 1));
  UpdateEffectParticles(1.0f);  // the spawn
  GetEffectData(0)->parts[0].keys[0].on = 0;
  for (int i = 0; i < 89; ++i) UpdateEffectParticles(1.0f);
  ASSERT_EQ(Particles().size(), 1u);
  EXPECT_EQ(Particles()[0].life, 1);
  UpdateEffectParticles(1.0f);
  EXPECT_TRUE(Particles().empty());
  EXPECT_EQ(GetEffectParticleList().count, 0);
}

TEST_F(ParticleTest, DeadParticlesLeaveTheOthersInOrder) {
  Emitter(Every(1, 1));
  for (int i = 0; i < 95; ++i) UpdateEffectParticles(1.0f);
  // One spawned per step; the oldest five have died: lives 6 .. 90 remain, oldest first.
  ASSERT_EQ(Particles().size(), 90u);
  for (size_t i = 0; i < Particles().size(); ++i) EXPECT_EQ(Particles()[i].life, static_cast<int32_t>(i) + 1) << i;
  RemoveEffectParticle(0);
  EXPECT_EQ(Particles().size(), 89u);
  EXPECT_EQ(GetEffectParticleList().count, 88);  // 89 counted in the last update, one removed
  RemoveEffectParticle(500);
  EXPECT_EQ(Particles().size(), 89u);
}

TEST_F(ParticleTest, RemovalKeepsTheOrderWhereverTheDeadLie) {
  EffectParticleList& list = GetEffectParticleList();
  for (int32_t life : {5, 1, 7, 1, 9, 1}) {
    EffectParticle p;  // no instance: it only ages
    p.life = life;
    list.particles.push_back(p);
  }
  UpdateEffectParticles(1.0f);
  std::vector<int32_t> lives;
  for (const EffectParticle& p : Particles()) lives.push_back(p.life);
  EXPECT_EQ(lives, (std::vector<int32_t>{4, 6, 8}));
  EXPECT_EQ(list.count, 3);
}

TEST(ParticleArrayTest, RemovingFromTheFrontOrTheMiddleKeepsTheRestInOrder) {
  ParticleArray array;
  for (int32_t i = 0; i < 10; ++i) {
    EffectParticle p;
    p.life = i;
    array.push_back(p);
  }
  auto lives = [&array] {
    std::vector<int32_t> out;
    for (const EffectParticle& p : array) out.push_back(p.life);
    return out;
  };
  array.erase(0, 3);  // the start moves
  EXPECT_EQ(lives(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9}));
  array.erase(0, 4);  // more removed than left: the array closes up
  EXPECT_EQ(lives(), (std::vector<int32_t>{7, 8, 9}));
  array.erase(1, 2);
  EXPECT_EQ(lives(), (std::vector<int32_t>{7, 9}));
  array.erase(1, 5);  // past the end: nothing
  EffectParticle p;
  p.life = 11;
  array.push_back(p);
  EXPECT_EQ(lives(), (std::vector<int32_t>{7, 9, 11}));
  EXPECT_EQ(array[2].life, 11);
  array.clear();
  EXPECT_TRUE(array.empty());
}

TEST_F(ParticleTest, ParticlesOfEitherKindStartAtThePartsPlacePlusTheInstancePosition) {
  for (int32_t kind : {kEffectInstanceScreen, kEffectInstanceWorld}) {
    SCOPED_TRACE(kind);
    EmptyEffectStores();
    EffectKey key = Every(1, 1);
    key.position[0] = 10;
    key.position[1] = 20;
    Emitter(key, kind, 5, 6, 7);
    UpdateEffectParticles(1.0f);
    ASSERT_EQ(Particles().size(), 1u);
    const ParticleQuantity& q = Particles()[0].quantities[kParticlePosition];
    EXPECT_EQ(q.value[0], 15);  // a world instance's drawing adds its projected point on top
    EXPECT_EQ(q.value[1], 26);
    EXPECT_EQ(q.value[2], 7);
  }
}

TEST_F(ParticleTest, LiveParticlesAreBounded) {
  Emitter(Every(1, 32767));
  for (int i = 0; i < 4; ++i) UpdateEffectParticles(1.0f);
  EXPECT_EQ(Particles().size(), static_cast<size_t>(kMaxLiveParticles));
}

}  // namespace
