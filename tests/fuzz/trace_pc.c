/* Edge coverage for AFL++ from GCC's -fsanitize-coverage=trace-pc. GCC calls this at the start of
   every instrumented block; the return address names the block. The block's offset in the
   executable (the same in every run, whatever the load address) is hashed to 16 bits, and the
   previous block with the current one counts one edge in AFL's 64 KiB map. This file is compiled
   without coverage (it would call itself) and without sanitizers (it runs for every block). */
#include <stdint.h>

extern unsigned char* __afl_area_ptr; /* AFL's map; a dummy area until the fork server sets it */
extern const char __executable_start[];

static __thread uintptr_t g_previous;

void __sanitizer_cov_trace_pc(void) {
  const uint64_t offset = (uint64_t)((uintptr_t)__builtin_return_address(0) - (uintptr_t)__executable_start);
  const uintptr_t current = (uintptr_t)((offset * UINT64_C(0x9E3779B97F4A7C15)) >> 48);
  __afl_area_ptr[current ^ g_previous]++;
  g_previous = current >> 1;
}
