#include "sound/media.h"

// No media backend exists yet: nothing plays, so there is never a video or a loop to restart.
namespace Media {
bool Play(const char*, uint8_t) { return false; }
void Stop() {}
void MoveWindowTo(int32_t, int32_t, int32_t, int32_t) {}
bool IsVideoPlaying() { return false; }
bool IsLooping() { return false; }
void Replay() {}
}  // namespace Media
