#!/usr/bin/env bash
# Checks that the includes of a source tree point down the layering. Each
# layer is a folder (or, for main.cpp, one file) with a rank:
#   platform < ui < catalogue < state < files < devices, config < shell
#   < frontend (the launcher's pieces) < frontend/scripted, frontend/terminal
#   < frontend/main.cpp
# A file may include its own layer and any layer of a lower rank. Layers of
# the same rank are siblings: one may include another only where the pair
# is listed below, so the scripted front end never includes the terminal
# one. Only frontend/terminal may include the terminal libraries, and every
# source file lies in a layer. Prints every offending line and fails when
# there is one.
#   check_includes.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}
cd "$src"

# The layer of a path inside the tree, by its longest known prefix; empty
# for a path outside every layer.
layer_of() {
  case "$1" in
    frontend/main.cpp) echo frontend/main ;;
    frontend/scripted/*) echo frontend/scripted ;;
    frontend/terminal/*) echo frontend/terminal ;;
    platform/* | ui/* | catalogue/* | state/* | files/* | devices/* | config/* | shell/* | frontend/*)
      echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

declare -A rank=(
  [platform]=0 [ui]=1 [catalogue]=2 [state]=3 [files]=4
  [devices]=5 [config]=5 [shell]=6 [frontend]=7
  [frontend/scripted]=8 [frontend/terminal]=8 [frontend/main]=9
)
# Sibling includes that are allowed, as "including layer>included layer".
listed_siblings=()

sibling_listed() {
  local pair
  for pair in "${listed_siblings[@]}"; do
    [[ $pair == "$1>$2" ]] && return 0
  done
  return 1
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
failures=0
refuse() {
  echo "$file:$line_number: $line  ($1)"
  failures=$((failures + 1))
}

while IFS= read -r file; do
  file=${file#./}
  own=$(layer_of "$file")
  if [[ -z $own ]]; then
    line_number=1 line="" refuse "lies in no layer: rank its folder in this check"
    continue
  fi
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ $line =~ $include_pattern ]] || continue
    target=${BASH_REMATCH[2]}
    if [[ ${BASH_REMATCH[1]} == "<" ]]; then
      case "$target" in
        ncurses* | curses.h | ncursesw/* | term.h | termios.h)
          [[ $file == frontend/terminal/* ]] || refuse "only frontend/terminal talks to the terminal" ;;
      esac
      continue
    fi
    theirs=$(layer_of "$target")
    [[ -z $own || -z $theirs || $own == "$theirs" ]] && continue
    if ((rank[$theirs] > rank[$own])); then
      refuse "includes a layer above its own"
    elif ((rank[$theirs] == rank[$own])) && ! sibling_listed "$own" "$theirs"; then
      refuse "includes a sibling layer, $theirs, that is not listed"
    fi
  done <"$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((failures > 0)); then
  echo "$failures include(s) against the layering" >&2
  exit 1
fi
