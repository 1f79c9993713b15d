#!/usr/bin/env bash
# scripts/fuzz.sh on planted faults: a target that writes past a block when its input's first byte
# has the top bit set and loses a block when it is 1, seeded with letters. The script must fail,
# name the crash and the leak and keep each minimised (one byte) in the target's crashers/, where
# the plain replay still fails on it.
set -u
source_dir=$1
bin_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
target=$tmp/targets/planted_crash
mkdir -p "$target/seeds" "$target/crashers"
printf 'AAAAAAAAAAAAAAAA' >"$target/seeds/letters"

QZ_FUZZ_TARGETS=$tmp/targets QZ_FUZZ_OUT=$tmp/out QZ_FUZZ_BIN=$bin_dir QZ_FUZZ_SKIP_BUILD=1 \
  bash "$source_dir/scripts/fuzz.sh" planted_crash 8 >"$tmp/log" 2>&1
code=$?
fail() { echo "FAILED: $*"; cat "$tmp/log"; exit 1; }
[ "$code" -eq 1 ] || fail "fuzz.sh exited with $code, not 1"
grep -q "FAILED: .* crashed or leaked" "$tmp/log" || fail "no failure list"
kept=$(find "$target/crashers" -type f -name 'crash-*')
[ -n "$kept" ] || fail "no crash kept in crashers/"
leaked=$(find "$target/crashers" -type f -name 'leak-*')
[ -n "$leaked" ] || fail "no leak kept in crashers/"
for f in $kept $leaked; do grep -qF "$f" "$tmp/log" || fail "$f is not named in the list"; done
grep -qE "planted_crash.cpp:[0-9]+|heap-buffer-overflow" "$tmp/log" || fail "the list does not say what the crash was"
grep -q "byte(s) leaked" "$tmp/log" || fail "the list does not say what the leak was"
grep -qE '^planted_crash +[0-9.]+ ' "$tmp/log" || fail "no executions-per-second line"
for f in $kept $leaked; do
  [ "$(stat -c %s "$f")" -eq 1 ] || fail "$f is not minimised to one byte"
  if ASAN_OPTIONS=detect_leaks=1 "$bin_dir/fuzz_planted_crash" "$f" >/dev/null 2>&1; then fail "$f does not fail the replay"; fi
done
echo "fuzz.sh failed on the planted faults and kept $(echo $kept $leaked | wc -w) minimised inputs"
