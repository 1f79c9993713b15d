#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the sanitizer build.
# QZ_JOBS=N limits the build and test jobs (a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cmake --preset default -DQZ_TESTS=ON >/dev/null
cmake --build --preset default ${QZ_JOBS:+-j $QZ_JOBS}
ctest --preset default ${QZ_JOBS:+-j $QZ_JOBS}
if [ "${QZ_SKIP_ASAN:-0}" != 1 ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan ${QZ_JOBS:+-j $QZ_JOBS}
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan ${QZ_JOBS:+-j $QZ_JOBS}
fi
