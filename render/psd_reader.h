// Photoshop files of the one kind the engine reads: 8-bit RGB, raw or PackBits, the composite image
// as up to four channel planes.
#pragma once
#include <cstdint>
#include <cstdio>

// Four planes of width x height int32 values (red, green, blue, alpha), plane c after plane c - 1,
// rows from the top, each value one channel byte. `planes` is allocated zero-filled with calloc and
// the record with new: FreePsdImage releases both.
struct PsdImage {
  int32_t* planes = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;  // as in the file, at most 16
};

// Null when the file is missing or of another kind; nothing is logged. A file cut short still
// loads: the values it does not hold stay 0.
PsdImage* ReadPsdImage(const char* path);
void FreePsdImage(PsdImage* image);  // null does nothing

// Walks `byteCount` bytes of image-resource blocks from the file's position. The resolution block
// (id 1005) sets the two resolutions (16.16 fixed point) times 0.0006011963; the others are skipped.
// Stops at the end of the bytes or of the file; the outputs keep their values without that block.
void ReadPsdResolution(FILE* file, float* horizontal, float* vertical, int64_t byteCount);
