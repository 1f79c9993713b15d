// Textures of a model slot: loaded into the slot's ModelRuntime texture list, on the thread that
// reads the model file.
#pragma once
#include <cstdint>

// Texture i of the model in the slot, from path. Nothing when i is outside the runtime's list.
void LoadModelTexture(int32_t slot, int32_t index, const char* path);
