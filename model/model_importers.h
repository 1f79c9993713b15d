// Readers of foreign model files, chosen by extension. Each fills the model of the slot.
// The x file's importer is in model/x_model.h.
#pragma once
#include <cstdint>

bool ReadDxfModel(int32_t slot, const char* path);
bool ReadLwoModel(int32_t slot, const char* path);
bool ReadMqoModel(int32_t slot, const char* path);
bool ReadMxModel(int32_t slot, const char* path);
bool ReadRokModel(int32_t slot, const char* path);
