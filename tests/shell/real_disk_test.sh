#!/usr/bin/env bash
# The main menu's writes on real disks that refuse them: drive C: is a small
# tmpfs that is full (no space and no inodes left), then one mounted
# read-only. The real zuz-install runs on a key script that saves a copy of
# AUTOEXEC.BAT over an older copy, types a ZUZ drivers path to be made and
# leaves, which saves the settings. Every file must come out byte for byte
# as it was, nothing may be left beside them, and the user must be told
# each time that nothing was saved or made.
#
#   real_disk_test.sh INSTALLER
#
# The disks are mounted in a mount namespace of their own, which needs the
# right to make one; where that is refused the test is skipped (status 77).
set -u

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skip=77

if [ "${ZUZ_REAL_DISK_INSIDE:-}" != 1 ]; then
    if ! unshare -m true 2>/dev/null; then
        echo "real disks: no mount namespace here, skipped"
        exit $skip
    fi
    ZUZ_REAL_DISK_INSIDE=1 exec unshare -m bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuz-real-disk.XXXXXX") || exit 1
trap 'umount "$work/c" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/c"
c=$work/c

printf 'Y\n3 <Enter> Y\n5 <C-End> C:\\NEW\\DIR <Enter> Y\n8 Y\n' >"$work/keys"

failed=0
fail() {
    echo "real disks, $disk: $*" >&2
    failed=1
}

# The drive's files before each run, and a snapshot of them to compare.
fill_drive() {
    printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' >"$c/AUTOEXEC.BAT"
    printf 'an older copy\r\n' >"$c/AUTOEXEC.SAV"
    printf 'C:\\ZUZ\r\n105\r\nLPT1\r\nLANDSCAPE\r\nA\r\n0\r\nN/A\r\nON\r\nOFF\r\nNONE\r\n9600\r\nN\r\n8\r\n1\r\nC\r\n\0\r\n\0\r\n' \
        >"$c/RADOVIVI.SET"
}

snapshot() {
    (cd "$c" && ls -A && cat AUTOEXEC.BAT AUTOEXEC.SAV RADOVIVI.SET) | sha1sum
}

run_and_check() {
    local before
    before=$(snapshot)
    (cd "$work" && "$installer" --drive "C=$c" --keys keys --screen-log log >stdout 2>stderr)
    local status=$?
    [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/stderr")"
    [ "$(snapshot)" = "$before" ] || fail "the drive changed: $(cd "$c" && ls -A | tr '\n' ' ')"
    grep -q '^File not saved\. ' "$work/log" || fail "the user was not told that the copy was not saved"
    grep -q '^Could not make C:\\NEW\\DIR ' "$work/log" || fail "the user was not told that C:\\NEW\\DIR was not made"
    grep -q '^Settings not saved\. ' "$work/log" || fail "the user was not told that the settings were not saved"
    grep -Eq '^(wrote|made|deleted|renamed) ' "$work/log" && fail "the transcript tells of a change"
}

disk="a full disk"
if ! mount -t tmpfs -o size=128k,nr_inodes=16 zuz-full-disk "$c" 2>/dev/null; then
    echo "real disks: a tmpfs cannot be mounted here, skipped"
    exit $skip
fi
fill_drive
# Every block and every inode taken.
dd if=/dev/zero of="$c/FILLER" bs=4k 2>/dev/null
for i in $(seq 1 64); do : 2>/dev/null >"$c/F$i" || break; done
run_and_check
umount "$c"

disk="a read-only disk"
mount -t tmpfs -o size=128k zuz-read-only "$c" || exit 1
fill_drive
mount -o remount,ro "$c" || exit 1
run_and_check

exit $failed
