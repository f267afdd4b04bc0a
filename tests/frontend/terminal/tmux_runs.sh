#!/usr/bin/env bash
# Runs the real installer on a terminal inside tmux: types keys with
# send-keys, reads the screen with capture-pane, and checks that the
# terminal is as it was afterwards.
#
# usage: tmux_runs.sh PROGRAM SCENARIO
set -u

program=$1
scenario=$2

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIPPED: tmux is not installed, so the terminal runs cannot be checked (apt-get install tmux)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-tmux.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
unset TMUX COLORTERM
export TERM=xterm-256color
export LC_ALL=C.UTF-8

# A private server whose socket lives in the run's own folder, so that no
# run leaves a socket behind in the shared tmux folder.
t() { tmux -S "$work/tmux.socket" -f "$work/tmux.conf" "$@"; }

cleanup() {
    t kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL [$scenario]: $*"
    echo "--- last screen:"
    t capture-pane -p -t run 2>/dev/null
    exit 1
}

# Every wait below polls for what it waits for. This bound only guards
# against a frozen run: far above what any step takes on a loaded machine.
freeze_bound_seconds=30

# poll_until WHAT COMMAND...: runs COMMAND until it succeeds; fails the
# scenario with "WHAT" when the freeze bound passes first.
poll_until() {
    local what=$1 deadline=$((SECONDS + freeze_bound_seconds))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && fail "$what (waited ${freeze_bound_seconds} s)"
        sleep 0.05
    done
}

pane_shows() { t capture-pane -p -t run 2>/dev/null | grep -qF -- "$1"; }

# wait_for TEXT: polls the pane until TEXT shows.
wait_for() { poll_until "\"$1\" never showed" pane_shows "$1"; }

# wait_for_file FILE: polls until the run's shell wrote FILE.
wait_for_file() { poll_until "$(basename "$1") never written" test -s "$1"; }

