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
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state HOME=$work/home

expect 0 "Usage: zuz-install" "$z" --help
expect 0 "zuz-install 1.0.0" "$z" --version
expect 2 "unknown option --bogus" "$z" --bogus
expect 2 "Try 'zuz-install --help'" "$z" --bogus
expect 2 "--demo makes its own drives" "$z" --demo --drive C=c --keys intro.keys
mkdir -p demo-tmp
kept="the demo machine is kept in $work/demo-tmp/zuz-demo."
expect 0 "$kept" env TMPDIR="$work/demo-tmp" "$z" --demo --keys intro.keys
expect 3 "$kept" env TMPDIR="$work/demo-tmp" "$z" --demo --keys /dev/null
[ "$(ls demo-tmp | wc -l)" = 2 ] || { echo "FAIL: two demo runs did not make two machines" >&2; failed=1; }
expect 2 "unexpected argument intro.keys" "$z" intro.keys
expect 2 "standard input is not a terminal" "$z"
# The drives are told before the terminal: a missing one, and an image
# that holds no volume.
expect 2 "drive C: missing.img does not exist" "$z" --drive C=missing.img
head -c 4096 /dev/zero >blank.img
expect 2 "cannot use blank.img as drive C: it holds no FAT volume" "$z" --drive C=blank.img
expect 2 "--line reads keys from the terminal; it cannot be given with --keys" "$z" --line --keys intro.keys
expect 2 "--undo cannot be given with --line" "$z" --undo --line
# A line run reads its lines from any input; one that ends at once is a
# terminal gone. On the per-user machine it names the folder of A: while
# that folder is not there.
no_disk="drive A: is the folder $work/data/zuz-install/drive_a, which is not there"
expect 1 "$no_disk" "$z" --line
mkdir -p "$work/data/zuz-install/drive_a"
output=$("$z" --line </dev/null 2>&1)
[[ "$output" != *"$no_disk"* ]] || { echo "FAIL: the diskette folder named while it is there" >&2; failed=1; }
rm -r "$work/data"
expect 2 "--keys FILE" "$z"
expect 2 "cannot read the key script missing.keys: No such file or directory" "$z" --keys missing.keys
expect 2 "cannot read the key script c: Is a directory" "$z" --drive C=c --keys c
expect 2 "cannot write the screen log c: Is a directory" "$z" --drive C=c --keys intro.keys --screen-log c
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
expect 2 "drive C: is not mapped; the drives are D:, A: (give --start-dir)" "$z" --drive D=d --drive A=a,floppy \
    --keys intro.keys
expect 0 "" "$z" --drive D=d --start-dir 'D:\' --keys intro.keys
expect 2 "drive E: $work/e does not exist" "$z" --drive C=c --drive E=$work/e --keys intro.keys
expect 2 "line 1: <Eject:A>: drive A: is not a diskette drive" "$z" --drive C=c --keys eject.keys
expect 0 "" "$z" --drive C=c --drive A=no-disk,floppy --keys eject.keys
expect 3 "key script ended while waiting for a key" "$z" --drive C=c --keys /dev/null
if [ -w /dev/full ]; then
    # A log the disk cannot take is not a clean run; a script that ran out
    # is told before it.
    expect 1 "writing the screen log /dev/full failed" "$z" --drive C=c --keys intro.keys --screen-log /dev/full
    expect 1 "writing the key record /dev/full failed" "$z" --drive C=c --keys intro.keys --record /dev/full
    expect 3 "writing the screen log /dev/full failed" "$z" --drive C=c --keys /dev/null --screen-log /dev/full
fi
expect 2 "neither XDG_DATA_HOME nor HOME is set" env -u XDG_DATA_HOME -u HOME "$z" --keys intro.keys
expect 2 "HOME is home, not an absolute path" env -u XDG_DATA_HOME HOME=home "$z" --keys intro.keys
expect 2 "the folder $work/no-home does not exist" env -u XDG_DATA_HOME HOME="$work/no-home" "$z" --keys intro.keys
[ ! -e no-home ] || { echo "FAIL: a missing home was made" >&2; failed=1; }
expect 2 ",flopy is not a known suffix" "$z" --drive C=c --drive A=a,flopy --keys intro.keys
expect 2 "--screen-log and --record both name standard output" "$z" --drive C=c --keys intro.keys \
    --screen-log - --record -
