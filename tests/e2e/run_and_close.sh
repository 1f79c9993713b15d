#!/usr/bin/env bash
# Plays a work for a moment (an empty one, or a copy of the Data folder given second), then sends
# the desktop's close (SIGTERM) and checks the exit code.
set -u
player=$1
data=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$player" "$work/qzplayer"
mkdir -p "$work/Data"
if [ -n "$data" ]; then cp -r "$data/." "$work/Data/"; fi
"$work/qzplayer" 2>"$work/stderr.txt" &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the player ended before it was closed"; cat "$work/stderr.txt"; exit 1
fi
kill -TERM "$pid"
wait "$pid"
code=$?
if [ "$code" -ne 0 ]; then
  echo "exit code $code"; cat "$work/stderr.txt"; exit 1
fi
if [ -n "$data" ] && grep -q "QZA" "$work/stderr.txt"; then
  echo "the work's entry file was refused"; cat "$work/stderr.txt"; exit 1
fi
echo "closed with exit code 0"