process_gone() { ! kill -0 "$1" 2>/dev/null; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start COLUMNS ROWS TERM [ENV...] [-- ARGS...]: the installer in a pane of
# that size, between two stty -g, with its exit status written to rc.
start() {
    local columns=$1 rows=$2 terminal=$3
    shift 3
    local environment=() arguments=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        environment+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    arguments=("$@")
    printf 'set -g default-terminal %s\nset -g escape-time 0\n' "$terminal" >"$work/tmux.conf"
    cat >"$work/run.sh" <<SCRIPT
cd "$work"
# Ctrl+C reaches this shell too; it must live on to check the terminal.
trap : INT
stty -g > before
${before_run}sh -c 'echo \$\$ > pid; exec "\$@"' sh env XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" ${environment[*]} "$program" ${arguments[*]}
echo \$? > rc
stty -g > after
# The pane stays for the checks; the cleanup ends it.
sleep 600
SCRIPT
    t new-session -d -s run -x "$columns" -y "$rows" "sh $work/run.sh" || fail "tmux did not start"
}

installer_pid() {
    wait_for_file "$work/pid"
    cat "$work/pid"
}

# ended_with STATUS: the run ended with that exit status and left the
# terminal's modes, screen and cursor as they were.
ended_with() {
    wait_for_file "$work/rc"
    wait_for_file "$work/after"
    [ "$(cat "$work/rc")" = "$1" ] || fail "exit status $(cat "$work/rc"), expected $1"
    cmp -s "$work/before" "$work/after" || fail "stty -g changed: $(cat "$work/before") -> $(cat "$work/after")"
    [ "$(t display-message -p -t run '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    [ "$(t display-message -p -t run '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
    [ "$(t display-message -p -t run '#{keypad_cursor_flag}')" = 0 ] || fail "cursor keys left in application mode"
}

before_run=""
title="ZUZ Installation"
question="Continue installation? (Y/N) Yes"

case $scenario in
title_and_introduction_in_blue)
    # 256 colours: the entries nearest the PC's blue (19), light grey (248)
    # and white (231).
    start 80 25 tmux-256color
    wait_for "$title"
    # capture-pane -e writes a colour only where it changes: the blue comes
    # first and no other background follows.
    screen=$(t capture-pane -p -e -t run)
    head -n 1 <<<"$screen" | grep -q $'\e\[[0-9;]*48;5;19m' || fail "screen not on blue"
    backgrounds=$(grep -o $'\e\[[0-9;]*m' <<<"$screen" | grep -o '[[;]\(4[0-79]\|48;5;[0-9]*\|10[0-7]\)[;m]' | sort -u)
    [ "$backgrounds" = "[48;5;19m" ] || fail "other backgrounds on the screen: $backgrounds"
    grep -F "Chromaplane" <<<"$screen" | grep -q $'\e\[[0-9;]*38;5;231m' || fail "title not bright white"
    grep -F "Chromaplane" <<<"$screen" | grep -q $'\e\[[0-9;]*38;5;248m' || fail "box not light grey after the title"
    wait_for "$question"
    t capture-pane -p -e -t run | grep -F "Continue installation" | grep -q $'\e\[[0-9;]*38;5;231' \
        || fail "status line not bright white"
    # The cursor stands on the Y of Yes.
    [ "$(t display-message -p -t run '#{cursor_x},#{cursor_y}')" = "29,24" ] || fail "cursor not on the Y"
    t send-keys -t run N
    ended_with 0
    ;;
sixteen_colours_on_a_sixteen_colour_terminal)
    # Where the terminal has sixteen colours they are its own: blue, white
    # and bright white as it shows them; COLORTERM is for 24-bit colour only.
    infocmp screen-16color >/dev/null 2>&1 || { echo "SKIPPED: no screen-16color description (apt-get install ncurses-term)"; exit 77; }
    start 80 25 screen-16color
    wait_for "$question"
    screen=$(t capture-pane -p -e -t run)
    head -n 1 <<<"$screen" | grep -q $'\e\[[0-9;]*44m' || fail "screen not on blue"
    grep -F "Continue installation" <<<"$screen" | grep -q $'\e\[[0-9;]*97' || fail "status line not bright white"
    t send-keys -t run N
    ended_with 0
    ;;
pc_colours_in_24_bit)
    # COLORTERM says the terminal takes 24-bit colour: the PC's own #0000AA,
    # #AAAAAA and #FFFFFF; NO_COLOR still wins.
    start 80 25 tmux-256color COLORTERM=truecolor
    wait_for "$title"
    screen=$(t capture-pane -p -e -t run)
    head -n 1 <<<"$screen" | grep -q $'\e\[[0-9;]*48;2;0;0;170m' || fail "screen not on the PC's blue"
    grep -F "Chromaplane" <<<"$screen" | grep -q $'\e\[[0-9;]*38;2;255;255;255m' || fail "title not white"
    grep -F "Chromaplane" <<<"$screen" | grep -q $'\e\[[0-9;]*38;2;170;170;170m' || fail "box not light grey after the title"
    wait_for "$question"
    t send-keys -t run N
    ended_with 0
    rm -f "$work/rc" "$work/after"
    t kill-server >/dev/null 2>&1
    start 80 25 tmux-256color COLORTERM=truecolor NO_COLOR=1
    wait_for "$question"
    t capture-pane -p -e -t run | grep -q '48;2;\|38;2;' && fail "colour shown although NO_COLOR is set"
    t send-keys -t run N
    ended_with 0
    ;;
f1_answers_no)
    start 80 25 screen-256color
    wait_for "$question"
    t send-keys -t run F1
    ended_with 0
    ;;
