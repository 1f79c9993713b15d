// The .QZB file: the reader of versions 2004000 and 2004020 (one layout) and the writer of 2004000.
#pragma once
#include <cstddef>
#include <cstdint>

struct Bone2DModel;

enum class QzbReadResult {
  kRead,      // the whole file
  kCutShort,  // the file ends early: the records read whole are kept, the counts lowered to them
  kRefused,   // a count or length past its fixed limit: nothing of the file may be used
};

// Reads a whole file image (magic and version included) into a model fresh from Bone2D_New.
// problem receives the reason of a refusal or of the cut.
QzbReadResult ReadQzbImage(Bone2DModel* model, const uint8_t* data, size_t size, char* problem,
                           size_t problemSize);
// Sets the model's version to the current one and writes it; false when the file cannot be made.
bool WriteQzbFile(Bone2DModel* model, const char* path);
