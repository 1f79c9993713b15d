#!/usr/bin/env bash
# Fuzzes the file readers with AFL++: scripts/fuzz.sh TARGET... [SECONDS]
#   TARGET   a folder of tests/fuzz (qzp, image, ...), or "all" for every one
#   SECONDS  how long each target runs (default 60)
# Builds the fuzz preset, runs as many targets at once as there are cores, and prints each target's
# executions per second. Then every crash is minimised into the target's crashers/, every input of
# the new corpus is replayed under LeakSanitizer and each leaking one minimised there too, and the
# script fails with the list. Timeouts are reported, not failed.
# QZ_FUZZ_JOBS: targets at once (default: cores). QZ_FUZZ_OUT: afl-fuzz output (build-fuzz/fuzz-out).
# QZ_FUZZ_TARGETS: the folder of target folders (tests/fuzz). QZ_FUZZ_BIN: the folder of the
# fuzz_<target> programs (build-fuzz/fuzz); QZ_FUZZ_SKIP_BUILD=1 takes them as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=60
names=()
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then seconds=$arg; else names+=("$arg"); fi
done
if [ ${#names[@]} -eq 0 ]; then
  echo "usage: scripts/fuzz.sh TARGET... [SECONDS]   (TARGET: a folder of tests/fuzz, or all)" >&2
  exit 2
fi

targets_dir=${QZ_FUZZ_TARGETS:-$root/tests/fuzz}
bin_dir=${QZ_FUZZ_BIN:-$root/build-fuzz/fuzz}
out_root=${QZ_FUZZ_OUT:-$root/build-fuzz/fuzz-out}
jobs=${QZ_FUZZ_JOBS:-$(nproc)}

targets=()
for name in "${names[@]}"; do
  if [ "$name" = all ]; then
    for dir in "$targets_dir"/*/; do
      [ -d "$dir/seeds" ] && targets+=("$(basename "$dir")")
    done
  elif [ -d "$targets_dir/$name/seeds" ]; then
    targets+=("$name")
  else
    echo "fuzz: no target $name (no $targets_dir/$name/seeds)" >&2
    exit 2
  fi
done

if [ "${QZ_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/deps.sh
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz ${QZ_JOBS:+-j $QZ_JOBS}
fi
command -v afl-fuzz >/dev/null || { echo "fuzz: afl-fuzz is not installed (scripts/deps.sh)" >&2; exit 2; }

# afl-fuzz needs aborts (not exit codes) from the sanitizers; leaks are looked for afterwards. The
# caller's sanitizer options (a test run's) do not carry over. All three are set here for every run:
# afl-fuzz and afl-tmin fill in any that is missing with their own, and theirs for LeakSanitizer
# (which ASan reads too) turns on the slow unwinder at every allocation. While afl-fuzz runs, no
# allocation's stack is recorded (malloc_context_size=0): a crash is run again below, with them, for
# its report, and the leak replay keeps them, since the leak suppressions match on those stacks.
# Freed memory stays poisoned in a quarantine of 64 MB instead of the default 256 MB. An input of the
# model targets frees 60-80 KB on average through the allocator (their large blocks are kept and
# poisoned by the engine itself), so 64 MB still holds the frees of the last thousand inputs or so: a
# use after free is caught as before. A fresh process (one every 10,000 inputs) fills it four times
# sooner, and while it fills every allocation maps new pages, which cost these targets more than
# their own work.
fuzz_asan="intercept_tls_get_addr=0:abort_on_error=1:symbolize=0:detect_leaks=0:malloc_limit_mb=3072:handle_abort=1:fast_unwind_on_malloc=1:malloc_context_size=0:quarantine_size_mb=64"
leak_replay_asan="intercept_tls_get_addr=0:symbolize=0:detect_leaks=1:leak_check_at_exit=0:malloc_limit_mb=3072:fast_unwind_on_malloc=1"
leak_asan="intercept_tls_get_addr=0:abort_on_error=1:symbolize=0:detect_leaks=1:malloc_limit_mb=3072:fast_unwind_on_malloc=1"
export ASAN_OPTIONS=$fuzz_asan
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:symbolize=0:fast_unwind_on_malloc=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:symbolize=0:print_stacktrace=1"

# Each target's work folder, where its inputs are written: memory-backed when the system has it.
work_root=$(mktemp -d /dev/shm/qz-fuzz-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work_root"' EXIT

files_of() { find "$1" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | sort; }

# afl-fuzz's time limit of an input: at most 1000 ms, lowered by afl-fuzz to what the seeds need
# ("1000+"); or, for a target whose legal inputs may ask for much more work than its seeds (a
# program that loads a model on every line), the fixed milliseconds of its timeout_ms file.
afl_timeout() {
  local f=$targets_dir/$1/timeout_ms
  if [ -f "$f" ] && [[ $(<"$f") =~ ^[0-9]+$ ]]; then cat "$f"; else echo 1000+; fi
}

run_target() {
  local t=$1 out=$out_root/$1
  rm -rf "$out"
  mkdir -p "$out/in" "$work_root/$t"
  # Seeds and the kept crashers start the corpus (a crasher that still crashes is skipped).
  files_of "$targets_dir/$t/seeds" | while read -r f; do cp "$f" "$out/in/seed-$(basename "$f")"; done
  files_of "$targets_dir/$t/crashers" | while read -r f; do cp "$f" "$out/in/kept-$(basename "$f")"; done
  local dict=()
  [ -f "$targets_dir/$t/$t.dict" ] && dict=(-x "$targets_dir/$t/$t.dict")
  QZ_FUZZ_WORK=$work_root/$t ASAN_OPTIONS=$fuzz_asan timeout -k 10 $((seconds + 120)) \
    afl-fuzz -i "$out/in" -o "$out/afl" -m none -t "$(afl_timeout "$t")" -V "$seconds" "${dict[@]}" -- "$bin_dir/fuzz_$t" \
    >"$out/afl.log" 2>&1 || echo "fuzz: afl-fuzz for $t ended with status $? (see $out/afl.log)"
}

echo "fuzz: ${targets[*]}, $seconds s each, $jobs at once"
for t in "${targets[@]}"; do
  [ -x "$bin_dir/fuzz_$t" ] || { echo "fuzz: $bin_dir/fuzz_$t is not built" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait

afl_stat() { sed -n "s/^$2 *: *//p" "$1" 2>/dev/null | head -1; }

failures=()
echo
printf '%-10s %10s %12s %8s %10s %8s %6s\n' target "execs/s" execs corpus stability crashes hangs
for t in "${targets[@]}"; do
  s=$out_root/$t/afl/default/fuzzer_stats
  if [ ! -f "$s" ]; then
    printf '%-10s %s\n' "$t" "no statistics: afl-fuzz did not run (see $out_root/$t/afl.log)"
    failures+=("$t: afl-fuzz did not run: $(grep -a -m1 'PROGRAM ABORT' "$out_root/$t/afl.log" | sed 's/\x1b\[[0-9;]*m//g')")
    continue
  fi
  # execs/s over the whole run (AFL's own execs_done / run_time figure).
  printf '%-10s %10s %12s %8s %10s %8s %6s\n' "$t" "$(afl_stat "$s" execs_per_sec)" "$(afl_stat "$s" execs_done)" \
    "$(afl_stat "$s" corpus_count)" "$(afl_stat "$s" stability)" "$(afl_stat "$s" saved_crashes)" "$(afl_stat "$s" saved_hangs)"
done
echo

# What a replay of an input reports: its sanitizer summary line, or the first runtime error.
report() {
  local t=$1 file=$2 leaks=$3
  QZ_FUZZ_WORK=$work_root/$t ASAN_OPTIONS=intercept_tls_get_addr=0:detect_leaks=$leaks:symbolize=1 UBSAN_OPTIONS=symbolize=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp "$bin_dir/fuzz_$t" "$file" 2>&1 |
    grep -a -m1 -E '^SUMMARY|runtime error' | sed 's/0x[0-9a-f]\{6,\}/ADDR/g' || true
}

# Keeps an input in the target's crashers/ under a name from its contents, one input for each
# distinct sanitizer report.
declare -A reported=()
keep_one() {
  local t=$1 kind=$2 file=$3 what=$4 name
  what=${what:-($kind)}
  [ -n "${reported[$t $what]:-}" ] && return 0
  reported[$t $what]=1
  name="$kind-$(sha1sum "$file" | cut -c1-12)"
  mkdir -p "$targets_dir/$t/crashers"
  [ -f "$targets_dir/$t/crashers/$name" ] || install -m 644 "$file" "$targets_dir/$t/crashers/$name"
  failures+=("$targets_dir/$t/crashers/$name  $what")
}

# Keeps a minimised input. afl-tmin keeps any crash (or leak) while it cuts, so it may end on
# another fault than the one it was given: then the original is kept for its own fault, beside the
# minimised one for the other, so that no fault found is lost.
keep() {
  local t=$1 kind=$2 min=$3 original=$4 leaks=${5:-0}
  local what first
  what=$(report "$t" "$min" "$leaks")
  first=$(report "$t" "$original" "$leaks")
  if [ "$what" != "$first" ]; then
    echo "fuzz: $t: the minimised $(basename "$original") reports another fault; the original is kept too" >>"$out/tmin.log"
    keep_one "$t" "$kind" "$original" "$first"
  fi
  keep_one "$t" "$kind" "$min" "$what"
}

for t in "${targets[@]}"; do
  out=$out_root/$t
  bin=$bin_dir/fuzz_$t
  mkdir -p "$out/min"
  for crash in $(files_of "$out/afl/default/crashes" | grep '/id:' || true); do
    min=$out/min/$(basename "$crash" | cut -d, -f1)
    QZ_FUZZ_WORK=$work_root/$t ASAN_OPTIONS=$fuzz_asan afl-tmin -i "$crash" -o "$min" -m none -t 5000 -- "$bin" \
      >>"$out/tmin.log" 2>&1 || cp "$crash" "$min"
    keep "$t" crash "$min" "$crash"
  done
  # Leaks: each input of the new corpus once under LeakSanitizer; a leaking one minimised with the
  # driver aborting on a leak.
  if [ -d "$out/afl/default/queue" ]; then
    QZ_FUZZ_WORK=$work_root/$t ASAN_OPTIONS=$leak_replay_asan "$bin" "$out/afl/default/queue" >"$out/leaks.log" 2>&1 || true
    for leak in $(sed -n 's/^fuzz replay: leak: //p' "$out/leaks.log"); do
      min=$out/min/leak-$(basename "$leak" | cut -d, -f1)
      QZ_FUZZ_WORK=$work_root/$t QZ_FUZZ_LEAK_CHECK=1 ASAN_OPTIONS=$leak_asan afl-tmin -i "$leak" -o "$min" -m none -t 10000 \
        -- "$bin" >>"$out/tmin.log" 2>&1 || cp "$leak" "$min"
      keep "$t" leak "$min" "$leak" 1
    done
  fi
  hangs=$(files_of "$out/afl/default/hangs" | grep -c '/id:' || true)
  if [ "$hangs" -gt 0 ]; then
    echo "fuzz: $t: $hangs input(s) ran past the timeout (reported, not failed): $out/afl/default/hangs"
  fi
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${#failures[@]} input(s) crashed or leaked (minimised and kept) or a fuzzer did not run:"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "fuzz: no crash, no leak"
