#include "content/effect.h"

// No effect file can be loaded yet: the stores stay empty.
int32_t Effect_InstanceCount() { return 0; }
void FindEffectKeys(int32_t) {}
void DrawEffectParticles() {}
void AdvanceEffectInstances(float) {}
void UpdateEffectParticles(float) {}
