#include "render/psd_reader.h"

#include <cstdlib>

// No PSD reader exists yet: every file is refused, so the texture loader hands it to D3DX (which
// fails and logs the path).
PsdImage* ReadPsdImage(const char* path) { return nullptr; }

void FreePsdImage(PsdImage* image) {
  if (!image) return;
  std::free(image->planes);
  delete image;
}
