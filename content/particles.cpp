#include "content/particles.h"

#include <algorithm>
#include <vector>

#include "content/effect.h"
#include "content/effect_data.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "render/scene_light.h"

namespace {

EffectParticleList& List() { return g_engineScene.particles; }

// A value in [v - s, v + s) in steps of 0.001; nothing for s <= 0.
void Spread(float* v, float s) {
  if (s > 0) *v = *v - s + RandomFloat(2 * s);
}

// The key that moves and draws a particle: the current key of its part in its instance, when the
// instance still plays the particle's effect with its part states in place.
const EffectKey* ParticleKey(const EffectParticle& particle, const EffectInstance** instanceOut = nullptr,
                             const EffectData** dataOut = nullptr) {
  const EffectInstance* instance = GetEffectInstance(particle.instance);
  if (!instance || instance->dataIndex != particle.data) return nullptr;
  const EffectData* data = GetBoundEffectData(instance);
  if (!data || particle.part < 0 || static_cast<size_t>(particle.part) >= data->parts.size()) return nullptr;
  const EffectPart& part = data->parts[static_cast<size_t>(particle.part)];
  const int32_t current = instance->partStates[static_cast<size_t>(particle.part)].currentKey;
  if (current < 0 || current >= std::min(part.keyCount, kEffectMaxKeys)) return nullptr;
  if (instanceOut) *instanceOut = instance;
  if (dataOut) *dataOut = data;
  return &part.keys[current];
}

// Components first..end - 1 of a starting quantity: the velocity spread by the velocity spread, then
// by the second spread; the value moved by the start offset, then spread by the offset spread. The
// order decides which rand() value each spread takes.
void SpreadStart(ParticleQuantity* q, const EffectParticleChannel& c, int first, int end) {
  for (int i = first; i < end; ++i) Spread(&q->velocity[i], c.velocitySpread[i]);
  for (int i = first; i < end; ++i) Spread(&q->velocity[i], c.secondVelocitySpread[i]);
  for (int i = first; i < end; ++i) q->value[i] += c.startOffset[i];
  for (int i = first; i < end; ++i) Spread(&q->value[i], c.startOffsetSpread[i]);
}

// A key's accelerations, copied out so that the adds into the particles need not reload them.
struct Accelerations {
  float a[4][4];
  explicit Accelerations(const EffectKey& key) {
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t k = 0; k < 4; ++k) a[c][k] = key.particleChannels[c].acceleration[k];
  }
};

// One update step of a particle's quantities: acceleration into velocity, velocity into value.
void Move(EffectParticle* particle, const Accelerations& acceleration) {
  for (int32_t c = 0; c < 4; ++c) {
    ParticleQuantity& q = particle->quantities[c];
    for (int32_t k = 0; k < 4; ++k) {
      q.velocity[k] += acceleration.a[c][k];
      q.value[k] += q.velocity[k];
    }
  }
}

// One particle from the part's current state (the caller has just interpolated it) and its key,
// appended beyond the count.
void AppendParticle(const EffectInstance& instance, int32_t instanceIndex, int32_t dataIndex, int32_t partIndex,
                    const EffectPart& part, const EffectKey& key) {
  const EffectParticleChannel* ch = key.particleChannels;

  EffectParticle p;
  p.life = kParticleLife;
  p.instance = instanceIndex;
  p.data = dataIndex;
  p.part = partIndex;

  // Position: the part's place plus the instance position, for either kind (the drawing of a
  // world instance's particles adds its projected point on top).
  ParticleQuantity* q = p.quantities;
  for (int i = 0; i < 3; ++i) {
    q[kParticlePosition].value[i] = part.currentPosition[i] + instance.position[i];
    q[kParticlePosition].velocity[i] = ch[kParticlePosition].startVelocity[i];
  }
  SpreadStart(&q[kParticlePosition], ch[kParticlePosition], 0, 2);
  // Rotation: only z.
  q[kParticleRotation].value[2] = part.currentRotation[2] + instance.rotation[2];
  q[kParticleRotation].velocity[2] = ch[kParticleRotation].startVelocity[2];
  SpreadStart(&q[kParticleRotation], ch[kParticleRotation], 2, 3);
  // Scale: x and y move; w stays 1.
  for (int i = 0; i < 3; ++i) q[kParticleScale].value[i] = part.currentScale[i];
  for (int i = 0; i < 2; ++i) q[kParticleScale].velocity[i] = ch[kParticleScale].startVelocity[i];
  SpreadStart(&q[kParticleScale], ch[kParticleScale], 0, 2);
  for (int i = 0; i < 4; ++i) {
    q[kParticleColour].value[i] = part.currentColour[i];
    q[kParticleColour].velocity[i] = ch[kParticleColour].startVelocity[i];
  }
  SpreadStart(&q[kParticleColour], ch[kParticleColour], 0, 4);

  List().particles.push_back(p);
}

