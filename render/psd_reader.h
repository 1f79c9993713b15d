// Photoshop files of the one kind the engine reads: 8-bit RGB, raw or PackBits, the composite image
// as up to four channel planes.
#pragma once
#include <cstdint>

// Four planes of width x height int32 values (red, green, blue, alpha), plane c after plane c - 1,
// rows from the top, each value one channel byte. `planes` is allocated zero-filled with calloc and
// the record with new: FreePsdImage releases both.
struct PsdImage {
  int32_t* planes = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;  // as in the file, at most 16
};

PsdImage* ReadPsdImage(const char* path);  // null when the file is missing or of another kind
void FreePsdImage(PsdImage* image);        // null does nothing
