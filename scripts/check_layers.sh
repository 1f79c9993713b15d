#!/usr/bin/env bash
# Checks that the engine's folders include only their own folder and the folders below it:
#   platform < core < sound < model < render < content < play < app
# Prints every `#include "..."` that points up the order and fails when there is one. Two kinds are
# allowed: the composition unit (start-up, shutdown and the global records, which must know every
# subsystem), and a line of a folder's README.md of the form
#   - upward: `folder/file.cpp` -> `other/header.h`: why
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

found=0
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
done < <(find "${order[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inl' -o -name '*.c' \) -print0 | sort -z)

if [ "$found" -gt 0 ]; then
  echo "check_layers: $found include(s) point up the order ${order[*]}" >&2
  exit 1
fi
echo "check_layers: every include points down"
