#include "sound/wave_sound.h"

// No sound output exists yet: starting reports failure and the list is always empty.
bool SoundInit() { return false; }
void SoundShutdown() {}
void FreeAllWaveSounds() {}
