#!/usr/bin/env bash
# On a display (its own Xvfb), a work whose entry file is refused shows a message box; SIGTERM or
# Ctrl+C (SIGINT) while the box is shown ends the box, and the player closes with exit code 0 and
# leaves no process behind. Exit 77 (skipped) without Xvfb.
set -u
player=$1
signal=${2:-TERM}
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$player" "$work/qzplayer"
mkdir -p "$work/Data"
printf 'NOT A MOVIE FILE' >"$work/Data/Movie.QZV"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for (( i = 0; i < 100; ++i )); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }

DISPLAY=:$(cat "$work/display") SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$work/qzplayer" 2>"$work/stderr.txt" &
pid=$!
children() { ps -o pid= --ppid "$pid" 2>/dev/null | tr -d ' '; }
shown=""
for (( i = 0; i < 300; ++i )); do
  if grep -qF "QZV形式ではありません" "$work/stderr.txt" 2>/dev/null && [ -n "$(children)" ]; then shown=$(children); break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$shown" ] || { echo "no message box on show"; cat "$work/stderr.txt"; kill -KILL "$pid" 2>/dev/null; exit 1; }
sleep 0.3
kill -"$signal" "$pid"
for (( i = 0; i < 200; ++i )); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the player still runs 10 s after SIG$signal with its box on show"; cat "$work/stderr.txt"
  kill -KILL "$pid" $shown 2>/dev/null
  exit 1
fi
wait "$pid"
code=$?
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/stderr.txt"; exit 1; }
for box in $shown; do
  if kill -0 "$box" 2>/dev/null; then echo "the box's process $box is left"; kill -KILL "$box"; exit 1; fi
done
echo "SIG$signal ended the box and the player closed with exit code 0"
