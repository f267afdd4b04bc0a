#!/usr/bin/env bash
# Driver copies onto a disk that really fills up: drive C: is a small tmpfs
# in a private mount namespace. A copy that runs out of room part-way must
# say so and leave no part of the new driver behind: a new file is not
# there at all, an older file of that name is kept whole.
#
#   full_disk_copy.sh INSTALLER
#
# The mount namespace comes from tests/support/mount_namespace.sh. Exits
# 77 (skipped) where a mount namespace or a tmpfs cannot be had.
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skipped=77

source "$(dirname "${BASH_SOURCE[0]}")/../support/mount_namespace.sh" "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-full-disk.XXXXXX") || exit 1
# The installer keeps its undo records in the test's own folder.
export XDG_STATE_HOME=$work/state
trap 'umount "$work/c" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/a"
if ! mount -t tmpfs -o size=256k tmpfs "$work/c" 2>/dev/null; then
    echo "full_disk_copy: cannot mount a tmpfs; skipped" >&2
    exit $skipped
fi

# Both drivers are bigger than the whole disk; an older device driver is
# there already.
head -c 1048576 /dev/urandom >"$work/a/ZOZUZE.SYS"
head -c 1048576 /dev/urandom >"$work/a/EPSONLQC.SYS"
mkdir -p "$work/c/CP10/ZUZ"
printf 'an older device driver' >"$work/c/CP10/ZUZ/EPSONLQC.SYS"
# ZOZUZE.SYS, then the device's driver over the older one.
printf 'Y 6 2 x 3 Y x 4 8 Y\n' >"$work/run.keys"

failed=0
fail() {
    echo "full_disk_copy: $*" >&2
    failed=1
}

"$installer" --drive C="$work/c" --drive A="$work/a,floppy" --keys "$work/run.keys" \
    --screen-log "$work/transcript.log" >/dev/null 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/stderr")"

for line in 'A:\ZOZUZE.SYS was not copied to C:\CP10\ZUZ\ZOZUZE.SYS' \
    'A:\EPSONLQC.SYS was not copied to C:\CP10\ZUZ\EPSONLQC.SYS'; do
    grep -qF "$line" "$work/transcript.log" || fail "the transcript lacks: $line"
done
if grep -q '^wrote C:\\CP10' "$work/transcript.log"; then
    fail "a driver file was told as written"
fi
entries=$(ls -A "$work/c/CP10/ZUZ")
[ "$entries" = EPSONLQC.SYS ] || fail "C:\\CP10\\ZUZ holds: $entries"
[ "$(cat "$work/c/CP10/ZUZ/EPSONLQC.SYS")" = 'an older device driver' ] || fail "the older driver was changed"

exit $failed
