#!/usr/bin/env bash
# Checks that the includes of a source tree point down the layering. Each
# layer is a folder (or one file) with a rank:
#   platform/ascii.h < platform/host, platform/journal, platform/pc
#   < platform/image, platform/record < platform/dos
#   < platform/machine.h, platform/undo < ui < catalogue < state < files < devices, config < shell
#   < frontend/launcher < frontend/recordings, frontend/scripted,
#   frontend/terminal, frontend/line < frontend/main.cpp
# A file may include its own layer and any layer of a lower rank. Layers of
# the same rank are siblings: one may include another only where the pair
# is listed below, so the scripted front end never includes the terminal
# one, and no front end the recordings; the line front end may include the
# terminal one, whose cell mapping knows the locale's characters. Only frontend/terminal may
# include the terminal libraries, no file includes the standard streams,
# file system or locales (they would set up a locale, and bring its
# machinery, into every run), and every source file lies in a layer. No file includes itself through others, and no layer
# does either (a file of one layer including one of another whose files
# include the first), whatever siblings are listed. Prints every
# offending line or circle and fails when there is one.
#   check_includes.sh SRC_DIR
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}
cd "$src"

# The layer of a path inside the tree, by its longest known prefix; empty
# for a path outside every layer.
layer_of() {
  case "$1" in
    frontend/main.cpp) echo frontend/main ;;
    platform/ascii.h | platform/machine.h) echo "${1%.h}" ;;
    platform/host/* | platform/journal/* | platform/pc/* | platform/image/* | platform/record/* | platform/dos/* | platform/undo/*)
      local rest=${1#platform/}
      echo "platform/${rest%%/*}" ;;
    frontend/launcher/* | frontend/recordings/* | frontend/scripted/* | frontend/terminal/* | frontend/line/*)
      local rest=${1#frontend/}
      echo "frontend/${rest%%/*}" ;;
    ui/* | catalogue/* | state/* | files/* | devices/* | config/* | shell/*)
      echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

declare -A rank=(
  [platform/ascii]=0 [platform/host]=1 [platform/journal]=1 [platform/pc]=1
  [platform/image]=2 [platform/record]=2 [platform/dos]=3 [platform/machine]=4 [platform/undo]=4
  [ui]=10 [catalogue]=11 [state]=12 [files]=13
  [devices]=14 [config]=14 [shell]=15 [frontend/launcher]=16
  [frontend/recordings]=17 [frontend/scripted]=17 [frontend/terminal]=17 [frontend/line]=17 [frontend/main]=18
)
# Sibling includes that are allowed, as "including layer>included layer".
listed_siblings=("frontend/line>frontend/terminal")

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

# The include graph of the tree's files, and of its layers: each node's
# targets, separated by spaces.
declare -A file_edges=() layer_edges=()
# add_edge FILE TARGET FILE'S_LAYER TARGET'S_LAYER
add_edge() {
  [[ " ${file_edges[$1]-} " == *" $2 "* ]] || file_edges[$1]+=" $2"
  [[ -z $4 || $3 == "$4" || " ${layer_edges[$3]-} " == *" $4 "* ]] || layer_edges[$3]+=" $4"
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
        iostream | istream | ostream | fstream | sstream | filesystem | locale | regex)
          refuse "standard streams and locales: use frontend/launcher/output.h, frontend/launcher/host_paths.h or POSIX calls" ;;
      esac
      continue
    fi
    theirs=$(layer_of "$target")
    [[ -f $target ]] && add_edge "$file" "$target" "$own" "$theirs"
    [[ -z $own || -z $theirs || $own == "$theirs" ]] && continue
    if ((rank[$theirs] > rank[$own])); then
      refuse "includes a layer above its own"
    elif ((rank[$theirs] == rank[$own])) && ! sibling_listed "$own" "$theirs"; then
      refuse "includes a sibling layer, $theirs, that is not listed"
    fi
  done <"$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# find_circles GRAPH WHAT: refuses every circle of the graph (the name of
# an associative array of edges) that a depth-first walk meets, naming its
# nodes in order.
find_circles() {
  local -n edges=$1
  local what=$2
  declare -A state=()  # 1 while on the walk's path, 2 once left
  local -a path=()
  walk() {
    local node=$1 next i
    state[$node]=1
    path+=("$node")
    for next in ${edges[$node]-}; do
      if [[ ${state[$next]-} == 1 ]]; then
        local circle=""
        for ((i = ${#path[@]} - 1; i >= 0; i--)); do
          circle="${path[i]} > $circle"
          [[ ${path[i]} == "$next" ]] && break
        done
        file=$next line_number=0 line="" refuse "a circle of $what includes: $circle$next"
      elif [[ -z ${state[$next]-} ]]; then
        walk "$next"
      fi
    done
    unset 'path[${#path[@]}-1]'
    state[$node]=2
  }
  local node
  for node in $(printf '%s\n' "${!edges[@]}" | sort); do
    [[ -n ${state[$node]-} ]] || walk "$node"
  done
}
find_circles file_edges file
find_circles layer_edges layer

if ((failures > 0)); then
  echo "$failures include(s) against the layering" >&2
  exit 1
fi
