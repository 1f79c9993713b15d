#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the sanitizer build, then the tests
# that run threads of their own under the thread sanitizer (their programs alone).
# QZ_JOBS=N limits the build and test jobs (a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."
# The engine's folders include only downward (cheap, so first).
bash scripts/check_layers.sh
bash scripts/deps.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cmake --preset default -DQZ_TESTS=ON >/dev/null
cmake --build --preset default ${QZ_JOBS:+-j $QZ_JOBS}
ctest --preset default ${QZ_JOBS:+-j $QZ_JOBS}
if [ "${QZ_SKIP_ASAN:-0}" != 1 ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan ${QZ_JOBS:+-j $QZ_JOBS}
  # The sanitizer options are the test preset's (CMakePresets.json), among them
  # intercept_tls_get_addr=0: the sanitizer runtime's own record of dynamically loaded modules'
  # thread-local blocks guesses each block's bounds, and when glibc's block happens to start 16
  # bytes into a page it reads the allocator's chunk header as those bounds; LeakSanitizer's tracer
  # then scans from a small bogus address and crashes after the test has passed ("Tracer caught
  # signal 11", at an address near 0x1168; which test depends on the heap's layout, so on the
  # machine and folder). The blocks stay reachable without it, through the thread's own pointer to
  # them, so a leak is still found.
  ctest --preset asan ${QZ_JOBS:+-j $QZ_JOBS}
fi
if [ "${QZ_SKIP_TSAN:-0}" != 1 ]; then
  tsan_start=$SECONDS
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target qz_threaded_tests ${QZ_JOBS:+-j $QZ_JOBS}
  # Reports inside Mesa's llvmpipe and libgomp are the libraries' own (tests/tsan.supp, named by the
  # test preset).
  ctest --preset tsan -L threaded ${QZ_JOBS:+-j $QZ_JOBS}
  echo "tsan: threaded tests built and run in $((SECONDS - tsan_start)) s"
fi
