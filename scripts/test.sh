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
  # Now and then LeakSanitizer's tracer itself crashes at the end of a passed test ("Tracer caught
  # signal 11", inside the runtime while it stops the process's threads; seen on about one test in a
  # thousand). Such a test is run again, up to twice; a leak or any other failure repeats and still
  # fails the run.
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan --repeat until-pass:3 ${QZ_JOBS:+-j $QZ_JOBS}
fi
if [ "${QZ_SKIP_TSAN:-0}" != 1 ]; then
  tsan_start=$SECONDS
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target qz_threaded_tests ${QZ_JOBS:+-j $QZ_JOBS}
  # Reports inside Mesa's llvmpipe and libgomp are the libraries' own (tests/tsan.supp).
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1" ctest --preset tsan -L threaded ${QZ_JOBS:+-j $QZ_JOBS}
  echo "tsan: threaded tests built and run in $((SECONDS - tsan_start)) s"
fi
