#include "sound/bgm.h"

// No music backend exists yet: starting reports failure and there is never anything to stop.
bool BgmInit() { return false; }
void BgmShutdown() {}
bool BgmPlay(const char*, int32_t) { return false; }
void BgmStop() {}