bool ListIsFull() { return List().particles.size() >= static_cast<size_t>(kMaxLiveParticles); }

// Every emitter part whose current key is on, of every instance inside its effect's length.
void Emit() {
  bool dropped = false;
  for (int32_t i = 0; i < GetEffectInstanceCount(); ++i) {
    EffectInstance* instance = GetEffectInstance(i);
    const EffectData* data = GetBoundEffectData(instance);
    if (!data || data->parts.empty() || instance->frame < 0 || instance->frame >= data->length) continue;
    for (size_t j = 0; j < data->parts.size(); ++j) {
      const EffectPart& part = data->parts[j];
      if (part.kind != kEffectPartEmitter) continue;
      EffectPartState& state = instance->partStates[j];
      if (state.currentKey < 0 || state.currentKey >= std::min(part.keyCount, kEffectMaxKeys)) continue;
      const EffectKey& key = part.keys[state.currentKey];
      if (!key.on) continue;
      state.emissionCounter += 1;
      if (state.emissionCounter < key.emitInterval) continue;
      state.emissionCounter = 0;
      if (key.emitCount <= 0) continue;
      // Every particle of one emission starts from the same fresh part state.
      InterpolateEffectPart(instance->dataIndex, static_cast<int32_t>(j), state.currentKey, state.blendFactor);
      for (int32_t n = 0; n < key.emitCount; ++n) {
        if (ListIsFull()) {
          dropped = true;
          break;
        }
        AppendParticle(*instance, i, instance->dataIndex, static_cast<int32_t>(j), part, key);
      }
    }
  }
  if (dropped) LogDetail("*** Particle *** %d 個を超える分は出しませんでした。", kMaxLiveParticles);
}

// What the particle pass keeps from one particle to the next: the projected point of the last
// world instance drawn (the camera does not move during the pass) and the blend mode applied.
struct DrawPass {
  int32_t projectedInstance = -1;
  D3DVECTOR point{};
  bool drawn = false;            // a particle was drawn: the blend is the pass's own from here on
  int32_t applied = kBlendAlpha;  // valid once drawn
};

// ApplyBlendMode changes the device only for these modes; any other leaves the blend as it was.
bool IsAppliedBlend(int32_t mode) { return mode >= kBlendAlpha && mode <= kBlendOnePlusOne; }

// Each particle is drawn in its key's blend and the blend is set back to mode 0 after it; the
// device state is changed only where that sequence would leave it different for the next draw.
void UseBlend(DrawPass* pass, int32_t blend) {
  const bool applies = IsAppliedBlend(blend);
  if (!pass->drawn && !applies) return;  // drawn in whatever blend the pass began with
  const int32_t wanted = applies ? blend : kBlendAlpha;
  if (pass->drawn && pass->applied == wanted) return;
  SetBlendMode(wanted);
  ApplyBlendMode();
  pass->applied = wanted;
}

void EndPass(DrawPass* pass) {
  if (!pass->drawn) return;
  SetBlendMode(kBlendAlpha);
  ApplyBlendMode();
}

void DrawOne(EffectParticle* particle, DrawPass* pass) {
  const EffectInstance* instance = nullptr;
  const EffectData* data = nullptr;
  const EffectKey* key = ParticleKey(*particle, &instance, &data);
  if (!key || key->pictureIndex < 0 || static_cast<size_t>(key->pictureIndex) >= data->textures.size()) return;
  const int32_t picture = data->textures[static_cast<size_t>(key->pictureIndex)].resourceId;
  if (picture < 0) return;
  ParticleQuantity* q = particle->quantities;
  for (float& s : q[kParticleScale].value) s = std::max(s, 0.0f);
  for (float& c : q[kParticleColour].value) c = c > 0 ? std::min(c, 255.0f) : 0.0f;
  int32_t x = TruncateCoordinate(q[kParticlePosition].value[0]);
  int32_t y = TruncateCoordinate(q[kParticlePosition].value[1]);
  if (instance->kind == kEffectInstanceWorld) {
    if (pass->projectedInstance != particle->instance) {
      ProjectToScreen(&pass->point, instance->position[0], instance->position[1], instance->position[2]);
      pass->projectedInstance = particle->instance;
    }
    if (pass->point.z < 0) return;
    x += TruncateCoordinate(pass->point.x);
    y += TruncateCoordinate(pass->point.y);
  }
  UseBlend(pass, key->blend);
  DrawEffectPictureInBlend(picture, x, y, q[kParticleRotation].value[2], q[kParticleScale].value[0],
                           q[kParticleScale].value[1], q[kParticleColour].value);
  pass->drawn = true;
}

}  // namespace