expect 2 "--record -: standard output is the terminal" "$z" --drive C=c --record -

# Drives from a DOS emulator's configuration; --drive overrides a letter.
printf '[autoexec]\nmount c %s/gone\nmount a %s/floppy -t floppy\n' "$work" "$work" >dosbox.conf
printf '[sdl]\n' >no-mounts.conf
expect 2 "drive C: $work/gone does not exist" "$z" --dosbox-conf dosbox.conf --keys intro.keys
expect 0 "" "$z" --dosbox-conf dosbox.conf --drive C=c --keys eject.keys
expect 2 "cannot read the configuration file missing.conf: No such file or directory" "$z" --dosbox-conf missing.conf \
    --keys intro.keys
expect 2 "configuration file no-mounts.conf, no mount X DIR line" "$z" --dosbox-conf no-mounts.conf \
    --keys intro.keys

# A machine file whose every disk is left out: the notes say why, before
# the one error line.
printf 'hdc_fn = gone.img\nhdd_fn = C:\\PCEM\\D.IMG\n' >pcem.cfg
machine=$("$z" --emulator-conf pcem.cfg --keys intro.keys 2>&1 </dev/null)
status=$?
if [ "$status" != 2 ] || [ "$machine" != "zuz-install: configuration file pcem.cfg, line 1: hard disk 1 (gone.img) is left out: No such file or directory
zuz-install: configuration file pcem.cfg, line 2: C:\PCEM\D.IMG is a Windows path, which names no file here; its disk is left out
zuz-install: configuration file pcem.cfg, its PCem machine has no floppy or hard-disk image that can be a drive" ]; then
    echo "FAIL: --emulator-conf pcem.cfg: status $status, output: $machine" >&2
    failed=1
fi

# Each failure is one line.
lines=$("$z" --drive C=c --keys intro.keys --screen-log no/such/t.log 2>&1 | wc -l)
[ "$lines" = 1 ] || { echo "FAIL: an unwritable screen log printed $lines lines" >&2; failed=1; }

# "-" writes a log to standard output.
if [ "$("$z" --drive C=c --keys intro.keys --screen-log - 2>&1 | tail -n 1)" != end ]; then
    echo "FAIL: --screen-log - did not write the transcript to standard output" >&2
    failed=1
fi
[ "$("$z" --drive C=c --keys intro.keys --record - 2>&1)" = N ] ||
    { echo "FAIL: --record - did not write the record to standard output" >&2; failed=1; }
[ "$("$z" --drive C=c --keys intro.keys --cast - 2>&1 | head -c 14)" = '{"version": 2,' ] ||
    { echo "FAIL: --cast - did not write the cast to standard output" >&2; failed=1; }
[ ! -e ./- ] || { echo "FAIL: a file named - was made" >&2; failed=1; }
# A log on a pipe that closes ends the run with status 1 and a message, not
# with SIGPIPE. The transcript is far longer than a pipe holds.
{ echo Y; for _ in $(seq 60); do echo 8 N; done; echo 8 Y; } >long.keys
pipe_output=$( { "$z" --drive C=c --keys long.keys --screen-log - 2>pipe.err; echo $? >pipe.status; } | head -c 1)
if [ "$(cat pipe.status)" != 1 ] || ! grep -q "writing the screen log (standard output) failed" pipe.err; then
    echo "FAIL: a closed pipe: status $(cat pipe.status), stderr: $(cat pipe.err)" >&2
    failed=1
fi

# A refused command line leaves the key script alone.
[ "$(cat keep.keys)" = "N" ] || { echo "FAIL: keep.keys was changed" >&2; failed=1; }

# The key script from standard input.
if ! printf 'N\n' | "$z" --drive C=c --keys - >/dev/null 2>&1; then
    echo "FAIL: --keys - did not read standard input" >&2
    failed=1
fi

# The per-user machine: drive C: is made by the first run that writes to
# it, A: never. A run answered N makes nothing at all.
home=$(mktemp -d "$work/home.XXXXXX")
if ! echo N | env -u XDG_DATA_HOME HOME="$home" "$z" --keys - >/dev/null 2>&1 || [ -n "$(ls -A "$home")" ]; then
    echo "FAIL: a run answered N made: $(cd "$home" && find . -mindepth 1)" >&2
    failed=1
fi
expect 0 "" "$z" --keys intro.keys
[ ! -e data ] || { echo "FAIL: a run answered N made XDG_DATA_HOME" >&2; failed=1; }
printf 'Y 8 Y\n' >leave.keys
expect 0 "" "$z" --keys leave.keys
[ -f data/zuz-install/drive_c/RADOVIVI.SET ] || { echo "FAIL: the per-user drive C: was not made" >&2; failed=1; }
[ ! -e data/zuz-install/drive_a ] || { echo "FAIL: the per-user drive A: was made" >&2; failed=1; }

# Only a regular file (or /dev/null) is read, and no huge one; nothing waits
# for a FIFO's other end. Each refusal is one line and status 2.
mkfifo fifo
truncate -s 100M huge.conf
for conf in /dev/zero . fifo huge.conf; do
    output=$(timeout 20 "$z" --dosbox-conf "$conf" --keys intro.keys </dev/null 2>&1)
    status=$?
    if [ "$status" != 2 ] || [ "$(printf '%s\n' "$output" | wc -l)" != 1 ] ||
        [[ "$output" != "zuz-install: cannot read the configuration file $conf: "* ]]; then
        echo "FAIL: --dosbox-conf $conf: status $status, output: $output" >&2
        failed=1
    fi
done
expect 2 "configuration file /dev/zero: a device, not a regular file" "$z" --dosbox-conf /dev/zero --keys intro.keys
expect 2 "configuration file .: Is a directory" "$z" --dosbox-conf . --keys intro.keys
expect 2 "key script fifo: a FIFO, not a regular file (- reads standard input)" timeout 20 "$z" --keys fifo
expect 2 "configuration file huge.conf: larger than 1024 KiB" "$z" --dosbox-conf huge.conf --keys intro.keys
head -c 1048577 /dev/zero | tr '\0' ' ' >huge.keys
expect 2 "key script (standard input): larger than 1024 KiB" sh -c '"$0" --keys - <huge.keys' "$z"
expect 2 "cannot write the key record fifo: a FIFO that no process reads" timeout 20 "$z" --drive C=c \
    --keys intro.keys --record fifo
if [ "$(id -u)" != 0 ]; then
    chmod 000 keep.keys
    expect 2 "cannot read the key script keep.keys: Permission denied" "$z" --drive C=c --keys keep.keys
    chmod 644 keep.keys
fi

# The configuration's notes: control bytes escaped, whole lines, one each.
printf '[autoexec]\nmount c %s/c\nmount d %s -t \033[31mcd\n' "$work" "$work" >notes.conf
notes=$("$z" --dosbox-conf notes.conf --keys intro.keys 2>&1 </dev/null)
if [ "$notes" != 'zuz-install: configuration file notes.conf, line 3: drive D: (-t \x1B[31mcd) is left out; only folders and diskette drives are used' ]; then
    echo "FAIL: the configuration's note: $notes" >&2
    failed=1
fi

# A key name without its end is refused; keys after the installer's end
# are named in one warning line.
printf 'N\n<Enter\n' >unended.keys
expect 2 "key script unended.keys, line 2: <Enter: a key name ends with >" "$z" --drive C=c --keys unended.keys
printf 'N\nY 8\n' >extra.keys
output=$("$z" --drive C=c --keys extra.keys 2>&1 </dev/null)
if [ $? != 0 ] || [ "$output" != "zuz-install: warning: key script extra.keys, line 2: the installer ended with 2 keys left in the script" ]; then
    echo "FAIL: keys left over: $output" >&2
    failed=1
fi

exit $failed
