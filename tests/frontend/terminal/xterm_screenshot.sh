#!/usr/bin/env bash
# Runs the real installer in an xterm on a virtual X server and compares
# the pixels of a screenshot: the screen's blue is the PC's #0000AA, its
# text the PC's white and light grey, and the terminal's palette is its
# own again once the run has ended.
#
# usage: xterm_screenshot.sh PROGRAM palette_256|direct
#   palette_256: TERM=xterm-256color, whose palette the installer sets
#   direct:      the same terminal with COLORTERM=truecolor
set -u

program=$1
mode=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in xterm xwd python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/ensure-packages.sh --test)"; exit 1; }
done
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: no X server to start: Xvfb is not installed (apt-get install xvfb)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-xterm.XXXXXX") || exit 1
server_pid=""
xterm_pid=""
cleanup() {
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL [$mode]: $*"
    [ -s "$work/colours" ] && { echo "--- the screenshot's commonest colours:"; head -n 8 "$work/colours"; }
    [ -s "$work/xterm.err" ] && { echo "--- xterm said:"; cat "$work/xterm.err"; }
    exit 1
}

# The server picks a free display itself and names it on the descriptor.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/server.err" &
server_pid=$!
freeze_bound_seconds=30
deadline=$((SECONDS + 10))
until [ -s "$work/display" ]; do
    if ! kill -0 "$server_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "SKIPPED: the X server (Xvfb) could not start: $(tail -n 1 "$work/server.err")"
        exit 77
    fi
    sleep 0.05
done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
# A busy machine may name the display before it takes clients: wait until
# it answers.
until xwd -root -silent >/dev/null 2>&1; do
    if ! kill -0 "$server_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "SKIPPED: the X server (Xvfb) took no client: $(tail -n 1 "$work/server.err")"
        exit 77
    fi
    sleep 0.05
done

environment=(TERM=xterm-256color XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" LC_ALL=C.UTF-8)
unset COLORTERM NO_COLOR
[ "$mode" = direct ] && environment+=(COLORTERM=truecolor)

# After the run the shell draws a row on palette entry 19, the entry
# nearest the PC's blue, which shows the terminal's own palette again.
cat >"$work/run.sh" <<SCRIPT
sh -c 'echo \$\$ > "$work/pid"; exec "\$@"' sh env ${environment[*]} "$program"
printf '\033[48;5;19m%80s\033[0m\n' '' '' '' '' '' '' '' '' '' ''
: > "$work/ended"
sleep 600
SCRIPT
xterm -fa "DejaVu Sans Mono" -fs 10 -geometry 80x25+0+0 -title zuz-screenshot -tn xterm-256color \
    -xrm 'XTerm*cursorBlink: false' -e sh "$work/run.sh" 2>"$work/xterm.err" &
xterm_pid=$!

# shoot: a screenshot of the xterm, its colours in $work/colours.
shoot() {
    xwd -silent -name zuz-screenshot >"$work/shot.xwd" 2>/dev/null &&
        python3 "$here/xwd_colours.py" "$work/shot.xwd" >"$work/colours"
}
commonest() { shoot && [ "$(head -n 1 "$work/colours" | cut -d' ' -f1)" = "$1" ]; }
shows() { grep -q "^$1 " "$work/colours"; }

poll_until() {
    local what=$1 deadline=$((SECONDS + freeze_bound_seconds))
    shift
    until "$@"; do
        kill -0 "$xterm_pid" 2>/dev/null || fail "xterm ended: $what"
        [ "$SECONDS" -ge "$deadline" ] && fail "$what (waited ${freeze_bound_seconds} s)"
        sleep 0.2
    done
}

# The title screen: blue everywhere but the letters.
poll_until "the screen never turned #0000AA" commonest "#0000AA"
shows "#FFFFFF" || fail "no white (#FFFFFF) of the title"
shows "#AAAAAA" || fail "no light grey (#AAAAAA) of the box"
shows "#0000AF" && fail "the blue of the 256 colour palette (#0000AF) shows"

# SIGTERM ends the run; the terminal's entry 19 is its own blue again.
kill -TERM "$(cat "$work/pid")" || fail "the installer is not running"
poll_until "the run never ended" test -e "$work/ended"
poll_until "the terminal's own entry 19 (#0000AF) never showed" eval 'shoot && shows "#0000AF"'
shows "#0000AA" && fail "the PC's blue (#0000AA) is left in the terminal's palette"
exit 0