EffectParticleList& GetEffectParticleList() { return List(); }

bool SpawnParticle(int32_t instanceIndex, int32_t dataIndex, int32_t partIndex) {
  EffectInstance* instance = GetEffectInstance(instanceIndex);
  EffectData* data = GetBoundEffectData(instance);
  if (!data || instance->dataIndex != dataIndex || partIndex < 0 || static_cast<size_t>(partIndex) >= data->parts.size())
    return false;
  if (ListIsFull()) return false;
  const EffectPartState& state = instance->partStates[static_cast<size_t>(partIndex)];
  const EffectPart& part = data->parts[static_cast<size_t>(partIndex)];
  if (state.currentKey < 0 || state.currentKey >= std::min(part.keyCount, kEffectMaxKeys)) return false;
  InterpolateEffectPart(dataIndex, partIndex, state.currentKey, state.blendFactor);
  AppendParticle(*instance, instanceIndex, dataIndex, partIndex, part, part.keys[state.currentKey]);
  return true;
}

void UpdateParticles() {
  EffectParticleList& list = List();
  ParticleArray& particles = list.particles;
  const size_t counted = particles.size();
  list.count = static_cast<int32_t>(counted);
  // Particles of one emission lie together: their key is looked up once for the run.
  int32_t runInstance = -2, runData = -2, runPart = -2;
  bool moves = false;
  Accelerations acceleration(EffectKey{});
  size_t dead = 0;
  bool deadInFront = true;
  for (size_t r = 0; r < counted; ++r) {
    EffectParticle& particle = particles[r];
    particle.life -= 1;
    if (particle.instance != runInstance || particle.data != runData || particle.part != runPart) {
      runInstance = particle.instance;
      runData = particle.data;
      runPart = particle.part;
      const EffectKey* key = ParticleKey(particle);
      moves = key != nullptr;
      if (key) acceleration = Accelerations(*key);
    }
    if (moves) Move(&particle, acceleration);
    if (particle.life >= 1) continue;
    deadInFront = deadInFront && dead == r;
    ++dead;
  }
  Emit();
  // Removing each dead particle in turn leaves the others in their order. Emission reads no
  // particle, so the removal may wait until here, as the step has it.
  if (deadInFront) {
    particles.erase(0, dead);
  } else if (dead > 0) {
    EffectParticle* end = particles.begin() + counted;
    EffectParticle* last = std::remove_if(particles.begin(), end, [](const EffectParticle& p) { return p.life < 1; });
    particles.erase(static_cast<size_t>(last - particles.begin()), counted);
  }
  list.count = static_cast<int32_t>(counted - dead);
}

void DrawParticles() {
  EffectParticleList& list = List();
  const int32_t count = std::min(list.count, static_cast<int32_t>(list.particles.size()));
  DrawPass pass;
  for (int32_t i = 0; i < count; ++i) DrawOne(&list.particles[static_cast<size_t>(i)], &pass);
  EndPass(&pass);
}

void DrawParticle(EffectParticle* particle) {
  DrawPass pass;
  DrawOne(particle, &pass);
  EndPass(&pass);
}

void RemoveParticle(int32_t index) {
  EffectParticleList& list = List();
  if (index < 0 || static_cast<size_t>(index) >= list.particles.size()) return;
  list.particles.erase(static_cast<size_t>(index), static_cast<size_t>(index) + 1);
  if (index < list.count) list.count -= 1;  // a particle beyond the count was never counted
}

void ClearParticles() {
  List().particles.clear();
  List().count = 0;
}

void DestroyEffectParticleList() {
  List().particles.release();
  List().count = 0;
}

bool AnyParticleOfInstance(int32_t instance) {
  for (const EffectParticle& p : List().particles)
    if (p.instance == instance) return true;
  return false;
}

void RenumberParticlesAfterDeletion(int32_t instance) {
  for (EffectParticle& p : List().particles) {
    if (p.instance > instance) p.instance -= 1;
    else if (p.instance == instance) p.instance = -1;
  }
}
