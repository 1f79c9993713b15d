#!/usr/bin/env bash
# scripts/fuzz.sh on planted faults: a target that writes past a block when its input's first byte
# has the top bit set and loses a block when it is 1, seeded with letters. The script must fail,
# name the crash and the leak and keep each minimised (one byte) in the target's crashers/, where
# the plain replay still fails on it. Every program the script runs gets the script's own sanitizer
# options (never afl-fuzz's defaults, nor the caller's), and a target's timeout_ms is its time limit.
set -u
source_dir=$1
bin_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
target=$tmp/targets/planted_crash
mkdir -p "$target/seeds" "$target/crashers"
printf 'AAAAAAAAAAAAAAAA' >"$target/seeds/letters"
# A one-letter seed too: every random flip of it lands on the first byte, so both faults are found
# within the run even when a loaded machine gives afl-fuzz only a few hundred executions.
printf 'A' >"$target/seeds/letter"
# And a letter with a '!' after it: its first flips read a freed block, which a cut '!' turns into
# the write past a block.
printf 'A!' >"$target/seeds/bang"
# The top bit of the first byte with the '!' after it, as a token: afl-fuzz's random stages lay it
# over an input's start often, where a flip of that one bit of "A!" may not come up at all in a
# run of a few thousand executions on a loaded machine.
printf '"\\x80!"\n' >"$target/planted_crash.dict"
echo 1500 >"$target/timeout_ms"

QZ_FUZZ_RECORD_OPTIONS=$tmp/options QZ_FUZZ_TARGETS=$tmp/targets QZ_FUZZ_OUT=$tmp/out QZ_FUZZ_BIN=$bin_dir \
  QZ_FUZZ_SKIP_BUILD=1 ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 \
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
grep -q "heap-use-after-free" "$tmp/log" || fail "the read of a freed block was not kept apart from the write past one"
grep -q "byte(s) leaked" "$tmp/log" || fail "the list does not say what the leak was"
grep -qE '^planted_crash +[0-9.]+ ' "$tmp/log" || fail "no executions-per-second line"
for f in $kept $leaked; do
  if grep -qF "$f  SUMMARY: AddressSanitizer: heap-use-after-free" "$tmp/log"; then
    [ "$(stat -c %s "$f")" -ge 2 ] || fail "$f (the freed block's) lost its '!'"
  else
    [ "$(stat -c %s "$f")" -eq 1 ] || fail "$f is not minimised to one byte"
  fi
  if ASAN_OPTIONS=detect_leaks=1 "$bin_dir/fuzz_planted_crash" "$f" >/dev/null 2>&1; then fail "$f does not fail the replay"; fi
done
# The options each process ran with: under afl-fuzz and afl-tmin the script's own, with the fast
# unwinder at every allocation; no process without LeakSanitizer's and UBSan's.
[ -s "$tmp/options" ] || fail "the target recorded no options"
grep -q '^under_afl=1 ' "$tmp/options" || fail "no process ran under afl-fuzz"
while read -r line; do
  case $line in
    *'=(unset)'*) fail "a sanitizer's options were not set: $line" ;;
    *fast_unwind_on_malloc=0* | *exitcode=23*) fail "afl's own or the caller's options reached the target: $line" ;;
  esac
  if [[ $line == under_afl=1* ]]; then
    for want in 'ASAN_OPTIONS=[^ ]*abort_on_error=1' 'ASAN_OPTIONS=[^ ]*fast_unwind_on_malloc=1' \
      'ASAN_OPTIONS=[^ ]*intercept_tls_get_addr=0' \
      'LSAN_OPTIONS=[^ ]*fast_unwind_on_malloc=1' 'UBSAN_OPTIONS=[^ ]*halt_on_error=1'; do
      [[ $line =~ $want ]] || fail "under afl, not $want: $line"
    done
  fi
done <"$tmp/options"
# A fixed limit: afl-fuzz lowers one given with "+" to what the seeds need.
stats=$tmp/out/planted_crash/afl/default/fuzzer_stats
timeout=$(sed -n 's/^exec_timeout *: *//p' "$stats")
[ "$timeout" = 1500 ] || fail "afl-fuzz ran with a timeout of ${timeout:-?} ms, not the target's 1500"
grep -qE '^command_line *: .* -t 1500 ' "$stats" || fail "afl-fuzz was not given the fixed limit: $(grep '^command_line' "$stats")"
echo "fuzz.sh failed on the planted faults and kept $(echo $kept $leaked | wc -w) minimised inputs"
