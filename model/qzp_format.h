// The .QZP model file: one Model3 with mesh, skin weights, faces, texture names, materials with
// their sub-meshes, motions with per-material UV tracks and bones with one key list per motion.
// Read in versions 2004002, 2005000, 2006000, 2008000, 2009000 and 2020000; written as 2020000.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Model3;

constexpr int32_t kQzpVersions[] = {2004002, 2005000, 2006000, 2008000, 2009000, 2020000};
constexpr int32_t kQzpMaxMotions = 256;         // each motion carries 256 UV tracks (about 100 KB)
constexpr int32_t kQzpMaxTextures = 1024;        // three per material at most are ever named
constexpr int32_t kQzpMaxKeysWithoutData = 4096;  // 2004002 key lists give a count but no keys

enum class QzpLoadResult {
  kLoaded,           // the body was read, whole or as far as the file goes (or, for an unlisted version
                     // inside the range, skipped)
  kVersionRejected,  // too old or too new: the message box was shown, the model is left as it was
  kMalformed,        // a count or length broke its field: the model is left as it was
};

enum class QzpRead {
  kWhole,
  kShort,    // the file ended early: every record read whole is kept, the rest keeps its defaults
  kRefused,  // a count or length broke its field
};

struct QzpError {
  char message[256];                 // where the read stopped, for a short or refused file
  std::vector<std::string> repairs;  // the first records whose out-of-range index was mended
  int32_t repairCount = 0;           // every record mended
};

// The loader: checks the version, reads the body into a fresh record, commits what it read into the
// slot's model unless the file was refused, then loads the textures and applies the fix-ups.
QzpLoadResult LoadQzpModelChecked(int32_t slot, int32_t version, const char* path);
bool LoadQzpModel(int32_t slot, int32_t version, const char* path);  // true when loaded

// Reads a whole file image (magic, version and body) into a record in its new-model state. An index
// outside its array inside a record is mended there (a face naming a position past the positions is
// dropped; a face's material, a texture index and a bone parent outside theirs become 0) and noted
// in error's repairs.
QzpRead ReadQzpBody(Model3* model, const uint8_t* data, size_t size, QzpError* error);

// Writes the model as version 2020000; false when the file cannot be created or a write falls short.
bool WriteQzpModel(Model3* model, const char* path);
// The bytes WriteQzpModel writes (for callers that keep the file in memory).
void SerializeQzpModel(Model3* model, std::vector<uint8_t>* out);
