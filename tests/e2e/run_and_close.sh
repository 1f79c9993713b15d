#!/usr/bin/env bash
# Plays a work (an empty one, a copy of the Data folder given second, or with "none" second no Data
# folder at all), then sends the desktop's close (SIGTERM) and checks the exit code. The signal comes
# once the start-up log has ended, or, with "at-once" third, as soon as the player has taken the
# signal over, before its window exists. QZ_EXPECT_STDERR: a text the player's stderr must hold; the
# close waits for it (at most 30 s). QZ_REPLACE: "name=file", a file of the work's Data folder
# replaced by the given one after the copy.
set -u
player=$1
data=${2:-}
when=${3:-after-start-up}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$player" "$work/qzplayer"
if [ "$data" != none ]; then mkdir -p "$work/Data"; fi
if [ -n "$data" ] && [ "$data" != none ]; then cp -r "$data/." "$work/Data/"; fi
if [ -n "${QZ_REPLACE:-}" ]; then cp "${QZ_REPLACE#*=}" "$work/Data/${QZ_REPLACE%%=*}"; fi
"$work/qzplayer" 2>"$work/stderr.txt" &
pid=$!

alive() { kill -0 "$pid" 2>/dev/null; }
catches_sigterm() {  # bit 15 (SIGTERM) of the caught-signal mask
  local mask
  # Until the exec the process is this script's fork, which catches SIGTERM for the EXIT trap.
  [ "/proc/$pid/exe" -ef "$work/qzplayer" ] || return 1
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
started() { grep -qF "QZ.LibInit() 初期化 終了" "$work/stderr.txt"; }
expected() { grep -qF -- "${QZ_EXPECT_STDERR//@WORK@/$work}" "$work/stderr.txt"; }
wait_for() {  # condition, tenths of a second
  local i
  for (( i = 0; i < $2 * 10; ++i )); do
    "$1" && return 0
    alive || return 1
    sleep 0.01
  done
  return 1
}

if [ "$when" = at-once ]; then
  if ! wait_for catches_sigterm 100; then
    echo "the player never took SIGTERM over"; cat "$work/stderr.txt"; exit 1
  fi
else
  if ! wait_for started 300; then
    echo "no end of the start-up log on stderr"; cat "$work/stderr.txt"; exit 1
  fi
fi
if [ -n "${QZ_EXPECT_STDERR:-}" ]; then wait_for expected 300; fi
if ! alive; then
  echo "the player ended before it was closed"; cat "$work/stderr.txt"; exit 1
fi
kill -TERM "$pid"
wait "$pid"
code=$?
if [ "$code" -ne 0 ]; then
  echo "exit code $code"; cat "$work/stderr.txt"; exit 1
fi
if [ -n "${QZ_EXPECT_STDERR:-}" ] && ! grep -qF -- "${QZ_EXPECT_STDERR//@WORK@/$work}" "$work/stderr.txt"; then
  echo "stderr does not say: ${QZ_EXPECT_STDERR//@WORK@/$work}"; cat "$work/stderr.txt"; exit 1
fi
if [ -n "$data" ] && [ "$data" != none ] && grep -qE "形式ではありません|読み込むことができません" "$work/stderr.txt"; then
  echo "the work's entry file was refused"; cat "$work/stderr.txt"; exit 1
fi
echo "closed with exit code 0"
