// The Windows C library's pseudo-random generator: a 15-bit linear congruential sequence.
// Effects and particles depend on the exact sequence, so the host's rand() is never used.
#pragma once

namespace crt {

constexpr int kRandMax = 0x7fff;  // RAND_MAX of the Windows C library

void srand(unsigned int seed);
int rand();  // 0..kRandMax; state = state * 214013 + 2531011, result = (state >> 16) & 0x7fff

}  // namespace crt
