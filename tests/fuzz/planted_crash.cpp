// A target with two planted faults, for the test of scripts/fuzz.sh: an input whose first byte has
// its top bit set writes past a heap block, and one whose first byte is 1 loses a block. Seeded
// with plain letters, afl-fuzz finds both in its first bit flips.
#include <cstdlib>

#include "tests/fuzz/fuzz_target.h"

namespace {
__attribute__((noinline)) void LoseABlock() {
  char* volatile block = new char[64];
  block[0] = 1;
  block = nullptr;
}
}  // namespace

void FuzzSetUp() {}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (data[0] == 0x01) LoseABlock();
  if ((data[0] & 0x80) == 0) return;
  volatile char* block = static_cast<volatile char*>(std::malloc(4));
  block[4 + (data[0] & 1)] = 1;
  std::free(const_cast<char*>(block));
}
