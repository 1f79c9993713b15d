// WAVE sound effects on eight playing buffers.
#pragma once

bool SoundInit();
void SoundShutdown();
void FreeAllWaveSounds();  // empties the sound list
