// Motions of a model: switching the current motion (with a blend between the poses).
#pragma once
#include <cstdint>

struct Model3;

// Switches the model to a motion with no blend time; false for a null model, an index outside
// the model's motions or the motion already current.
bool SetMotion(Model3* model, int32_t motion);
