#!/usr/bin/env bash
# Checks that the includes of a source tree point down the layering:
#   platform < ui < device catalogue < state < devices, config, files
#   < shell < frontend
# A file may include its own layer, a layer below it, and its siblings of
# the same rank; only src/frontend/terminal may include the terminal
# libraries. Prints every offending line and fails when there is one.
#   check_includes.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}
cd "$src"

# The rank of a path inside the tree, by its longest known prefix.
rank_of() {
  case "$1" in
    platform/*) echo 0 ;;
    ui/*) echo 1 ;;
    catalogue/*) echo 2 ;;
    state/*) echo 3 ;;
    devices/* | config/* | files/*) echo 4 ;;
    shell/*) echo 5 ;;
    frontend/*) echo 6 ;;
    *) echo "" ;;
  esac
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
failures=0
while IFS= read -r file; do
  file=${file#./}
  own=$(rank_of "$file")
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ $line =~ $include_pattern ]] || continue
    target=${BASH_REMATCH[2]}
    if [[ ${BASH_REMATCH[1]} == "<" ]]; then
      case "$target" in
        ncurses* | curses.h | ncursesw/* | term.h | termios.h)
          if [[ $file != frontend/terminal/* ]]; then
            echo "$file:$line_number: $line  (only frontend/terminal talks to the terminal)"
            failures=$((failures + 1))
          fi ;;
      esac
      continue
    fi
    theirs=$(rank_of "$target")
    [[ -z $own || -z $theirs ]] && continue
    if ((theirs > own)); then
      echo "$file:$line_number: $line  (includes a layer above its own)"
      failures=$((failures + 1))
    fi
  done <"$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((failures > 0)); then
  echo "$failures include(s) against the layering" >&2
  exit 1
fi
