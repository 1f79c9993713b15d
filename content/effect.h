// Effects with particles: playing instances of loaded effect definitions.
#pragma once
#include <cstdint>

int32_t Effect_InstanceCount();        // entries of the instance store (null ones included)
void FindEffectKeys(int32_t instance);  // the current and next key of every part at the instance frame
void DrawEffectParticles();
void AdvanceEffectInstances(float step);  // once per update step
void UpdateEffectParticles(float step);   // once per update step (again inside the movie step)            // the 2D overlay: every live particle
