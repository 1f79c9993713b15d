#!/usr/bin/env bash
# scripts/check_layers.sh on small planted trees: one case a line of the table below, each a tree
# of files (path: the includes it holds) and the list the check must print (empty: it passes).
set -u
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# run_case NAME EXPECTED FILE=INCLUDES...  INCLUDES are comma-separated; README files take text
# (with \n for a line end).
run_case() {
  local name=$1 expected=$2
  shift 2
  local tree=$tmp/tree
  rm -rf "$tree"
  mkdir -p "$tree/scripts"
  cp "$source_dir/scripts/check_layers.sh" "$tree/scripts/"
  for dir in platform core sound model render content play app; do mkdir -p "$tree/$dir"; done
  local entry file body
  for entry in "$@"; do
    file=${entry%%=*}
    body=${entry#*=}
    mkdir -p "$(dirname "$tree/$file")"
    if [[ $file == */README.md ]]; then
      printf '%b\n' "$body" >"$tree/$file"
    else
      : >"$tree/$file"
      local IFS=','
      for include in $body; do printf '%s\n' "$include" >>"$tree/$file"; done
    fi
  done
  local out code
  out=$(bash "$tree/scripts/check_layers.sh" 2>/dev/null)
  code=$?
  if [ -z "$expected" ]; then
    if [ "$code" -ne 0 ] || [ "$out" != "check_layers: every include points down" ]; then
      echo "FAILED: $name: expected a pass, got $code: $out"
      failures=$((failures + 1))
    fi
  else
    if [ "$code" -ne 1 ] || [ "$out" != "$(printf '%b' "$expected")" ]; then
      echo "FAILED: $name: expected code 1 and"
      printf '%b\n' "$expected"
      echo "got $code and"
      echo "$out"
      failures=$((failures + 1))
    fi
  fi
}

# The entry points of platform/win in the trees below: c.h and, on one line, d.h and e.h.
win_readme='platform/win/README.md=Entry points:\n```\nc.h      the first : ours\nd.h, e.h the next two : ours\n```\nf.h is the backend'"'"'s own.'

# Each folder may include itself and every folder below it, in this order.
run_case "every downward include passes" "" \
  'core/a.cpp=#include "core/b.h",#include "platform/win/c.h"' \
  'sound/a.cpp=#include "core/b.h"' \
  'model/a.cpp=#include "sound/b.h"' \
  'render/a.cpp=#include "model/b.h"' \
  'content/a.cpp=#include "render/b.h"' \
  'play/a.cpp=#include "content/b.h"' \
  'app/a.cpp=#include "play/b.h",#include "core/b.h",#include <vector>,#include "tests/x.h"' \
  'platform/d3d/a.cpp=#include "platform/win/b.h"' \
  "$win_readme"
# One step up the order at every rung, in headers and sources alike.
run_case "each arrow one step up is listed" \
  'content/a.cpp -> play/b.h\ncore/a.h -> sound/b.h\nmodel/a.cpp -> render/b.h\nplatform/win/a.cpp -> core/log.h\nplay/a.cpp -> app/b.h\nrender/a.cpp -> content/b.h\nsound/a.cpp -> model/b.h' \
  'platform/win/a.cpp=#include "core/log.h"' \
  'core/a.h=#include "sound/b.h"' \
  'sound/a.cpp=#include "model/b.h"' \
  'model/a.cpp=#include "render/b.h"' \
  'render/a.cpp=#include "content/b.h"' \
  'content/a.cpp=#include "play/b.h"' \
  'play/a.cpp=#include "app/b.h"'
run_case "an indented or spaced directive is read too" 'core/a.cpp -> app/b.h\ncore/a.cpp -> app/c.h' \
  'core/a.cpp=  #include "app/b.h",#  include "app/c.h"'
run_case "the composition unit may include every folder" "" \
  'core/engine_startup.cpp=#include "app/b.h",#include "play/c.h"'
run_case "the composition unit's header may not" 'core/engine_startup.h -> app/b.h' \
  'core/engine_startup.h=#include "app/b.h"'
run_case "an include named in the folder's README passes, only that one" 'render/a.cpp -> play/other.h' \
  'render/a.cpp=#include "play/movie.h",#include "play/other.h"' \
  'render/README.md=- upward: `render/a.cpp` -> `play/movie.h`: the text pass draws captions'
run_case "a README names only includes of its own lines' form" 'render/a.cpp -> play/movie.h' \
  'render/a.cpp=#include "play/movie.h"' \
  'render/README.md=render/a.cpp includes play/movie.h'

# The engine reaches the system only through platform/: standard headers pass, any other system
# header fails in an engine folder but not in platform/, and only the listed platform headers pass.
run_case "standard headers and listed entry points pass" "" \
  'core/a.cpp=#include <cstdint>,#include <vector>,#include <string.h>,#include "platform/win/d.h"' \
  'app/a.cpp=#include "platform/win/e.h",#include <thread>' \
  'platform/win/f.cpp=#include <sys/mman.h>,#include <SDL2/SDL.h>,#include "platform/win/f.h"' \
  "$win_readme"
run_case "a system header in core is refused" 'core/zeroed.h -> <sys/mman.h>' \
  'core/zeroed.h=#include <cstddef>,#include <sys/mman.h>' "$win_readme"
run_case "each engine folder is held to it" 'app/a.cpp -> <SDL2/SDL.h>\nplay/a.cpp -> <unistd.h>' \
  'app/a.cpp=#include <SDL2/SDL.h>' 'play/a.cpp=  #  include <unistd.h>' "$win_readme"
run_case "a platform header that is not an entry point is refused" \
  'render/a.cpp -> platform/win/f.h (internal to its backend)\nrender/a.cpp -> platform/d3d/g.h (internal to its backend)' \
  'render/a.cpp=#include "platform/win/c.h",#include "platform/win/f.h",#include "platform/d3d/g.h"' "$win_readme"

[ "$failures" -eq 0 ] || exit 1
echo "check_layers_test: every case passed"
