// Test hooks of the AVI writer and the compressor chooser.
#pragma once
#include <cstdint>

void ICCompressorCancelNextForTest();          // the next ICCompressorChoose answers as a cancel
void AviSetRiffLimitForTest(uint64_t bytes);   // the most bytes of one RIFF chunk; 0 restores 1 GiB
void AviFailFrameWritesForTest(int count);     // the next count frame writes fail as on a full disk
