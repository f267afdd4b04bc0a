#!/usr/bin/env bash
# The include check must fail on an upward include and on a terminal library
# outside the terminal front end, and pass on a tree that has neither.
set -euo pipefail
check=${1:?usage: planted_include_test.sh CHECK_SCRIPT}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,ui,state,files,shell,frontend/terminal}
printf '#include "platform/screen.h"\n#include <string>\n' >"$tree/ui/menu.cpp"
printf '#include "ui/menu.h"\n#include "state/session.h"\n' >"$tree/files/copy.cpp"
printf '#include <ncurses.h>\n' >"$tree/frontend/terminal/display.cpp"
bash "$check" "$tree" >/dev/null || { echo "a clean tree was refused" >&2; exit 1; }

expect_refused() {
  local file=$1 line=$2
  printf '%s\n' "$line" >>"$tree/$file"
  if output=$(bash "$check" "$tree" 2>/dev/null); then
    echo "not refused: $line in $file" >&2
    exit 1
  fi
  grep -qF "$file:" <<<"$output" || { echo "the offending line was not printed: $output" >&2; exit 1; }
  sed -i '$d' "$tree/$file"
}
expect_refused files/copy.cpp '#include "shell/main_menu.h"'
expect_refused ui/menu.cpp '#include "state/session.h"'
expect_refused platform/dos.cpp '#include "ui/screen_conventions.h"'
expect_refused state/session.h '#include "files/typed_path.h"'
expect_refused shell/program.cpp '#include "frontend/main.h"'
expect_refused ui/menu.cpp '#include <ncurses.h>'
echo "planted includes refused"
