// A target with a planted fault, for the test of scripts/fuzz.sh: an input whose first byte has its
// top bit set writes past a heap block. Seeded with plain letters, afl-fuzz finds it in its first
// bit flips.
#include <cstdlib>

#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (data[0] & 0x80) == 0) return;
  volatile char* block = static_cast<volatile char*>(std::malloc(4));
  block[4 + (data[0] & 1)] = 1;
  std::free(const_cast<char*>(block));
}
