// Particles: short-lived sprites that emitter parts of playing effects spawn and that move with the
// acceleration of their emitter's current key. All of them live in the one list of the scene record.
#pragma once
#include <cstdint>

#include "core/effect_records.h"

constexpr int32_t kParticleLife = 90;           // update steps
constexpr int32_t kMaxLiveParticles = 100000;   // spawns beyond this are dropped

bool SpawnParticle(int32_t instance, int32_t data, int32_t part);  // false when dropped or unbound
void UpdateParticles();      // move, emit, remove the dead: one update step
void DrawParticles();        // every counted particle
void DrawParticle(EffectParticle* particle);
void RemoveParticle(int32_t index);  // later particles move down; the count drops by one
void ClearParticles();
void DestroyEffectParticleList();    // shutdown: cleared and its storage freed
EffectParticleList& GetEffectParticleList();

// What an instance deletion needs: whether any particle (counted or spawned in the last update)
// still refers to the instance, and the renumbering (later indices down one, the deleted one -1).
bool AnyParticleOfInstance(int32_t instance);
void RenumberParticlesAfterDeletion(int32_t instance);
