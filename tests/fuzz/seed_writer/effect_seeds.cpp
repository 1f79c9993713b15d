// .QZE seeds: each version's layout from the effect tests' builder, an effect with a model part that
// names the target's model, and what the engine's writer makes of a 2009000 file.
#include <cstdio>

#include "content/effect_data.h"
#include "seeds.h"
#include "tests/effect/qze_builder.h"

namespace {

// A model part over the target's "models\ball.qzp" and an emitter that emits every step.
std::vector<uint8_t> ModelEffect() {
  ByteBuilder b = QzeHeader(2009110);
  b.I32(30).I32(1).Text("pics").Text("spark.bmp").I32(1).Text("models").Text("ball.qzp");
  EffectKey model = FixtureKey(0, 0);
  model.on = 1;
  model.modelIndex = 0;
  model.pictureIndex = 0;
  EffectKey emitter = model;
  emitter.emitInterval = 1;
  emitter.emitCount = 4;
  b.I32(2);
  b.Text("ball").I32(kEffectPartModel).Text("").Text("").I32(1);
  PutKey(b, 2009110, model);
  b.F32(0).F32(0).F32(0);
  b.Text("sparks").I32(kEffectPartEmitter).Text("").Text("").I32(1);
  PutKey(b, 2009110, emitter);
  b.F32(0).F32(0).F32(0);
  return b.bytes;
}

}  // namespace

void WriteEffectSeeds() {
  for (int32_t version : {2009000, 2009100, 2009110})
    WriteSeed("qze", "fixture-" + std::to_string(version) + ".qze", BuildQze(version));
  WriteSeed("qze", "model-2009110.qze", ModelEffect());
  EffectData data;
  const std::vector<uint8_t> old = BuildQze(2009000);
  if (!ReadQzeImage(&data, old.data(), old.size(), "seed")) return;
  if (WriteQzeFile(&data, "/tmp", "qz-seed-writer.qze")) {
    WriteSeed("qze", "writer-2009110.qze", ReadHostFile("/tmp/qz-seed-writer.qze"));
    std::remove("/tmp/qz-seed-writer.qze");
  }
}
