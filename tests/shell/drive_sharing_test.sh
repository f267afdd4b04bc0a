#!/usr/bin/env bash
# Runs of the real zuz-install that share drives.
#
#   drive_sharing_test.sh INSTALLER side_by_side
#       One run at a time on a drive. A run that holds its C: (kept alive
#       by a transcript pipe that no one reads yet) makes a second run on
#       that C: say so in one line, naming the drive and the holder's
#       process, and end with status 2 before its first screen, with nothing
#       changed; a run on another C: that reads the same diskette drive A:
#       goes through meanwhile. Then many rounds of two runs started
#       together on one C: (and a third on another C:): every start-up file
#       is its old or its complete new self, nothing is left beside them,
#       and a run that did not get the drive was told.
#   drive_sharing_test.sh INSTALLER answered_n
#       A run answered N changes nothing on a drive that holds dot files of
#       the users' (".zuz-abc123") and leftovers of a killed run: every file
#       and folder stays as it was. The next run that writes the drive
#       removes the leftovers (a complete ROREVUVA.TMP among them) and
#       nothing else.
#   drive_sharing_test.sh INSTALLER held_open
#       A disk image that another program holds open, as an emulator
#       running the disk does (here a sleep with the image open for reading
#       and writing on its standard input): the run refuses the drive before
#       its first screen in one line naming the process, ends with status
#       2, and leaves the image byte for byte as it was. Once the program
#       has let go, the same run goes through, and mtools and fsck.fat read
#       the result.
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
part=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-sharing.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
holder_pid=
cleanup() {
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() {
    echo "drive sharing: $*" >&2
    failed=1
}

old_config=$'FILES=30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n'
old_autoexec=$'@ECHO OFF\r\nPATH C:\\DOS\r\n'
complete_keys='Y 7 Y Y x 8'
# Copies ZOZUZE.SYS from A: on its way, so that A: is read.
copying_keys='Y 6 2 Y x 4 7 Y Y x 8'

# new_drive DIR: a C: with the old start-up files.
new_drive() {
    rm -rf "$1"
    mkdir -p "$1"
    printf '%s' "$old_config" >"$1/CONFIG.SYS"
    printf '%s' "$old_autoexec" >"$1/AUTOEXEC.BAT"
}

# run_installer C_DIR KEYS LABEL [more arguments]: a headless run with the
# shared diskette drive; status, stderr and transcript in $work/LABEL.*
run_installer() {
    local c=$1 keys=$2 label=$3
    shift 3
    printf '%s\n' "$keys" >"$work/$label.keys"
    rm -f "$work/$label.log"
    "$installer" --drive "C=$c" --drive "A=$work/a,floppy" --keys "$work/$label.keys" \
        --screen-log "$work/$label.log" "$@" 2>"$work/$label.err"
    echo $? >"$work/$label.status"
}

# The one line of a run refused its drive C: in folder $2, held by process
# $3. Without $3 any process or none: a holder that ends just after the
# refusal may be gone before it can be named.
expect_refused() {
    local label=$1 folder=$2 pid=${3:-N}
    local told
    told=$(sed -E "s/, process [0-9]+;/, process ${pid};/" "$work/$label.err")
    [ -z "${3:-}" ] && told=$(sed -E "s/installer;/installer, process N;/" <<<"$told")
    local line="zuz-install: drive C: ($folder) is in use by another run of the installer, process $pid; try again once it has ended"
    [ "$(cat "$work/$label.status")" = 2 ] || fail "$label: status $(cat "$work/$label.status"), not 2"
    [ "$(wc -l <"$work/$label.err")" = 1 ] || fail "$label: not one line: $(cat "$work/$label.err")"
    [ "$told" = "$line" ] || fail "$label: told '$(cat "$work/$label.err")', not '$line'"
    [ ! -s "$work/$label.log" ] || fail "$label: a screen was shown before the refusal"
}

# The start-up files of drive C: in $1 are each old or what $work/reference
# holds; nothing but the run's own files stands beside them.
expect_old_or_new() {
    local c=$1 label=$2 name
    for name in CONFIG.SYS AUTOEXEC.BAT; do
        if ! cmp -s "$c/$name" "$work/old/$name" && ! cmp -s "$c/$name" "$work/reference/$name"; then
            fail "$label: $name is neither old nor new: $(od -c "$c/$name" | head -5)"
        fi
    done
    local left
    left=$(cd "$c" && find . -name '.*' -o -iname 'rorevuva.tmp' | grep -v '^\.$')
    [ -z "$left" ] || fail "$label: left beside the files: $left"
}

side_by_side() {
    mkdir -p "$work/a"
    printf 'ZOZUZE.SYS stand-in\r\n' >"$work/a/ZOZUZE.SYS"
    new_drive "$work/old"
    new_drive "$work/reference"
    run_installer "$work/reference" "$complete_keys" reference
    [ "$(cat "$work/reference.status")" = 0 ] || fail "the reference run ended with $(cat "$work/reference.status")"
    cmp -s "$work/reference/CONFIG.SYS" "$work/old/CONFIG.SYS" && fail "the reference run changed nothing"

    # The holder: its transcript goes to a pipe that is read only later, so
    # it stays alive, holding its C:, once the pipe is full.
    new_drive "$work/c1"
    new_drive "$work/c2"
    mkfifo "$work/pipe"
    exec 3<>"$work/pipe"
    {
        echo Y
        for _ in $(seq 40); do echo '1 0'; done
        echo 7 Y Y x 8
    } >"$work/holder.keys"
    "$installer" --drive "C=$work/c1" --drive "A=$work/a,floppy" --keys "$work/holder.keys" \
        --screen-log - >"$work/pipe" 2>"$work/holder.err" &
    holder_pid=$!
    local waited=0
    until grep -q "^[0-9]*: FLOCK .* $holder_pid " /proc/locks; do
        sleep 0.05
        waited=$((waited + 1))
        if [ $waited -gt 200 ] || ! kill -0 "$holder_pid" 2>/dev/null; then
            fail "the holding run never took its drive"
            return
        fi
    done

    run_installer "$work/c1" "$complete_keys" second
    expect_refused second "$work/c1" "$holder_pid"
    run_installer "$work/c2" "$copying_keys" other_drive
    [ "$(cat "$work/other_drive.status")" = 0 ] ||
        fail "a run on another C: with the same A: ended with $(cat "$work/other_drive.status"): $(cat "$work/other_drive.err")"
    cmp -s "$work/c2/CONFIG.SYS" "$work/reference/CONFIG.SYS" || fail "the run on another C: did not install"
    [ -f "$work/c2/CP10/ZUZ/ZOZUZE.SYS" ] || fail "the run on another C: did not copy from A:"
    kill -0 "$holder_pid" 2>/dev/null || fail "the holding run ended before the others were checked"

    cat "$work/pipe" >/dev/null 3<&- &
    local reader=$!
    exec 3<&-
    wait "$holder_pid"
    local status=$?
    holder_pid=
    wait "$reader"
    [ $status = 0 ] || fail "the holding run ended with $status: $(cat "$work/holder.err")"
    cmp -s "$work/c1/CONFIG.SYS" "$work/reference/CONFIG.SYS" || fail "the holding run did not install"

    # Rounds of runs started together.
    local round refused=0
    for round in $(seq 40); do
        new_drive "$work/c1"
        new_drive "$work/c2"
        run_installer "$work/c1" "$complete_keys" first &
        local first=$!
        run_installer "$work/c1" "$complete_keys" second &
        local second=$!
        run_installer "$work/c2" "$copying_keys" other_drive &
        local other=$!
        wait $first $second $other
        local completed=0 label
        for label in first second; do
            case $(cat "$work/$label.status") in
            0) completed=$((completed + 1)) ;;
            2)
                expect_refused "$label" "$work/c1" ""
                refused=$((refused + 1))
                ;;
            *) fail "round $round: $label ended with $(cat "$work/$label.status"): $(cat "$work/$label.err")" ;;
            esac
        done
        [ $completed -ge 1 ] || fail "round $round: neither run on one C: got through"
        expect_old_or_new "$work/c1" "round $round"
        cmp -s "$work/c1/CONFIG.SYS" "$work/reference/CONFIG.SYS" || fail "round $round: nothing was installed"
        [ "$(cat "$work/other_drive.status")" = 0 ] ||
            fail "round $round: the run on another C: ended with $(cat "$work/other_drive.status")"
        cmp -s "$work/c2/AUTOEXEC.BAT" "$work/reference/AUTOEXEC.BAT" ||
            fail "round $round: the run on another C: did not install"
    done
    echo "drive sharing: $refused of 40 rounds had a run told that its drive was held"
}

