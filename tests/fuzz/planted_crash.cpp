// A target with three planted faults, for the test of scripts/fuzz.sh: an input whose first byte
// has its top bit set writes past a heap block, or, when its second byte is '!', reads a freed one;
// one whose first byte is 1 loses a block. Seeded with plain letters, afl-fuzz finds all three in
// its first bit flips. Cutting the '!' off turns the second fault into the first: a minimiser that
// only keeps "a crash" loses it. With QZ_FUZZ_RECORD_OPTIONS set,
// each process appends the sanitizer options it runs with to that file, one line per process.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_target.h"

namespace {
__attribute__((noinline)) void LoseABlock() {
  char* volatile block = new char[64];
  block[0] = 1;
  block = nullptr;
}
}  // namespace

void FuzzSetUp() {
  const char* record = std::getenv("QZ_FUZZ_RECORD_OPTIONS");
  if (!record) return;
  FILE* f = std::fopen(record, "a");
  if (!f) return;
  auto option = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
  };
  // __AFL_SHM_ID is set by afl-fuzz and afl-tmin for the programs they run.
  std::fprintf(f, "under_afl=%d ASAN_OPTIONS=%s LSAN_OPTIONS=%s UBSAN_OPTIONS=%s\n", std::getenv("__AFL_SHM_ID") ? 1 : 0,
               option("ASAN_OPTIONS"), option("LSAN_OPTIONS"), option("UBSAN_OPTIONS"));
  std::fclose(f);
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (data[0] == 0x01) LoseABlock();
  if ((data[0] & 0x80) == 0) return;
  volatile char* block = static_cast<volatile char*>(std::malloc(4));
  if (size >= 2 && data[1] == '!') {
    std::free(const_cast<char*>(block));
    if (block[0] == 7) std::puts("seven");  // the read of the freed block is the fault
    return;
  }
  // The write past the block is the planted fault; an optimising build sees it too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
  block[4 + (data[0] & 1)] = 1;
#pragma GCC diagnostic pop
  std::free(const_cast<char*>(block));
}
