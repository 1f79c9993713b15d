#!/usr/bin/env bash
# Peak resident memory of the player on an empty work and on the demo work, against the plain SDL +
# OpenGL program (bench/plain_gl_window.cpp) that clears and swaps, run in turn in the same run,
# headless, SECONDS each (default 10): bash bench/player_memory.sh [BUILD_DIR] [SECONDS]
# The player plays the Data folder beside its executable, so each work gets a copy of it.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
[ -x "$build/qzplayer" ] && [ -x "$build/bench/plain_gl_window" ] && [ -d "$build/Data" ] || {
  echo "player_memory: build qzplayer and plain_gl_window first ($build)" >&2
  exit 2
}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d /tmp/qz_bench_memory_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty/Data" "$work/demo"
cp "$build/qzplayer" "$work/empty/"
cp "$build/qzplayer" "$work/demo/"
cp -r "$build/Data" "$work/demo/Data"

# The peak resident set in KiB of a command stopped (SIGINT, a window close) after the seconds.
peak() {
  local out=$work/time.txt
  /usr/bin/time -o "$out" -f %M timeout -s INT -k 5 "$seconds" "$@" >/dev/null 2>&1 || true
  tail -1 "$out"
}
plain=$(peak "$build/bench/plain_gl_window" "$((seconds + 5))")
empty=$(cd "$work/empty" && peak ./qzplayer)
demo=$(cd "$work/demo" && peak ./qzplayer)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'plain SDL + OpenGL program: %6.1f MiB\n' "$(awk -v k="$plain" 'BEGIN { print k / 1024 }')"
printf 'player, empty work:         %6.1f MiB = %s x the plain program (goal at most 1.5): %s\n' \
  "$(awk -v k="$empty" 'BEGIN { print k / 1024 }')" "$(ratio "$empty" "$plain")" \
  "$(awk -v a="$empty" -v b="$plain" 'BEGIN { print (a <= 1.5 * b) ? "met" : "NOT MET" }')"
printf 'player, demo work:          %6.1f MiB = %s x the plain program; the demo work adds %.1f MiB (recorded, no goal)\n' \
  "$(awk -v k="$demo" 'BEGIN { print k / 1024 }')" "$(ratio "$demo" "$plain")" \
  "$(awk -v a="$demo" -v b="$empty" 'BEGIN { print (a - b) / 1024 }')"
