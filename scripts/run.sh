#!/usr/bin/env bash
# Builds the player and the demo work, then plays it (headless when there is no display). Only what
# playing needs is installed and built; scripts/test.sh builds the tests into the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh play
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
fi
# A tree that test.sh configured keeps its tests; a new one is configured for playing alone.
if [ -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
else
  cmake --preset default -DQZ_TESTS=OFF >/dev/null
fi
cmake --build --preset default --target qzplayer demo_work
exec build/qzplayer "$@"
