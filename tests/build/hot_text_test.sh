#!/usr/bin/env bash
# The layout of the code that a start runs (src/frontend/hot_text.cmake):
# the installer's code stands in one section named .text, where debuggers
# and valgrind look for it, and the code of a start (main, the set-up of
# the terminal's description, malloc) lies at its head, before code that a
# start does not run (undoing a run, formatting a floating-point number).
#   hot_text_test.sh ZUZ_INSTALL NM READELF
set -euo pipefail
binary=$1 nm=$2 readelf=$3

code=$("$readelf" -SW "$binary" | grep -E '\] \.text' || true)
if [[ $(grep -cE '\] \.text ' <<<"$code") -ne 1 ]] || grep -qE '\] \.text[^ ]' <<<"$code"; then
  printf 'expected the code in one section named .text, found:\n%s\n' "$code" >&2
  exit 1
fi

symbols=$("$nm" -C "$binary")
# The address of the first function whose name begins with $1, in decimal.
address() {
  local line
  line=$(grep -m1 -E "^[0-9a-f]+ [tT] $1" <<<"$symbols" || true)
  if [[ -z $line ]]; then
    echo "no function $1 in $binary" >&2
    exit 1
  fi
  echo $((16#${line%% *}))
}

latest_hot=0 latest_name=
for name in 'main$' 'setupterm$' 'malloc$'; do
  at=$(address "$name")
  if ((at > latest_hot)); then latest_hot=$at latest_name=$name; fi
done
for name in 'zuz::platform::undo::undo_last_run\(' '__printf_fp$'; do
  at=$(address "$name")
  if ((at < latest_hot)); then
    echo "code that a start does not run (${name//[\\\$(]/}) lies before code that it runs" \
      "(${latest_name//[\\\$(]/})" >&2
    exit 1
  fi
done