extended_keys_arrive_as_pc_keys)
    # Each terminal type once with and once without kEND5 in its description.
    for terminal in tmux-256color screen-256color; do
        rm -f "$work/rc" "$work/after" "$work/keys"
        t kill-server >/dev/null 2>&1
        start 80 25 "$terminal" -- --record "$work/keys"
        wait_for "$question"
        t send-keys -t run Home End Up Down Left Right PPage NPage IC DC C-End C-k F2 F10 BSpace C-h Escape
        t send-keys -t run F1
        ended_with 0
        expected="<Home> <End> <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Ins> <Del> <C-End> <C-End> <F2> <F10> <BS> <BS> <Esc> <F1>"
        got=$(tr -s ' \n' '  ' <"$work/keys" | sed 's/^ //; s/ $//')
        [ "$got" = "$expected" ] || fail "$terminal: keys recorded as '$got', expected '$expected'"
    done
    ;;
status_line_on_24_rows)
    start 80 24 tmux-256color
    wait_for "$title"
    t capture-pane -p -t run | sed -n 4p | grep -q "╔" || fail "title box not at row 4"
    wait_for "$question"
    [ "$(t capture-pane -p -t run | sed -n 24p | sed 's/ *$//')" = "$question" ] \
        || fail "row 24 is not the status line"
    [ "$(t display-message -p -t run '#{cursor_x},#{cursor_y}')" = "29,23" ] || fail "cursor not on the Y"
    t send-keys -t run N
    ended_with 0
    ;;
too_small_then_resized)
    start 70 20 tmux-256color
    wait_for "this one is 70x20"
    t capture-pane -p -t run | grep -qF "at least 80x24" || fail "notice does not name the size needed"
    # A key typed now waits until the screen can be seen. Nothing shows
    # that it waits, so time passes: longer than the title's two seconds,
    # after which a run that did not hold the title would take the key.
    t send-keys -t run N
    sleep 2.5
    [ -e "$work/rc" ] && fail "the key was taken while the window was too small"
    t resize-window -t run -x 80 -y 25
    ended_with 0
    ;;
title_held_while_too_small)
    # The title's two seconds run only while the title can be seen, and a
    # key typed meanwhile waits for the introduction: from the resize to
    # the end of the run (the key answers the introduction) at least two
    # seconds pass. A loaded machine only makes that time longer.
    start 70 20 tmux-256color
    wait_for "this one is 70x20"
    t send-keys -t run N
    # Longer than the title's two seconds, as above.
    sleep 2.5
    [ -e "$work/rc" ] && fail "the key was taken while the window was too small"
    resized=$(now_ms)
    t resize-window -t run -x 80 -y 25
    wait_for_file "$work/rc"
    shown_ms=$(($(now_ms) - resized))
    [ "$shown_ms" -ge 2000 ] || fail "the run ended $shown_ms ms after the title could be seen"
    ended_with 0
    ;;
paste_into_a_full_field)
    # 255 characters into a field with room for 55: the 200 refused keys
    # beep without waiting out each tone, which would take 100 s (half a
    # second a tone). The bound only has to tell those apart: generous, so
    # that a loaded machine never reaches it.
    start 80 25 tmux-256color
    wait_for "$question"
    t send-keys -t run Y
    wait_for "Selection:"
    t send-keys -t run 5
    wait_for "Enter ZUZ drivers path:"
    t send-keys -t run C-End
    started=$(now_ms)
    t send-keys -t run -l "$(printf 'x%.0s' $(seq 255))"
    t send-keys -t run F1
    wait_for "Selection:"
    elapsed_ms=$(($(now_ms) - started))
    [ "$elapsed_ms" -lt 25000 ] || fail "the paste took $elapsed_ms ms: the tones were waited out"
    t send-keys -t run 8 Y
    ended_with 0
    ;;
