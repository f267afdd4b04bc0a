#!/usr/bin/env bash
# README.md's pictures of the screens are what scripts/screen-pictures.py
# makes from the golden transcripts, and the comparison sees a change of a
# single cell's colour.
#
# usage: pictures_test.sh SOURCE_DIR
set -u

source_dir=$1
script=$source_dir/scripts/screen-pictures.py

command -v python3 >/dev/null 2>&1 || { echo "FAIL: python3 is not installed (scripts/ensure-packages.sh --test)"; exit 1; }

if ! output=$(python3 "$script" --check 2>&1); then
    echo "FAIL: $output"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-pictures.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# The title screen's first cell on black (attribute 0x07) instead of blue.
mkdir -p "$work/cases/typical_road"
awk '!done && /^attr$/ { print; getline; print "." substr($0, 2); done = 1; next } { print }' \
    "$source_dir/tests/golden/cases/typical_road/expected.log" >"$work/cases/typical_road/expected.log"
if output=$(python3 "$script" --check --cases "$work/cases" 2>&1); then
    echo "FAIL: a changed cell of the title screen went unnoticed"
    exit 1
fi
case $output in
    *title.svg*) ;;
    *) echo "FAIL: the change was not put down to the title: $output"; exit 1 ;;
esac
case $output in
    *main-menu.svg*) echo "FAIL: the main menu is said to differ too: $output"; exit 1 ;;
esac
exit 0
