#!/usr/bin/env bash
# Builds the player and the demo work, then plays it (headless when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
fi
cmake --preset default >/dev/null
cmake --build --preset default
mkdir -p build/Data
if [ -x build/qzplayer ]; then
  exec build/qzplayer "$@"
fi
echo "The player program is not built yet; the libraries and tests built." >&2