# Every entry of a folder tree with its kind, size, mode and time, and
# every file's bytes.
tree_state() {
    (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

answered_n() {
    mkdir -p "$work/a" "$work/c/CP10/ZUZ"
    printf 'ZOZUZE.SYS stand-in\r\n' >"$work/a/ZOZUZE.SYS"
    new_drive "$work/c"
    mkdir -p "$work/c/CP10/ZUZ"
    for folder in "$work/c" "$work/c/CP10/ZUZ" "$work/a"; do
        printf 'mine\n' >"$folder/.zuz-abc123"
        printf 'mine too\n' >"$folder/.zuz-q1w2e3"
        printf 'left by a killed run\n' >"$folder/.zuz-install-a1b2c3d4-1.part"
    done
    printf '%s' "$old_config" >"$work/c/ROREVUVA.TMP"
    printf 'old settings\r\n' >"$work/c/RADOVIVI.SET"
    local before_c before_a
    before_c=$(tree_state "$work/c")
    before_a=$(tree_state "$work/a")
    sleep 0.01
    run_installer "$work/c" 'N' answered
    [ "$(cat "$work/answered.status")" = 0 ] || fail "the run answered N ended with $(cat "$work/answered.status")"
    [ "$(tree_state "$work/c")" = "$before_c" ] || fail "C: changed: $(diff <(echo "$before_c") <(tree_state "$work/c"))"
    [ "$(tree_state "$work/a")" = "$before_a" ] || fail "A: changed: $(diff <(echo "$before_a") <(tree_state "$work/a"))"
    grep -Eq '^(wrote|made|deleted|renamed) ' "$work/answered.log" && fail "the transcript tells of a change"

    # The next run that writes C: (its settings file) removes the killed
    # run's leftovers there, and only those; A:, only read, stays as it was.
    run_installer "$work/c" 'Y 8 Y' writing
    [ "$(cat "$work/writing.status")" = 0 ] || fail "the writing run ended with $(cat "$work/writing.status")"
    local folder
    for folder in "$work/c" "$work/c/CP10/ZUZ"; do
        [ -f "$folder/.zuz-abc123" ] && [ -f "$folder/.zuz-q1w2e3" ] || fail "a user's dot file went from $folder"
        [ -e "$folder/.zuz-install-a1b2c3d4-1.part" ] && fail "a killed run's file stayed in $folder"
    done
    [ -e "$work/c/ROREVUVA.TMP" ] && fail "a killed run's ROREVUVA.TMP stayed"
    grep -qx 'deleted C:\\ROREVUVA.TMP' "$work/writing.log" || fail "the removal of ROREVUVA.TMP is not told"
    [ "$(tree_state "$work/a")" = "$before_a" ] || fail "A: changed in a run that only read it"
}

held_open() {
    export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
    PATH=$PATH:/usr/sbin:/sbin
    cd "$work" || return
    mkfs.fat -C hd.img 1440 >/dev/null || {
        fail "mkfs.fat failed"
        return
    }
    printf '%s' "$old_config" >config.sys
    printf '%s' "$old_autoexec" >autoexec.bat
    mcopy -i hd.img config.sys ::CONFIG.SYS && mcopy -i hd.img autoexec.bat ::AUTOEXEC.BAT || {
        fail "mcopy failed"
        return
    }
    cp hd.img before.img
    mkdir a
    printf 'ZOZUZE.SYS stand-in\r\n' >a/ZOZUZE.SYS

    sleep 100 <>hd.img &
    holder_pid=$!
    local waited=0
    until [ "$(cat "/proc/$holder_pid/comm" 2>/dev/null)" = sleep ] &&
        [ "$(stat -L -c %d:%i "/proc/$holder_pid/fd/0" 2>/dev/null)" = "$(stat -c %d:%i hd.img)" ]; do
        sleep 0.05
        waited=$((waited + 1))
        if [ $waited -gt 200 ]; then
            fail "the holding program never opened the image"
            return
        fi
    done

    # The image is named as given, relative to the current folder.
    run_installer hd.img "$complete_keys" held
    local line="zuz-install: drive C: (hd.img) is open in process $holder_pid (sleep); close it, then run the installer again"
    [ "$(cat held.status)" = 2 ] || fail "held: status $(cat held.status), not 2"
    [ "$(cat held.err)" = "$line" ] || fail "held: told '$(cat held.err)', not '$line'"
    [ ! -s held.log ] || fail "held: a screen was shown before the refusal"
    cmp -s hd.img before.img || fail "held: the image changed"

    kill "$holder_pid"
    wait "$holder_pid" 2>/dev/null
    holder_pid=

    run_installer hd.img "$complete_keys" let_go
    [ "$(cat let_go.status)" = 0 ] || fail "let go: status $(cat let_go.status): $(cat let_go.err)"
    [ -s let_go.err ] && fail "let go: standard error: $(cat let_go.err)"
    local config
    config=$(mtype -i hd.img ::CONFIG.SYS)
    case $config in
    *'ZOZUZE.SYS /T'*) ;;
    *) fail "let go: CONFIG.SYS was not changed: $config" ;;
    esac
    local out
    out=$(fsck.fat -n hd.img 2>&1) || fail "let go: fsck.fat -n: $out"
}

case $part in
side_by_side) side_by_side ;;
answered_n) answered_n ;;
held_open) held_open ;;
*)
    echo "drive sharing: unknown part $part" >&2
    exit 2
    ;;
esac
exit $failed
