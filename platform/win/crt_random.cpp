#include "platform/win/crt_random.h"

#include <cstdint>

namespace crt {

// The Windows C library keeps this state per thread, starting at 1 in every thread.
thread_local uint32_t t_state = 1;

void srand(unsigned int seed) { t_state = seed; }

int rand() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7fff);
}

}  // namespace crt
