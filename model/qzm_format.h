// The QZM file: a model's motion list (names and lengths of its motions, three stored model values
// and the extra-motion names), without mesh, bones or keys. Version 2002040 only.
//
// Motion records are written as {int32 1, name, int32 length}; files with a further int32 between
// the name and the length are read too: a file that does not end right after its names in the
// first layout is read again in the second.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kQzmCurrentVersion = 2002040;
constexpr int32_t kQzmMaxMotions = 256;

// 1 when the file was read into the slot's model, 0 otherwise (a message box or log line says why,
// and the model is left as it was).
int32_t LoadQzmModel(int32_t slot, const char* path);
// The body of a version 2002040 file into the slot's model: false, the model unchanged, when the
// file does not open or a count or name breaks its room; a file cut short keeps the records it
// holds whole (one log line).
bool ReadQzmBody(int32_t slot, const char* path);
// 1 when written, 0 when there is no model or the file cannot be created or written whole.
int32_t WriteQzmModel(int32_t slot, const char* path);
