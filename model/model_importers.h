// Readers of foreign model files, chosen by extension. Each fills the model of the slot.
#pragma once
#include <cstdint>

bool ReadDxfModel(int32_t slot, const char* path);
bool ReadLwoModel(int32_t slot, const char* path);
bool ReadMqoModel(int32_t slot, const char* path);
bool ReadMxModel(int32_t slot, const char* path);
bool ReadRokModel(int32_t slot, const char* path);
bool ImportXModel(int32_t slot, const char* path);
