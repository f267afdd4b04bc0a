#!/usr/bin/env bash
# The launcher's command line, end to end: each row runs the real
# zuz-install and checks its exit status and a piece of its output.
#
#   command_line_test.sh INSTALLER
set -u

installer=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-command-line.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

mkdir -p c/CP10 d
printf 'N\n' >intro.keys
printf 'N\n' >keep.keys
printf '<Eject:A> N\n' >eject.keys
printf 'N\n<Foo>\n' >bad.keys

failed=0

# expect STATUS TEXT COMMAND...: runs COMMAND with standard input from
# /dev/null and checks its status and that TEXT is in its output.
expect() {
    local status=$1 text=$2
    shift 2
    local output actual
    output=$("$@" </dev/null 2>&1)
    actual=$?
    if [ "$actual" != "$status" ] || [[ "$output" != *"$text"* ]]; then
        echo "FAIL: $*" >&2
        echo "  expected status $status and \"$text\"; got status $actual and:" >&2
        echo "$output" | sed 's/^/    /' >&2
        failed=1
    fi
}

z=$installer
export XDG_DATA_HOME=$work/data HOME=$work/home

expect 0 "Usage: zuz-install" "$z" --help
expect 0 "zuz-install 1.0.0" "$z" --version
expect 2 "unknown option --bogus" "$z" --bogus
expect 2 "Try 'zuz-install --help'" "$z" --bogus
expect 2 "--demo is not available yet" "$z" --demo
expect 2 "unexpected argument intro.keys" "$z" intro.keys
expect 2 "standard input is not a terminal" "$z"
expect 2 "--keys FILE" "$z"
expect 2 "cannot read the key script missing.keys" "$z" --keys missing.keys
expect 2 "cannot read the key script c" "$z" --drive C=c --keys c
expect 2 "cannot write the screen log c" "$z" --drive C=c --keys intro.keys --screen-log c
expect 2 "key script bad.keys, line 2: unknown key name <Foo>" "$z" --drive C=c --keys bad.keys
expect 2 "--keys and --record name the same file" "$z" --drive C=c --keys keep.keys --record ./keep.keys
expect 2 "--screen-log and --record name the same file" "$z" --keys intro.keys --screen-log t --record t
expect 2 "cannot write the screen log" "$z" --drive C=c --keys intro.keys --screen-log no/such/t.log
# A log that never opened is reported once, as such, and the record after it
# not at all.
output=$("$z" --drive C=c --keys intro.keys --screen-log no/such/t.log --record never.keys </dev/null 2>&1)
[[ "$output" != *"failed"* ]] || { echo "FAIL: a log that never opened reported as a failed write: $output" >&2; failed=1; }
expect 2 "the start directory C:\\NOPE does not exist" "$z" --drive C=c --start-dir 'C:\NOPE' --keys intro.keys \
    --screen-log refused.log
[ ! -e refused.log ] || { echo "FAIL: a refused run left a screen log" >&2; failed=1; }
expect 0 "" "$z" --drive C=c --start-dir 'c:\cp10' --keys intro.keys
expect 2 "drive C: is not mapped (give --start-dir)" "$z" --drive D=d --keys intro.keys
expect 0 "" "$z" --drive D=d --start-dir 'D:\' --keys intro.keys
expect 2 "drive E: $work/e does not exist" "$z" --drive C=c --drive E=$work/e --keys intro.keys
expect 2 "line 1: <Eject:A>: drive A: is not a diskette drive" "$z" --drive C=c --keys eject.keys
expect 0 "" "$z" --drive C=c --drive A=no-disk,floppy --keys eject.keys
expect 3 "key script ended while waiting for a key" "$z" --drive C=c --keys /dev/null
if [ -w /dev/full ]; then
    # A log the disk cannot take is not a clean run.
    expect 1 "writing /dev/full failed" "$z" --drive C=c --keys intro.keys --screen-log /dev/full
    expect 1 "writing /dev/full failed" "$z" --drive C=c --keys intro.keys --record /dev/full
fi
expect 2 "neither XDG_DATA_HOME nor HOME is set" env -u XDG_DATA_HOME -u HOME "$z" --keys intro.keys

# A refused command line leaves the key script alone.
[ "$(cat keep.keys)" = "N" ] || { echo "FAIL: keep.keys was changed" >&2; failed=1; }

# The key script from standard input.
if ! printf 'N\n' | "$z" --drive C=c --keys - >/dev/null 2>&1; then
    echo "FAIL: --keys - did not read standard input" >&2
    failed=1
fi

# The per-user machine: drive C: is made on first use, A: is not.
expect 0 "" "$z" --keys intro.keys
[ -d data/zuz-install/drive_c ] || { echo "FAIL: the per-user drive C: was not made" >&2; failed=1; }
[ ! -e data/zuz-install/drive_a ] || { echo "FAIL: the per-user drive A: was made" >&2; failed=1; }

exit $failed
