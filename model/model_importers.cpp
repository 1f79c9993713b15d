#include "model/model_importers.h"

#include "core/log.h"

// None of these formats can be read yet: each reader logs and fails, which the loader treats as
// any failed read.
namespace {
bool NotReadable(const char* format, const char* path) {
  Log("*** Load Error *** %s は読み込めません。", path);
  LogDetail("%s reader missing", format);
  return false;
}
}  // namespace

bool ReadDxfModel(int32_t, const char* path) { return NotReadable("dxf", path); }
bool ReadLwoModel(int32_t, const char* path) { return NotReadable("lwo", path); }
bool ReadMqoModel(int32_t, const char* path) { return NotReadable("mqo", path); }
bool ReadMxModel(int32_t, const char* path) { return NotReadable("mx", path); }
bool ReadRokModel(int32_t, const char* path) { return NotReadable("rok", path); }
