#!/usr/bin/env bash
# Checks that the engine's folders include only their own folder and the folders below it:
#   platform < core < sound < model < render < content < play < app
# Prints every `#include "..."` that points up the order and fails when there is one. Two kinds are
# allowed: the composition unit (start-up, shutdown and the global records, which must know every
# subsystem), and a line of a folder's README.md of the form
#   - upward: `folder/file.cpp` -> `other/header.h`: why
# The engine's folders (all but platform/) also reach the system only through platform/: an
# `#include <...>` there must be a header of the C or C++ standard library, and a platform header
# must be one its folder's README.md lists among the entry points (the block after "Entry points",
# one or more comma-separated names at the start of each line); the rest belong to the backend.
set -euo pipefail
cd "$(dirname "$0")/.."

composition_unit="core/engine_startup.cpp"
order=(platform core sound model render content play app)

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

declare -A allowed
for readme in "${order[@]/%//README.md}"; do
  [ -f "$readme" ] || continue
  while IFS= read -r line; do
    if [[ $line =~ ^-\ upward:\ \`([^\`]+)\`\ -\>\ \`([^\`]+)\` ]]; then
      allowed["${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"]=1
    fi
  done <"$readme"
done

# The headers of the C++20 standard library, its C compatibility headers and the C library's own.
standard_headers=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
  concepts condition_variable coroutine deque exception execution filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view strstream syncstream system_error thread
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype assert.h complex.h ctype.h
  errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h signal.h stdalign.h
  stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h
  threads.h time.h uchar.h wchar.h wctype.h "
standard_headers=" $(echo $standard_headers) "

declare -A entry_point
for readme in platform/*/README.md; do
  [ -f "$readme" ] || continue
  folder=${readme%/README.md}
  in_block=0
  seen_heading=0
  while IFS= read -r line; do
    if [ "$in_block" -eq 1 ]; then
      [[ $line == '```'* ]] && break
      rest=$line
      while [[ $rest =~ ^[[:space:]]*([A-Za-z0-9_/]+\.h)(,?)(.*)$ ]]; do
        entry_point["$folder/${BASH_REMATCH[1]}"]=1
        [ -n "${BASH_REMATCH[2]}" ] || break
        rest=${BASH_REMATCH[3]}
      done
    elif [[ $line == 'Entry points'* ]]; then
      seen_heading=1
    elif [ "$seen_heading" -eq 1 ] && [[ $line == '```'* ]]; then
      in_block=1
    fi
  done <"$readme"
done

found=0
system_found=0
internal_found=0
while IFS= read -r -d '' file; do
  [ "$file" = "$composition_unit" ] && continue
  from=${file%%/*}
  while IFS= read -r header; do
    to=${header%%/*}
    [ -n "${rank[$to]+x}" ] || continue
    [ "${rank[$to]}" -gt "${rank[$from]}" ] || continue
    [ -n "${allowed["$file $header"]+x}" ] && continue
    echo "$file -> $header"
    found=$((found + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  [ "$from" = platform ] && continue
  while IFS= read -r header; do
    [[ $standard_headers == *" $header "* ]] && continue
    echo "$file -> <$header>"
    system_found=$((system_found + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
  while IFS= read -r header; do
    [[ $header == platform/* ]] || continue
    [ -n "${entry_point[$header]+x}" ] && continue
    echo "$file -> $header (internal to its backend)"
    internal_found=$((internal_found + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "${order[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inl' -o -name '*.c' \) -print0 | sort -z)

if [ "$found" -gt 0 ]; then
  echo "check_layers: $found include(s) point up the order ${order[*]}" >&2
fi
if [ "$system_found" -gt 0 ]; then
  echo "check_layers: $system_found include(s) of a system header outside the C and C++ standard libraries in an engine folder" >&2
fi
if [ "$internal_found" -gt 0 ]; then
  echo "check_layers: $internal_found include(s) of a platform header that is not an entry point of its folder" >&2
fi
[ $((found + system_found + internal_found)) -eq 0 ] || exit 1
echo "check_layers: every include points down"
