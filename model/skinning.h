// The bone pose of the current frame and CPU skinning into the vertex data of the render types.
#pragma once
#include <cstdint>

struct Model3;

bool ComputeBonePose(Model3* model, int32_t slot);
bool SkinModel(Model3* model, int32_t slot);