cast_plays_back_as_the_screen)
    # A headless run's cast, played on a terminal, shows the screen that the
    # transcript shows last, in its colours.
    command -v jq >/dev/null 2>&1 || { echo "SKIPPED: jq is not installed (apt-get install jq)"; exit 77; }
    mkdir -p "$work/c"
    printf 'Y 5 <C-End> c:\\zuz\n' >"$work/keys"
    "$program" --drive C="$work/c" --keys "$work/keys" --screen-log "$work/log" --cast "$work/cast" 2>/dev/null
    [ $? = 3 ] || fail "the headless run did not end where its script ran out"
    jq -j 'select(type == "array") | .[2]' "$work/cast" >"$work/playback" || fail "the cast is not JSON lines"
    printf 'set -g default-terminal tmux-256color\n' >"$work/tmux.conf"
    t new-session -d -s run -x 80 -y 25 "cat $work/playback; sleep 60" || fail "tmux did not start"
    wait_for "Enter ZUZ drivers path: c:\\zuz"
    last_screen=$(awk '/^screen$/ { start = NR } { line[NR] = $0 } END { for (i = start + 1; i <= start + 25; i++) print line[i] }' "$work/log")
    diff <(sed 's/ *$//' <<<"$last_screen") <(t capture-pane -p -t run | sed 's/ *$//') >"$work/diff" ||
        fail "the played cast differs from the transcript: $(cat "$work/diff")"
    screen=$(t capture-pane -p -e -t run)
    head -n 1 <<<"$screen" | grep -q $'\e\[[0-9;]*44m' || fail "screen not on blue"
    grep -F "Enter ZUZ drivers path" <<<"$screen" | grep -q $'\e\[[0-9;]*97' || fail "status line not bright white"
    [ "$(t display-message -p -t run '#{cursor_x},#{cursor_y}')" = "30,24" ] || fail "cursor not after the typed path"
    ;;
cast_of_an_interactive_run)
    # An interactive run's cast keeps the time that really passed.
    command -v jq >/dev/null 2>&1 || { echo "SKIPPED: jq is not installed (apt-get install jq)"; exit 77; }
    start 80 25 tmux-256color -- --cast "$work/cast"
    wait_for "$question"
    t send-keys -t run N
    ended_with 0
    jq -s -e '[.[] | select(type == "array") | .[0]] | . == sort' "$work/cast" >/dev/null ||
        fail "the cast is not JSON lines in the order of time"
    jq -s -e 'any(.[]; type == "array" and .[0] >= 2 and (.[2] | contains("(Y/N)")))' "$work/cast" >/dev/null || fail "the introduction is not recorded after the title's two seconds"
    ;;
last_screen_stays_without_an_alternate_screen)
    # A terminal type without a full-screen buffer of its own: the last
    # screen, cleared in the user's colours, is what the user is left with.
    start 80 25 linux
    wait_for "$question"
    t send-keys -t run N
    ended_with 0
    [ -z "$(t capture-pane -p -t run | tr -d ' \n')" ] || fail "the last screen was not cleared"
    ;;
vt100_without_colour_or_unicode)
    # A terminal type without colour, whose description asks for delays,
    # in a locale that is not UTF-8: the delays are never shown as text,
    # and bright text is bold.
    start 80 25 vt100 LC_ALL=C
    wait_for "$question"
    screen=$(t capture-pane -p -e -t run)
    grep -q $'\e\[[0-9;]*4[0-7]m' <<<"$screen" && fail "colour shown on a terminal without colour"
    grep -qF '$<' <<<"$screen" && fail "a delay of the description shown as text"
    grep -F "Continue installation" <<<"$screen" | grep -q $'\e\[1m' || fail "status line not bold"
    t send-keys -t run N
    ended_with 0
    ;;
monochrome_with_no_color)
    start 80 25 tmux-256color NO_COLOR=1
    wait_for "$title"
    t capture-pane -p -e -t run | grep -q $'\e\[[0-9;]*44m' && fail "colour shown although NO_COLOR is set"
    wait_for "$question"
    t capture-pane -p -e -t run | grep -F "Continue installation" | grep -q $'\e\[1m' \
        || fail "status line not bold"
    t send-keys -t run N
    ended_with 0
    ;;
