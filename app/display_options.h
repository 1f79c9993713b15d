// The display options that rebuild the device (vertical sync and antialiasing, with the canvases
// released around the reset), and the window size that follows the back buffer after a reset.
#pragma once
#include <cstdint>

namespace QZ {
void V_SyncSet(uint8_t wait);  // windowed: the present interval changes and the device is reset
}  // namespace QZ
void SetAntiAlias(uint8_t on);  // four samples when the device has them; windowed only
void SyncWindowSize();          // the window size globals, the shadow quad and the media window
