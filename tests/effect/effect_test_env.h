// What the effect tests share: empty effect stores around each test, and effects made in memory
// through the store's own operations.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/particles.h"
#include "core/engine_records.h"

inline void EmptyEffectStores() {
  SetEffectInstanceDeletionTrace({});
  ClearEffectInstances();
  ClearParticles();
  ClearEffectDataStore();
}

// A key at a frame, on, with a position.
inline EffectKey KeyAt(int32_t frame, float x = 0, float y = 0, float z = 0) {
  EffectKey key{};
  key.frame = frame;
  key.on = 1;
  key.position[0] = x;
  key.position[1] = y;
  key.position[2] = z;
  for (float& s : key.scale) s = 1;
  for (float& c : key.colour) c = 255;
  return key;
}

// A new effect of the given length with one part per kind, each holding the given keys; the key
// tables built. Returns the data index.
inline int32_t MakeEffect(int32_t length, std::initializer_list<int32_t> kinds, std::initializer_list<EffectKey> keys) {
  const int32_t index = Effect::DataCreate();
  EffectData* data = GetEffectData(index);
  data->length = length;
  for (int32_t kind : kinds) {
    EffectPart& part = data->parts[static_cast<size_t>(Effect::Data::Parts::Create(data))];
    part.kind = kind;
    part.keyCount = 0;
    for (const EffectKey& key : keys) part.keys[part.keyCount++] = key;
  }
  BuildEffectKeyTables(data);
  return index;
}

// A bound instance of the effect at a place.
inline int32_t StartEffect(int32_t data, int32_t kind = kEffectInstanceScreen, float x = 0, float y = 0, float z = 0) {
  const int32_t index = CreateEffectInstance(kind);
  EffectInstance* instance = GetEffectInstance(index);
  instance->dataIndex = data;
  instance->position[0] = x;
  instance->position[1] = y;
  instance->position[2] = z;
  BindEffectInstance(index);
  return index;
}

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override { EmptyEffectStores(); }
  void TearDown() override { EmptyEffectStores(); }
};
