#include "core/avi_recording.h"

// No recorder is ever opened by the player; without one there is nothing to write.
void TakeScreenshot() {}
void AddAviFrame() {}
int32_t AviFramesPerSecond() { return 0; }
