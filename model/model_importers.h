// Readers and writers of foreign model files, chosen by extension. Each reader reads into a fresh
// record and puts it into the slot's model only when the read is whole; a refused file (false)
// leaves the slot's model as it was and logs "*** Load Error *** <reason> (<path>)".
// The x file's importer is in model/x_model.h.
#pragma once
#include <cstdint>

bool ReadDxfModel(int32_t slot, const char* path);
bool ReadLwoModel(int32_t slot, const char* path);
bool ReadMqoModel(int32_t slot, const char* path);
bool ReadMxModel(int32_t slot, const char* path);
bool ReadRokModel(int32_t slot, const char* path);

// The model of the slot as an LWOB file (positions x 0.1, one surface per face colour); false when
// the model has more than 65536 positions or the file cannot be written.
bool WriteLwoModel(int32_t slot, const char* path);
// The model of the slot as an .mx file; false when the file cannot be written.
bool WriteMxModel(int32_t slot, const char* path);