suspended_and_continued)
    # Ctrl+Z gives the terminal back to a shell with job control; fg takes
    # it over again, and the run goes on where it stopped.
    command -v bash >/dev/null 2>&1 || { echo "SKIPPED: bash is not installed"; exit 77; }
    printf 'set -g default-terminal tmux-256color\nset -g escape-time 0\n' >"$work/tmux.conf"
    cat >"$work/run.sh" <<SCRIPT
cd "$work"
set -m
stty -g > before
env XDG_DATA_HOME="$work/data" "$program" &
echo \$! > pid
fg
status=\$?
if [ "\$status" = 148 ]; then
    stty -g > while_stopped
    until [ -e go_on ]; do sleep 0.05; done
    fg
    status=\$?
fi
echo \$status > rc
stty -g > after
sleep 60
SCRIPT
    t new-session -d -s run -x 80 -y 25 "bash $work/run.sh" || fail "tmux did not start"
    wait_for "$question"
    kill -TSTP "$(installer_pid)"
    wait_for_file "$work/while_stopped"
    cmp -s "$work/before" "$work/while_stopped" || fail "modes not put back while stopped"
    [ "$(t display-message -p -t run '#{alternate_on}')" = 0 ] || fail "still on the alternate screen while stopped"
    [ "$(t display-message -p -t run '#{cursor_flag}')" = 1 ] || fail "cursor hidden while stopped"
    touch "$work/go_on"
    tries=0
    until [ "$(t display-message -p -t run '#{alternate_on}')" = 1 ]; do
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && fail "the screen did not come back after fg"
        sleep 0.05
    done
    wait_for "$question"
    t send-keys -t run N
    ended_with 0
    ;;
restored_after_sighup)
    start 80 25 tmux-256color
    wait_for "$question"
    kill -HUP "$(installer_pid)"
    ended_with 129
    ;;
restored_after_sigterm_in_a_pause)
    start 80 25 tmux-256color
    wait_for "$title"
    kill -TERM "$(installer_pid)"
    ended_with 143
    ;;
restored_after_ctrl_c)
    start 80 25 tmux-256color
    wait_for "$question"
    t send-keys -t run C-c
    ended_with 130
    ;;
restored_after_a_crash)
    start 80 25 tmux-256color
    wait_for "$question"
    kill -SEGV "$(installer_pid)"
    ended_with 139
    ;;
configuration_notes_before_the_screen)
    # The notes on an emulator's configuration come out before the terminal
    # is taken over, each a line of its own from the first column, and stay
    # on the user's screen after the run.
    mkdir -p "$work/c"
    printf '[autoexec]\nmount c %s/c\nmount c /again\nmount e /cd -t cdrom\n' "$work" >"$work/notes.conf"
    start 80 25 tmux-256color -- --dosbox-conf "$work/notes.conf"
    wait_for "$question"
    t send-keys -t run N
    ended_with 0
    notes=$(t capture-pane -p -t run | grep -F "zuz-install:")
    [ "$(grep -c . <<<"$notes")" = 2 ] || fail "expected two notes, got: $notes"
    grep -qv "^zuz-install: configuration file $work/notes.conf, line [34]: " <<<"$notes" &&
        fail "a note does not stand on a line of its own: $notes"
    ;;
pane_killed | pane_killed_with_hangups_ignored)
    # With hang-ups ignored the installer learns from the terminal itself
    # that it is gone, and must end rather than spin.
    [ "$scenario" = pane_killed_with_hangups_ignored ] && before_run='trap "" HUP; '
    start 80 25 tmux-256color
    wait_for "$question"
    pid=$(installer_pid)
    [ -n "$pid" ] || fail "no installer process"
    t kill-pane -t run
    poll_until "the installer is still running after its pane was killed" process_gone "$pid"
    ;;
*)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS [$scenario]"
