#!/usr/bin/env bash
# Resident memory of the player over a long run, headless, under a set CPU load:
#   bash bench/soak.sh [WORK_FOLDER] [SECONDS] [BUSY_PROCESSES] [BUILD_DIR]
# WORK_FOLDER is the folder that holds the work's Data folder (default BUILD_DIR, the demo movie);
# SECONDS the length of the run (default 720, at least 61); BUSY_PROCESSES the number of busy-loop
# processes that load the CPU meanwhile (default 0, a quiet machine; the machine's core count,
# `nproc`, loads it fully); BUILD_DIR the build folder that holds qzplayer (default build).
# It prints the resident set (VmRSS of /proc/<pid>/status) and its peak (VmHWM) one minute in and
# at the end, and how much each grew between the two. On a loaded machine frames come late and the
# main loop runs up to five update steps a pass, so what the busiest frames leave held shows here.
set -euo pipefail
build=${4:-build}
work_folder=${1:-$build}
seconds=${2:-720}
busy=${3:-0}
[ -x "$build/qzplayer" ] || { echo "soak: build qzplayer first ($build)" >&2; exit 2; }
[ -d "$work_folder/Data" ] || { echo "soak: no Data folder in $work_folder" >&2; exit 2; }
[ "$seconds" -gt 60 ] || { echo "soak: the run must last more than 60 seconds" >&2; exit 2; }
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# The player plays the Data folder beside its executable: a copy of it sits beside a link to the
# work's Data folder.
run=$(mktemp -d /tmp/qz_soak_XXXXXX)
loaders=()
player=
finish() {
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$player" ]; then kill -KILL "$player" 2>/dev/null || true; fi
  rm -rf "$run"
}
trap finish EXIT
cp "$build/qzplayer" "$run/"
ln -s "$(cd "$work_folder" && pwd)/Data" "$run/Data"

for ((i = 0; i < busy; ++i)); do
  bash -c 'while :; do :; done' &
  loaders+=($!)
done

(cd "$run" && exec ./qzplayer >/dev/null 2>"$run/stderr.txt") &
player=$!

# VmRSS and VmHWM in KiB, or nothing once the player has ended.
memory() {
  awk '/^VmRSS:/ { rss = $2 } /^VmHWM:/ { hwm = $2 } END { if (rss) print rss, hwm }' \
    "/proc/$player/status" 2>/dev/null || true
}
sample() {
  local m
  m=$(memory)
  [ -n "$m" ] || { echo "soak: the player ended early; its stderr:" >&2; cat "$run/stderr.txt" >&2; exit 1; }
  echo "$m"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

sleep 60
first=$(sample)
sleep "$((seconds - 60))"
last=$(sample)
read -r rss1 hwm1 <<<"$first"
read -r rss2 hwm2 <<<"$last"
kill -INT "$player"
for ((i = 0; i < 50; ++i)); do
  [ -n "$(memory)" ] || break
  sleep 0.1
done

echo "soak: $work_folder/Data for $seconds s beside $busy busy processes on $(nproc) cores"
printf 'at 1 min:  VmRSS %7.1f MiB, VmHWM %7.1f MiB\n' "$(mib "$rss1")" "$(mib "$hwm1")"
printf 'at %d s: VmRSS %7.1f MiB, VmHWM %7.1f MiB\n' "$seconds" "$(mib "$rss2")" "$(mib "$hwm2")"
printf 'growth:    VmRSS %+7.1f MiB (%+.1f%%), VmHWM %+7.1f MiB (%+.1f%%)\n' \
  "$(mib "$((rss2 - rss1))")" "$(awk -v a="$rss2" -v b="$rss1" 'BEGIN { print 100 * (a - b) / b }')" \
  "$(mib "$((hwm2 - hwm1))")" "$(awk -v a="$hwm2" -v b="$hwm1" 'BEGIN { print 100 * (a - b) / b }')"
