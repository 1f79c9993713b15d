// Loaded effect definitions: the EffectData store of the scene record, the .QZE file (versions
// 2009000, 2009100 and 2009110 read, 2009110 written) and the per-part key tables.
// A reference into the store is valid only until the next Effect::DataCreate (the store may move).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/effect_records.h"

namespace Effect {
int32_t DataCreate();  // reuses the first record not in use, else appends; the index
namespace Data::Parts {
int32_t Create(EffectData* data);  // appends a reset part; its index, -1 without data
}  // namespace Data::Parts
}  // namespace Effect

void ResetEffectData(EffectData* data);  // empty, version 2009110, length 60, not looping, free
void DeleteEffectData(int32_t index);    // clears the in-use byte
void ClearEffectDataStore();             // frees every record and empties the store
EffectData* GetEffectData(int32_t index);  // null outside the store
EffectData* GetEffectDataInUse(int32_t index);  // null outside the store and for a free record
int32_t GetEffectDataCount();
void ResetEffectPart(EffectPart* part);
EffectPart* GetEffectPart(const EffectData* data, int32_t index);  // null outside the parts
int32_t GetEffectPartCount(const EffectData* data);
void DeleteEffectPart(EffectData* data, int32_t index);  // later parts move down; every particle is cleared

// Loads folder\file: the record's index, or -1 (open failure logged; wrong magic and versions
// outside 2009000..2009110 shown in a message box; a refused body logged).
int32_t QZE_Load(const char* folder, const char* file);
// The body of the file at path in its own version into the record at index (textures and models
// not yet loaded). False when the file refuses to be read (a negative count), with a log line.
bool ReadQzeBody(int32_t index, const char* path);
// The same on a file image, into a reset record; what the body readers and the fuzz target share.
// False for a refused file; a file cut short or over its limits keeps what was read whole.
bool ReadQzeImage(EffectData* data, const uint8_t* bytes, size_t size, const char* path);
// Folder, file and their join "folder\file" into the record; false when one does not fit its field.
bool StoreEffectPath(EffectData* data, const char* folder, const char* file);
bool WriteQzeFile(EffectData* data, const char* folder, const char* file);  // 2009110; false when it cannot write

void BuildEffectKeyTables(EffectData* data);
// The key table entry of the part at effect frame f: the local frame f - k0, or -1 outside the
// table or the part's span (a frame below 0 included). A part is active where it is 0 or more.
int32_t EffectPartLocalFrame(const EffectPart& part, int32_t frame);
