// Builds .QZE file images byte by byte from the format's layout, independently of the engine's
// writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/effect_records.h"
#include "tests/model/qzp_builder.h"  // ByteBuilder

inline ByteBuilder& Floats(ByteBuilder& b, const float* v, int n) {
  for (int i = 0; i < n; ++i) b.F32(v[i]);
  return b;
}

// The 4-byte magic and the version.
inline ByteBuilder QzeHeader(int32_t version, const char* magic = "QZE ") {
  ByteBuilder b;
  b.bytes.assign(magic, magic + 4);
  b.I32(version);
  return b;
}

// Key k of part p: every field its own value. Fields a version does not store are left for the
// caller to clear (ExpectedKey).
inline EffectKey FixtureKey(int p, int k) {
  EffectKey key{};
  const float base = 100.0f * p + 10.0f * k;
  key.frame = 30 * k + p;
  key.spare = 7000 + k;
  key.on = static_cast<uint8_t>(k % 2 == 0);
  key.blend = (k + p) % 4;
  for (int i = 0; i < 3; ++i) {
    key.position[i] = base + i + 0.5f;
    key.spareVector[i] = -base - i;
    key.rotation[i] = base * 2 + i;
    key.scale[i] = 1.0f + 0.25f * (i + k);
  }
  for (int i = 0; i < 4; ++i) key.colour[i] = 200.0f - 10 * i - k;
  key.pictureIndex = k % 2;
  key.modelIndex = 3 + k;
  key.billboard = static_cast<uint8_t>(1 + k);
  key.emitInterval = static_cast<int16_t>(2 + k);
  key.emitCount = static_cast<int16_t>(5 + p);
  for (int c = 0; c < 4; ++c) {
    float* blocks[6] = {key.particleChannels[c].startVelocity, key.particleChannels[c].velocitySpread,
                        key.particleChannels[c].acceleration, key.particleChannels[c].secondVelocitySpread,
                        key.particleChannels[c].startOffset, key.particleChannels[c].startOffsetSpread};
    for (int b = 0; b < 6; ++b)
      for (int i = 0; i < 4; ++i) blocks[b][i] = 1000.0f * (c + 1) + 100.0f * b + 10.0f * i + k + 0.125f * p;
  }
  return key;
}

// What a reader of the version makes of FixtureKey: the fields the version lacks are zero.
inline EffectKey ExpectedKey(int32_t version, int p, int k) {
  EffectKey key = FixtureKey(p, k);
  if (version != 2009110) {
    key.modelIndex = 0;
    key.billboard = 0;
  }
  if (version == 2009000) {
    for (int c = 0; c < 4; ++c) {
      EffectParticleChannel& ch = key.particleChannels[c];
      for (float* block : {ch.startVelocity, ch.velocitySpread, ch.startOffset, ch.startOffsetSpread})
        for (int i = 0; i < 4; ++i) block[i] = 0;
      if (c != kParticleColour) ch.acceleration[3] = ch.secondVelocitySpread[3] = 0;  // three components in the file
    }
  }
  return key;
}

// One key in the version's layout: 474 bytes (2009110), 469 (2009100), 189 (2009000).
inline void PutKey(ByteBuilder& b, int32_t version, const EffectKey& k) {
  b.I32(k.frame).I32(k.spare).U8(k.on).I32(k.blend);
  for (const float* v : {k.position, k.spareVector, k.rotation, k.scale}) Floats(b, v, 3);
  Floats(b, k.colour, 4).I32(k.pictureIndex);
  if (version == 2009110) b.I32(k.modelIndex).U8(k.billboard);
  b.I16(k.emitInterval).I16(k.emitCount);
  for (const EffectParticleChannel& c : k.particleChannels) {
    if (version == 2009000) {
      const int n = &c == &k.particleChannels[kParticleColour] ? 4 : 3;
      Floats(b, c.acceleration, n);
      Floats(b, c.secondVelocitySpread, n);
    } else {
      for (const float* block : {c.startVelocity, c.velocitySpread, c.acceleration, c.secondVelocitySpread,
                                 c.startOffset, c.startOffsetSpread})
        Floats(b, block, 4);
    }
  }
}

inline size_t KeySize(int32_t version) { return version == 2009110 ? 474 : version == 2009000 ? 189 : 469; }

// Where the fixture's counted fields start, for the broken-file cases.
struct QzeOffsets {
  size_t length = 0, textureCount = 0, firstTextLength = 0, modelCount = 0, partCount = 0, firstKeyCount = 0,
         secondKeyCount = 0, secondPart = 0;
};

// The fixture: length 120; textures ("pics", "spark.bmp") and ("pics\sub", "ring.bmp"); in
// 2009110 one model ("models", "ball.x"); part 0 "sprite" (kind 0, names "second" and "third",
// three keys, offset (1.5, -2, 3)); part 1 "emitter" (kind 1, empty names, one key, offset 0).
inline std::vector<uint8_t> BuildQze(int32_t version, QzeOffsets* at = nullptr, const char* magic = "QZE ") {
  QzeOffsets o;
  ByteBuilder b = QzeHeader(version, magic);
  o.length = b.size();
  b.I32(120);
  o.textureCount = b.size();
  b.I32(2);
  o.firstTextLength = b.size();
  b.Text("pics").Text("spark.bmp").Text("pics\\sub").Text("ring.bmp");
  if (version == 2009110) {
    o.modelCount = b.size();
    b.I32(1).Text("models").Text("ball.x");
  }
  o.partCount = b.size();
  b.I32(2);
  b.Text("sprite").I32(0).Text("second").Text("third");
  o.firstKeyCount = b.size();
  b.I32(3);
  for (int k = 0; k < 3; ++k) {
    const size_t before = b.size();
    PutKey(b, version, FixtureKey(0, k));
    EXPECT_EQ(b.size() - before, KeySize(version));
  }
  b.F32(1.5f).F32(-2.0f).F32(3.0f);
  o.secondPart = b.size();
  b.Text("emitter").I32(1).Text("").Text("");
  o.secondKeyCount = b.size();
  b.I32(1);
  PutKey(b, version, FixtureKey(1, 0));
  b.F32(0).F32(0).F32(0);
  if (at) *at = o;
  return b.bytes;
}

inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 2009110 effect of the given length with no pictures, one model (folder, file) and one part
// of kind 4 holding the given keys.
inline std::vector<uint8_t> BuildModelPartQze(int32_t length, const std::string& folder, const std::string& file,
                                              const std::vector<EffectKey>& keys) {
  ByteBuilder b = QzeHeader(2009110);
  b.I32(length).I32(0);
  b.I32(1).Text(folder).Text(file);
  b.I32(1).Text("model").I32(kEffectPartModel).Text("").Text("");
  b.I32(static_cast<int32_t>(keys.size()));
  for (const EffectKey& key : keys) PutKey(b, 2009110, key);
  b.F32(0).F32(0).F32(0);
  return b.bytes;
}
