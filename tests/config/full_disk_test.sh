#!/usr/bin/env bash
# Complete Installation on a disk that is really full: drive C: is a small
# tmpfs holding a CONFIG.SYS too big to be written a second time beside
# itself. The real zuz-install runs on a key script; CONFIG.SYS must come out
# byte for byte as it was, with the user told, and nothing left beside it,
# while the two smaller files are still written.
#
#   full_disk_test.sh INSTALLER
#
# The tmpfs is mounted in a mount namespace of its own (tests/support/
# mount_namespace.sh); where none can be made the test is skipped (77).
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip=77

source "$(dirname "${BASH_SOURCE[0]}")/../support/mount_namespace.sh" "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-full-disk.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
trap 'umount "$work/c" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/c"
if ! mount -t tmpfs -o size=64k zuz-full-disk "$work/c" 2>/dev/null; then
    echo "full disk: a tmpfs cannot be mounted here, skipped"
    exit $skip
fi

c=$work/c
{
    printf 'FILES=30\r\nBUFFERS=20\r\n'
    for i in $(seq 1 1000); do printf 'REM the user'"'"'s own line %04d\r\n' "$i"; done
    printf 'DEVICE=C:\\ZUZ\\HPGLPLTR.SYS\r\nDEVICE=C:\\ZUZ\\ZOZUZE.SYS /T\r\n'
} >"$c/CONFIG.SYS"
printf '@ECHO OFF\r\nSET RIZAVOD=C:\\ZUZ\r\n' >"$c/AUTOEXEC.BAT"
cp "$c/CONFIG.SYS" "$work/CONFIG.OLD"
printf 'Y 7 Y Y <Enter> 8\n' >"$work/keys"

failed=0
fail() {
    echo "full disk: $*" >&2
    failed=1
}

(cd "$work" && "$installer" --drive "C=$c" --keys keys --screen-log log >stdout 2>stderr)
status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/stderr")"

cmp -s "$c/CONFIG.SYS" "$work/CONFIG.OLD" || fail "CONFIG.SYS was changed on a full disk"
grep -q '^CONFIG.SYS not changed\. ' "$work/log" || fail "the user was not told that CONFIG.SYS was not changed"
grep -q 'CONFIG.SYS$' "$work/log" && fail "the transcript tells of a CONFIG.SYS change"
entries=$(cd "$c" && ls -A | tr '\n' ' ')
[ "$entries" = "AUTOEXEC.BAT CONFIG.SYS CP10 RADOVIVI.SET " ] || fail "the drive holds: $entries"
[ "$(head -n 1 "$c/AUTOEXEC.BAT")" = $'SET RIZAVOD=C:\\CP10\\ZUZ\r' ] || fail "AUTOEXEC.BAT was not updated"
[ -f "$c/CP10/ZUZ/CGI.CFG" ] || fail "CGI.CFG was not written"

exit $failed
